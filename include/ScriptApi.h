// The exported script functions: plain functions that the host's script layer
// binds by name and signature. The library registers nothing with Lua itself.
#pragma once
#include <cstdint>
#include <string>
#include "Export.h"

// Subscribes the script function of that (possibly dotted) global name to the
// named event of the form manager's event set; the subscription stays.
// Nothing happens without a form manager.
CTRL_API void SubscriberScriptEvent(const std::string& event, const std::string& function);

// Logs in with the account and password while the login form is current
// (the flag is not read); false, and nothing done, on any other form.
CTRL_API bool UserLogin(const char* user, const char* password, bool flag = false);
// Logs in through the partner plug-in (partner 0: with the account and
// password given; otherwise the plug-in's own dialog of that mode) while the
// login form is current; false, and nothing done, on any other form.
CTRL_API bool Login_Vellmar(uint32_t partner, const char* user, const char* password, bool flag = false);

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
CTRL_API void DeleteActor(int32_t index, const char* password);
// Asks the login server to enter the game with the actor.
CTRL_API void EnterGame(int32_t index);

// --- CreateActorForm: act only while the actor creation form is current.
// Back to actor selection; false, and nothing done, on any other form.
CTRL_API bool CloseCreateActorForm();
// Asks the login server to create the actor: 0 sent (also when no profession
// was chosen yet, or on any other form), 1 a name of 32 bytes or more, 2 a
// blank in the name.
CTRL_API int32_t CreateActor(const char* name, uint32_t value, uint8_t choice);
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
