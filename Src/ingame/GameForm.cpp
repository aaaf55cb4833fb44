// Runs the in-game screen from entering the world to leaving it. onEnter starts the managers and
// takes input, message modules, the connection and the hero event; onLeave gives these back except
// the world-service module, which release or the destructor returns. In between, update and render
// drive the managers, and onMessage sorts messages by module and turns them into form or host
// events. resumeAllowed_ links the connection callbacks and decides whether a lost connection is
// retried or reported. savedTitle_ and visualSwitch_ carry window and visual state between
// entering and leaving.
#define CTRL_SOURCE "..\\Src\\GameForm"
#include "GameForm.h"

#include <cstring>
#include <string>

#include "AutoFarmManager.h"
#include "AutoSelectTarget.h"
#include "AutoUseItem.h"
#include "Buffer.h"
#include "CommandMgr.h"
#include "CoolingMgr.h"
#include "DefaultConnectionHandler.h"
#include "DidaMgr.h"
#include "EventArgs.h"
#include "EventValue.h"
#include "FailurePolicy.h"
#include "FormEvents.h"
#include "FormManager.h"
#include "GatewayClient.h"
#include "HeroDieController.h"
#include "HostServices.h"
#include "Log.h"
#include "LoginServerProtocol.h"
#include "MinimapMgr.h"
#include "PressMove.h"
#include "ProgressBarMgr.h"
#include "SMsgHead.h"
#include "SecretWipe.h"
#include "ShowRoomManager.h"
#include "StringHelper.h"
#include "TargetorMgr.h"
#include "client/IGameService.h"
#include "morvek/Application.h"
#include "morvek/IniFile.h"
#include "morvek/Timer.h"

namespace {
constexpr const char* kEnterEvent = "OnGameEnter";
constexpr const char* kLeaveEvent = "OnGameLeave";
constexpr const char* kErrorEvent = "OnGameError";
constexpr const char* kReconnectingEvent = "OnReconnecting";
constexpr const char* kAntiAddictEvent = "OnAntiAddictRet";
constexpr const char* kActiveCardEvent = "OnNPCActiveCardRet";
constexpr const char* kProgressInfoEvent = "OnRefreshProgressInfo";

using formevents::fireFormEvent;
using formevents::firePlain;

void fireInfo(const char* name, const std::string& text) {
    InfoEventArgs args;
    args.setString(text);
    fireFormEvent(name, args);
}

void fireHostEvent(uint16_t eventId, const void* data, uint32_t length) {
    if (IEventEngine* events = host::eventEngine()) events->fireEvent(eventId, kSourceSystem, 0, data, length);
}

// Fills a zeroed text field with at most width - 1 bytes of text (up to its
// first zero), cut where a character of code page 936 ends: a cut inside one
// would send half a character.
void copyTextField(uint8_t* field, uint32_t width, const std::string& text) noexcept {
    // With width 8 and four two-byte characters, the limit is 7 bytes, so 6 are copied and the
    // last two stay zero as terminator. The field must be zeroed beforehand, since no terminator
    // is written here, and width must be at least 1 or width - 1 wraps around.
    const char* bytes = text.c_str();
    const std::size_t end = StringHelper::cp936Prefix(bytes, ::strnlen(bytes, text.size()), width - 1);
    std::memcpy(field, bytes, end);
}

// Builds the whole request in a buffer and sends it; the buffer and the body
// are wiped afterwards, since the bodies may carry secrets.
void sendRequest(uint16_t module, uint16_t action, uint8_t* body, uint32_t length) noexcept {
    // The caller's body is zeroed on return, so it can't be sent a second time.
    Buffer<256> out;
    out.beginMessage(module, action);
    out.write(body, length);
    out.send();
    // Wipes just the bytes written so far, and skips a buffer that has no storage.
    if (out.data()) wipeSecret(out.data(), out.offset());
    wipeSecret(body, length);
}

// The zero-terminated text of a world-service answer (at most 128 bytes).
std::string answerText(const void* body) {
    // The text starts after the first four bytes. The length isn't checked here, so the caller
    // must have verified the answer's size; strnlen stops at the field's end when the terminator
    // is absent.
    const char* text = static_cast<const char*>(body) + 4;
    return std::string(text, ::strnlen(text, GameForm::kWorldAnswerText));
}
}  // namespace

