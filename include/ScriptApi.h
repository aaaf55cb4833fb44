// The exported script functions: plain functions that the host's script layer
// binds by name and signature. The library registers nothing with Lua itself.
#pragma once
#include <cstdint>
#include <string>
#include "Export.h"
#include "win32/ScriptPoint.h"

class IEntity;
class ICreature;
class IPerson;

// Subscribes the script function of that (possibly dotted) global name to the
// named event of the form manager's event set; the subscription stays.
// Nothing happens without a form manager.
CTRL_API void SubscriberScriptEvent(const std::string& event, const std::string& function);

// Logs in with the account and password while the login form is current
// (the flag is not read); false, and nothing done, on any other form.
CTRL_API bool UserLogin(const std::string& user, const std::string& password, bool flag = false);
// Logs in through the partner plug-in (partner 0: with the account and
// password given; otherwise the plug-in's own dialog of that mode) while the
// login form is current; false, and nothing done, on any other form.
CTRL_API bool Login_Vellmar(uint32_t partner, const std::string& user, const std::string& password, bool flag = false);

// MatrixCardForm: each acts only while the matrix-card form is current.
// Enters the value read off the card for cell index (0 to 2); index 2 sends the answer.
CTRL_API void InputMatrixCardValue(uint16_t value, uint16_t index);
// The row and column of cell index (0 to 2) of the challenge; false, and the
// outputs untouched, for any other index or form.
CTRL_API bool GetMatrixCardCoordinate(int32_t index, int32_t& row, int32_t& column);
CTRL_API void MatrixCardFormBacktoLoginForm();
// UnLockForm: each acts only while the unlock form is current.
CTRL_API void UnLockFormBacktoLoginForm();
// Asks the login server to force the login of the account held elsewhere.
CTRL_API void RequestForceLogin();
// Makes the login form current, whatever form is current.
CTRL_API void SwitchToLoginForm();
// Returns to actor selection one second from now (through the game form).
CTRL_API void ToSelectActor();

// GameForm: each acts only while the game form is current. The answers come
// as "OnAntiAddictRet" and "OnNPCActiveCardRet".
// Asks the world service to lift the anti-addiction limit; the ID number is
// never logged.
CTRL_API void RemoveAntiAddict(const std::string& name, const std::string& idNumber);
// Hands an NPC activation card's code to the world service.
CTRL_API void DoNPCActiveCard(const std::string& code);

// Shows (true) or hides the minimap's icons.
CTRL_API void SetMinimapOpenState(bool open);

// SelectActorForm: each acts only while the actor selection form is current;
// an index outside the actor list does nothing.
// Fires "OnSelectActorBack" and asks the login server to go back to login.
CTRL_API bool CloseSelectActorForm();
// Makes the actor creation form current.
CTRL_API bool OpenCreateActorForm();
// Chooses the actor of that index.
CTRL_API void OnSelectActor(int32_t index);
// Fires "OnSelectedActorInfo" with the chosen actor's level, profession, name and nation.
CTRL_API void GetSelectActorInfo();
// Asks the login server to delete the actor; the password travels ciphered
// (an empty one sends nothing).
CTRL_API void DeleteActor(int32_t index, const std::string& password);
// Asks the login server to enter the game with the actor.
CTRL_API void EnterGame(int32_t index);

// --- CreateActorForm: act only while the actor creation form is current.
// Back to actor selection; false, and nothing done, on any other form.
CTRL_API bool CloseCreateActorForm();
// Asks the login server to create the actor: 0 sent (also when no profession
// was chosen yet, or on any other form), 1 a name of 32 bytes or more, 2 a
// blank in the name.
CTRL_API int32_t CreateActor(const std::string& name, uint32_t value, uint8_t choice);
// Turn the chosen figure about its upright axis by 12 one way or the other.
CTRL_API void Create_TurnLeft();
CTRL_API void Create_TurnRight();
// Shows the figures of gender 0 or 1 and clears the choice.
CTRL_API void SelectActorAndGender(int32_t choice);

// --- TooltipMgr
// The tooltip text of that id from "Scp\Tooltip.csc" (loaded at the first
// call); "" for an id without a text, a table that cannot be loaded, or no
// form manager.
CTRL_API std::string FindTooltipById(uint32_t id);

// --- DidaMgr, AppDida: the notice lists (ids name a kind of notice, serials one entry)
CTRL_API bool HasDida(int32_t id);
// Opens the newest notice of that id ("OnOpenDidaDialog").
CTRL_API void ClickDida(int32_t id);
CTRL_API void CloseDida(int32_t serial);
// Runs the notice's close script, when it has one, and removes it.
CTRL_API void CloseButton(int32_t serial);
CTRL_API bool HasAppDida(int32_t id);
// Opens the newest application notice of that id ("OnOpenAppDidaDialog").
CTRL_API void ClickAppDida(int32_t id);
CTRL_API void CloseAppDida(int32_t serial);

// --- ProgressBarMgr: the cast bar
// No effect.
CTRL_API void StartProgress(uint32_t value, uint32_t kind, std::string text, bool flag);
// Closes a shown cast bar ("OnProgressLeave"); nothing when none is shown.
CTRL_API void StopProgress();

// --- Entities and maps. Host pointers that these return belong to the host
// and stay valid only while it keeps the entity; scripts never release them.
// Without the host's entity client each answers 0, null or its neutral value.
CTRL_API uint32_t GetZoneID();
// The current map id; 0 without an entity client.
CTRL_API uint32_t GetMapID();
// The hero; null before it exists.
CTRL_API IPerson* GetHero();
CTRL_API IEntity* GetEntity(int64_t uid);
// The entity of that id when it is a creature, else null.
CTRL_API ICreature* GetCreatureByUID(int64_t uid);
CTRL_API IEntity* GetBySNO(uint32_t serial);
CTRL_API IEntity* GetByDbId(uint32_t dbId);
// The id of the hero's equipment container.
CTRL_API uint32_t GetEquipSkepID();
CTRL_API void SetEquipSkepID(uint32_t skep);
// Where the top of the entity's figure stands on the screen: the x of its
// anchor and the y of the figure's top edge, in window pixels; a riding
// person answers its mount's. (-1, -1) for null, an entity without a view, or
// no map view.
CTRL_API POINT GetEntityScreenPosition(IEntity* entity);
// The map record's name; "未知地图" (code page 936) without a record. The
// record's text lives as long as the record, the other until the next
// conversion of a text.
CTRL_API const char* GetMapName(int32_t map);
// The goods record's name; "未知物品" without a record.
CTRL_API const char* GetItemName(int32_t goods);
// The world position of a tile of a map; (0, 0) for an unknown map or no
// map view. Every call answers the same point, overwritten by the next call.
CTRL_API POINT& MapTileToWorld(int32_t map, int32_t x, int32_t y);
// The free tile nearest (x, y), searched in a square spiral up to 12 tiles
// out; false, and ox, oy untouched, when there is none or no map view.
CTRL_API bool FindEmptyTile(int32_t x, int32_t y, int32_t& ox, int32_t& oy);
// Whether two map ids name the same map: equal ids always; otherwise both
// records must exist, and then with zone: equal zone ids and equal regions;
// without: equal ids modulo 1000, or equal regions.
CTRL_API bool IsSameMap(int32_t a, int32_t b, bool zone);
// The id of the scene's NPC whose record id (its property 146) is npcId; -1 when none.
CTRL_API int64_t FindSpecialIDEntity(uint32_t npcId);