GameForm::GameForm() {
    formevents::addFormEventsQuietly({kEnterEvent, kLeaveEvent, kErrorEvent, "OnGameHoveEntity", "OnGameClickEntity",
                                      "OnSelectNpcTips", "OnReconnectSuccess", kReconnectingEvent, kAntiAddictEvent,
                                      kActiveCardEvent});
}

GameForm::~GameForm() {
    // Module 33 outlives onLeave by design; a form that dies while the host
    // still holds it must take it back, and the hero event with it.
    if (worldServiceHeld_) unregisterModules({kWorldServiceModule});
    // unsubscribeCreateHero tests its own flag, so a form that already went through onLeave or
    // release does nothing more here.
    worldServiceHeld_ = false;
    unsubscribeCreateHero();
}

void GameForm::onEnter() {
    // Each best-effort step stands alone: when one fails, the steps after it still run, so a
    // broken manager doesn't keep the form from taking input and the connection.
    CTRL_GUARDED("GameForm::onEnter", [&] {
        CTRL_LOG(kLogTrace, "GameForm::onEnter");
        fireHostEvent(kEventFormEntered, nullptr, 0);
        CTRL_BEST_EFFORT("GameForm: OnGameEnter", [] { firePlain(kEnterEvent); });

        CTRL_BEST_EFFORT("UISlotController::create", [&] { slotController_.create(); });
        CTRL_BEST_EFFORT("CoolingMgr::start", [] {
            if (CoolingMgr* cooling = CoolingMgr::getInstancePtr()) cooling->start();
        });
        CTRL_BEST_EFFORT("MinimapMgr::onUpdateMapName", [] {
            if (MinimapMgr* minimap = MinimapMgr::getInstancePtr()) minimap->onUpdateMapName();
        });
        CTRL_BEST_EFFORT("AutoUseItem::load", [] {
            if (AutoUseItem* autoUse = CTRL_FIRST_USE_OBJECT(AutoUseItem)) autoUse->load();
        });
        CTRL_BEST_EFFORT("MinimapMgr::init", [] {
            if (MinimapMgr* minimap = MinimapMgr::getInstancePtr()) minimap->init();
        });
        if (DidaMgr* dida = DidaMgr::getInstancePtr()) dida->startTimer();

        restoreContextHandle();
        takeInput();
        registerModules({kLoginServerModule, kMapEntryModule, kWorldServiceModule});
        // Without a dispatcher there is nothing to give back later. The destructor reads this flag
        // to decide whether module 33 must still be unregistered.
        worldServiceHeld_ = host::dispatcher() != nullptr;
        becomeConnectionHandler();

        if (IEventEngine* events = host::eventEngine()) {
            events->subscribe(this, kEventCreateHero, kSourceGlobal, 0, CTRL_SOURCE);
            // Set only when an event engine took the subscription, so unsubscribeCreateHero knows
            // whether there is one to end.
            createHeroHeld_ = true;
        }

        CTRL_BEST_EFFORT("GameForm: save the window title", [&] {
            // Copied before OnExecute puts the hero's name in front of it; restoreWindowTitle puts
            // this copy back. A missing application or title gives an empty string.
            qen::Application* app = qen::getApplication();
            const char* title = app ? app->getWindowTitle() : nullptr;
            savedTitle_ = title ? title : "";
        });
        CTRL_BEST_EFFORT("GameForm: the Enter key", [] {
            qen::IniFile ini("config.ini");
            // The default of -1 makes a missing key count as different from 1, so it is written
            // too. A key that is already 1 causes no write.
            if (ini.getInt("App", "Enter", -1) != 1) ini.setInt("App", "Enter", 1);
        });
        if (ILuaEngine* lua = host::luaEngine()) lua->enterGame();
        // Brings back the setting that the last onLeave stored before it switched the visuals off.
        if (IVisualManager* visuals = host::visualManager()) visuals->setEnabled(visualSwitch_ != 0);
    });
}

void GameForm::onLeave() {
    CTRL_GUARDED("GameForm::onLeave", [&] {
        CTRL_LOG(kLogTrace, "GameForm::onLeave");
        // Ended first, so a hero event arriving during the teardown can't put the name back into
        // the title.
        unsubscribeCreateHero();

        CTRL_BEST_EFFORT("UISlotController::close", [&] { slotController_.close(); });
        CTRL_BEST_EFFORT("TargetorMgr::close", [] {
            if (TargetorMgr* targets = TargetorMgr::getInstancePtr()) targets->close();
        });
        CTRL_BEST_EFFORT("CoolingMgr::release", [] {
            if (CoolingMgr* cooling = CoolingMgr::getInstancePtr()) cooling->release();
        });
        if (PressMove* press = PressMove::getInstancePtr()) press->stop();
        if (AutoFarmManager* farm = AutoFarmManager::getInstancePtr()) farm->exit();
        CTRL_BEST_EFFORT("CommandMgr::stopAll", [] {
            if (CommandMgr* commands = CommandMgr::getInstancePtr()) commands->stopAll();
        });
        CTRL_BEST_EFFORT("DidaMgr::clearAll", [] {
            if (DidaMgr* dida = DidaMgr::getInstancePtr()) dida->clearAll();
        });

        // Script handlers run here while input, the message modules and the connection are still
        // held and the entity client hasn't yet been told to leave.
        CTRL_BEST_EFFORT("GameForm: OnGameLeave", [] { firePlain(kLeaveEvent); });
        if (IEntityClient* entities = host::entityClient()) entities->leaveGame();

        // Module 33 stays with the form until its release.
        dropInput();
        unregisterModules({kMapEntryModule, kLoginServerModule});
        handConnectionToDefault();
        if (IGameService* game = host::gameService()) game->leaveGame();

        if (qen::Application* app = qen::getApplication()) app->setContextHandle(0);
        restoreWindowTitle();
        if (IVisualManager* visuals = host::visualManager()) {
            // Read before the switch-off below; the other way round, the stored value would be 0
            // and the next entry would keep the visuals disabled.
            visualSwitch_ = visuals->isEnabled() ? 1 : 0;
            visuals->setEnabled(false);
        }
    });
}

// Gives back what onLeave does for events, input, modules, connection and title, plus the
// world-service module. It may follow onLeave: the hero subscription is guarded by its flag.
void GameForm::release() {
    CTRL_GUARDED("GameForm::release", [&] {
        unsubscribeCreateHero();
        dropInput();
        unregisterModules({kMapEntryModule, kLoginServerModule, kWorldServiceModule});
        // Keeps the destructor from unregistering the module a second time.
        worldServiceHeld_ = false;
        handConnectionToDefault();
        if (qen::Application* app = qen::getApplication()) app->setContextHandle(0);
        restoreWindowTitle();
    });
}

void GameForm::update() {
    CTRL_GUARDED("GameForm::update", [&] {
        CTRL_BEST_EFFORT("CommandMgr::update", [] {
            if (CommandMgr* commands = CommandMgr::getInstancePtr()) commands->update();
        });
        if (ProgressBarMgr* bar = ProgressBarMgr::getInstancePtr()) bar->update();
        {
            // The braces set what is measured: the sample lasts until the scope object is
            // destroyed at the closing brace.
            qen::ProfileScope sample("GameForm::update MinimapMgr");
            if (MinimapMgr* minimap = MinimapMgr::getInstancePtr()) minimap->update();
        }
        {
            qen::ProfileScope sample("GameForm::update CoolingMgr");
            CTRL_BEST_EFFORT("CoolingMgr::update", [] {
                if (CoolingMgr* cooling = CoolingMgr::getInstancePtr()) cooling->update();
            });
        }
        { qen::ProfileScope sample("GameForm::update MapMgr"); }
        {
            qen::ProfileScope sample("GameForm::update other");
            // These three share one guard, so a failure in an earlier one skips the later ones
            // until the next frame.
            CTRL_BEST_EFFORT("GameForm::update other", [] {
                if (AutoSelectTarget* targeting = CTRL_FIRST_USE_OBJECT(AutoSelectTarget)) targeting->update();
                if (AutoUseItem* autoUse = CTRL_FIRST_USE_OBJECT(AutoUseItem)) autoUse->update();
                if (HeroDieController* deathWatch = CTRL_FIRST_USE_OBJECT(HeroDieController)) deathWatch->update();
            });
        }
        {
            qen::ProfileScope sample("ShowRoomManager::update");
            CTRL_BEST_EFFORT("ShowRoomManager::update", [] {
                if (ShowRoomManager* rooms = getShowRoomManager()) rooms->update();
            });
        }
    });
}

void GameForm::render(qen::IRenderSystem*) {
    CTRL_GUARDED("GameForm::render", [] {
        if (ShowRoomManager* rooms = getShowRoomManager()) rooms->render();
    });
}

void GameForm::getHoverText(qen::TextString* out) {
    CTRL_GUARDED("GameForm::getHoverText", [&] {
        if (out) *out = hoverText_.c_str();
    });
}

// ---------------------------------------------------------------- messages

void GameForm::onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) {
    // The module number is read from the head, so a message without one can't be routed and is
    // dropped.
    if (!head) return;
    CTRL_GUARDED("GameForm::onMessage", [&] {
        switch (head->module) {
            case kMapEntryModule:
                onMapEntry(action, head, body, bodyLength);
                break;
            case kLoginServerModule:
                onLoginServer(action, body, bodyLength);
                break;
            case kWorldServiceModule:
                onWorldService(action, body, bodyLength);
                break;
            default:
                break;
        }
    });
}

void GameForm::onMapEntry(uint32_t action, const SMsgHead* head, const void* body, uint32_t length) {
    // Action 2 reports that the map was left, and action 1 goes through the scene handler. Other
    // actions are ignored.
    if (action == 2) {
        fireHostEvent(kEventMapLeft, nullptr, 0);
        return;
    }
    if (action != 1) return;
    const int32_t result = onSceneMessage(action, head, body, length);
    // A result of 0 stops here with no event. Any other value updates the map name and tells the
    // host, and 1 also calls the two login bar scripts: a result of 2 would fire the host event
    // but leave the login bar alone.
    if (result == 0) return;
    CTRL_LOG(kLogInfo, "Load Map Successs!");
    CTRL_BEST_EFFORT("MinimapMgr::onUpdateMapName", [] {
        if (MinimapMgr* minimap = MinimapMgr::getInstancePtr()) minimap->onUpdateMapName();
    });
    fireHostEvent(kEventMapLoaded, body, length);
    if (result == 1) {
        callScriptFunction("ProgressLoginBar_LoadUIWnd");
        callScriptFunction("ProgressLoginBar_SetAlpha");
    }
}

void GameForm::onLoginServer(uint32_t action, const void* body, uint32_t length) {
    using namespace loginproto;
    if (action == MSG_LOGINSERVER_MESSAGE) {
        ServerMessage message;
        // A body that can't be read is logged and dropped, so no event carries a partly filled
        // message.
        if (!readServerMessage(body, length, true, message)) {
            logShortBody(CTRL_SOURCE, LoginStage::Queue, MSG_LOGINSERVER_MESSAGE);
            return;
        }
        CTRL_LOG(kLogInfo, "ProgressForm::onMessage,return has no error!" << message.text);
        RefreshProgressInfoArgs args(message.text.c_str(), 0);
        fireFormEvent(kProgressInfoEvent, args);
        return;
    }
    if (action != MSG_LOGINSERVER_SWITCH_STATE) return;
    uint32_t state = 0;
    // The shared handler goes first and also fills in state. Only a state it reports as Unhandled
    // reaches the switch below, where this form's own reactions are.
    if (runSwitchState(SwitchColumn::Game, LoginStage::Queue, body, length, CTRL_SOURCE, &state) !=
        SwitchResult::Unhandled)
        return;
    switch (state) {
        // Scripts are told through OnGameError; no form is switched here.
        case kStateLogin: {
            const std::string text = CTRL_W("服务器断开连接!");
            CTRL_BEST_EFFORT("GameForm: OnGameError", [&] { fireInfo(kErrorEvent, text); });
            CTRL_LOG(kLogDebug, CTRL_W("断线续玩连接失败！正以新的连接连接服务器"));
            return;
        }
        case kStateSelectActor:
            if (FormManager* manager = gFormManager) manager->switchToSelectActorForm();
            return;
        // The form for this state is already current.
        case kStateGame:
            return;
        default:
            CTRL_LOG(kLogError, ::qen::wideToNarrow(switchErrorText(SwitchColumn::Game)));
            return;
    }
}

void GameForm::onWorldService(uint32_t action, const void* body, uint32_t length) {
    // The event and its error text are chosen together, so one size check below serves both
    // answers. Other actions return before the body is looked at.
    const char* event = nullptr;
    const char16_t* errorText = nullptr;
    if (action == MSG_WORLD_ANTI_ADDICT_RET) {
        event = kAntiAddictEvent;
        errorText = u"游戏世界解除防沉迷，服务器返回错误,";
    } else if (action == MSG_WORLD_NPC_ACTIVE_CARD_RET) {
        event = kActiveCardEvent;
        errorText = u"游戏世界NPC激活卡错误，服务器返回错误,";
    } else {
        return;
    }
    // The size must match exactly, so longer bodies are refused as well as shorter ones.
    // answerText relies on this check, because it reads past the first four bytes without testing
    // the length.
    if (length != kWorldAnswerSize || !body) {
        CTRL_LOG(kLogError, ::qen::wideToNarrow(errorText));
        return;
    }
    fireInfo(event, answerText(body));
}

// ---------------------------------------------------------------- requests

void GameForm::requestBackToSelectActor() {
    CTRL_GUARDED("GameForm::requestBackToSelectActor", [] {
        Buffer<256> out;
        // A request that can't be built isn't sent.
        if (loginproto::buildSwitchState(out, loginproto::kStateSelectActor)) out.send();
    });
}

void GameForm::removeAntiAddict(const std::string& name, const std::string& idNumber) {
    CTRL_GUARDED("GameForm::removeAntiAddict", [&] {
        // Two fields of equal width lie back to back: the name at offset 0, the id number at
        // kTextField. Zeroing the array first supplies the terminators that copyTextField leaves
        // out.
        uint8_t body[2 * kTextField] = {};
        copyTextField(body, kTextField, name);
        copyTextField(body + kTextField, kTextField, idNumber);
        sendRequest(kWorldServiceModule, MSG_WORLD_ANTI_ADDICT, body, sizeof body);
    });
}

void GameForm::doNPCActiveCard(const std::string& code) {
    CTRL_GUARDED("GameForm::doNPCActiveCard", [&] {
        // The code sits at offset 4. The four bytes before it and the four after it are sent as
        // zero.
        uint8_t body[4 + kTextField + 4] = {};
        copyTextField(body + 4, kTextField, code);
        sendRequest(kWorldServiceModule, MSG_WORLD_NPC_ACTIVE_CARD, body, sizeof body);
    });
}

// ---------------------------------------------------------------- connection and resume

void GameForm::OnConnected(INetConnection* connection) {
    CTRL_GUARDED("GameForm::OnConnected", [&] {
        CTRL_LOG(kLogInfo, "GameForm::OnConnected!");
        // A connection that came up earns one resume attempt, which OnError uses up.
        resumeAllowed_ = 1;
        FormBase::OnConnected(connection);
    });
}

void GameForm::OnDisconnected(INetConnection* connection, uint32_t reason) {
    CTRL_GUARDED("GameForm::OnDisconnected", [&] {
        FormBase::OnDisconnected(connection, reason);
        const std::string text = CTRL_W("服务器断开连接!");
        CTRL_BEST_EFFORT("GameForm: OnGameError", [&] { fireInfo(kErrorEvent, text); });
        // After a reported disconnect, a following error is shown to the player instead of
        // starting a resume.
        resumeAllowed_ = 0;
    });
}

bool GameForm::canResume(std::string& address, uint16_t& port) const {
    // All conditions must hold: an unused attempt, no bar, a non-zero token, a gateway that
    // doesn't refuse, and a connection that still knows its remote address. address and port are
    // meaningful only when the result is true.
    if (resumeAllowed_ != 1 || gResumeBarred || gResumeToken == 0) return false;
    if (GatewayClient* gateway = GatewayClient::getInstancePtr()) {
        if (gateway->noResume()) return false;
    }
    INetConnection* connection = host::connection();
    return connection && connection->getRemoteAddress(address, port);
}

void GameForm::OnError(INetConnection* connection, uint32_t errorCode) {
    CTRL_GUARDED("GameForm::OnError", [&] {
        FormBase::OnError(connection, errorCode);
        std::string address;
        uint16_t port = 0;
        if (canResume(address, port)) {
            // The new filter is in place before connect, so the new connection starts with it. The
            // form also makes itself the handler first, so the outcome of the attempt comes back
            // to these callbacks.
            if (IClientGlobal* global = host::global()) global->setNetFilter(qen::createNetFilter(0, 0, 2));
            becomeConnectionHandler();
            if (INetConnection* net = host::connection()) net->connect(address.c_str(), port);
            // Uses up the attempt. Connected gives 1, the first error reconnects and leaves 0, and
            // a second error without OnConnected in between takes the reporting branch below.
            resumeAllowed_ = 0;
            CTRL_BEST_EFFORT("GameForm: OnReconnecting", [] { fireInfo(kReconnectingEvent, std::string()); });
            return;
        }
        // The bar holds for one error: it is lifted here and the attempt restored, so a later
        // error can resume if the other conditions hold.
        gResumeBarred = false;
        resumeAllowed_ = 1;
        const std::string text = CTRL_W("与服务器断开连接!");
        CTRL_BEST_EFFORT("GameForm: OnGameError", [&] { fireInfo(kErrorEvent, text); });
    });
}

// ---------------------------------------------------------------- the hero's name

void GameForm::OnExecute(uint16_t, uint8_t, uint32_t, const void*, uint32_t) {
    CTRL_GUARDED("GameForm::OnExecute", [&] {
        // One title per entry: whatever arrives ends the subscription.
        unsubscribeCreateHero();
        IPerson* me = host::hero();
        if (!me) return;
        const char* name = me->getName();
        // With a saved title of "Game" and a hero named "Ann" the window shows "[Ann]-Game"; a
        // null name gives "[]-Game". Building on savedTitle_ rather than the current title keeps
        // names from piling up over several entries.
        const std::string title = "[" + std::string(name ? name : "") + "]-" + savedTitle_;
        if (qen::Application* app = qen::getApplication()) app->setWindowTitle(title.c_str());
    });
}

void GameForm::unsubscribeCreateHero() noexcept {
    // The flag makes repeated calls harmless: OnExecute, onLeave, release and the destructor all
    // come through here. It is cleared even when the event engine is gone.
    if (!createHeroHeld_) return;
    if (IEventEngine* events = host::eventEngine()) events->unsubscribe(this, kEventCreateHero, kSourceGlobal, 0);
    createHeroHeld_ = false;
}

void GameForm::restoreWindowTitle() noexcept {
    if (qen::Application* app = qen::getApplication()) app->setWindowTitle(savedTitle_.c_str());
}
