#define CTRL_SOURCE "..\\Src\\FormBase"
#include "FormBase.h"

#include <cstring>
#include <string>

#include "DefaultConnectionHandler.h"
#include "EnumText.h"
#include "EventValue.h"
#include "FailurePolicy.h"
#include "FormManager.h"
#include "HostServices.h"
#include "Log.h"
#include "client/IClientGlobal.h"
#include "morvek/Application.h"
#include "morvek/ClientGlobal.h"

// The connection lines carry the form manager's source path.
#define CTRL_FORM_SOURCE "..\\Src\\FormManager"

namespace {
qen::IConnectionEventHandler* gConnectionHolder = nullptr;

void stopGateway() noexcept {
    if (gFormContractHooks.stopGateway) gFormContractHooks.stopGateway();
}

// The map file of the scene now in place ("" before the first load and after a
// failed one); an entry for the same file again reloads it in place.
std::string gLastMapFile;

// The map-entry body (module 1, action 1), as far as the loader reads it.
constexpr uint32_t kEntryMapIdAt = 0;
constexpr uint32_t kEntryWordAt = 4;    // handed to the entity client after loading
constexpr uint32_t kEntryDataAt = 8;    // 8 bytes read by the host's scene loader
constexpr uint32_t kEntryValueAt = 16;  // handed to the entity client before loading
constexpr uint32_t kEntryBodyMin = 20;

uint32_t readU32(const void* body, uint32_t offset) noexcept {
    const auto* p = static_cast<const unsigned char*>(body) + offset;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// A text field of a host record, never read past the field's end.
template <size_t N>
std::string fieldText(const char (&field)[N]) {
    return std::string(field, ::strnlen(field, N));
}

using host::entityClient;

void refreshHost() noexcept {
    if (IClientGlobal* global = host::global()) global->refreshNow();
}
}  // namespace

// Drives the loading bar's scripts while one scene loads; lives on the stack of that load.
class MyLoadingSceneCallback final : public LoadingSceneCallback, public ModuleAlloc {
public:
    void onProgress(uint32_t a, uint32_t b) override {
        EventValue values[2];
        values[0].setNumber(a, 0);
        values[1].setNumber(b, 0);
        callScriptFunction("ProgressLoginBar_SetBar", values, 2);
        refreshHost();
    }
};

FormBase::~FormBase() {
    // Registrations that still point at this object go with it.
    if (gConnectionHolder == static_cast<qen::IConnectionEventHandler*>(this)) setConnectionHandler(nullptr);
    if (IInputManager* input = host::inputManager()) {
        if (input->getInputHandler() == static_cast<InputMessageHandler*>(this)) input->setInputHandler(nullptr);
    }
}

int32_t FormBase::onSceneMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t length) {
    if (action != 1) return 1;
    // Every field is checked to lie in the body before any is read; a short
    // body loads nothing, so the caller treats it as a failed load.
    if (!body || length < kEntryBodyMin) {
        CTRL_LOG(kLogError,
                 "FormBase::onSceneMessage, map entry body too short: " << static_cast<unsigned long>(length));
        return 0;
    }
    try {
        if (!host::global()) return 1;
        if (IEntityClient* entities = entityClient()) entities->takeMapEntryValue(readU32(body, kEntryValueAt));

        const uint32_t mapId = readU32(body, kEntryMapIdAt);
        ISchemeCenter* schemes = host::schemeCenter();
        const SMapScheme* record = schemes ? schemes->getMapScheme(mapId) : nullptr;
        if (!record) {
            // Nothing was loaded: a map the client does not know is a failed
            // load, and the last map stays the one in place.
            CTRL_LOG(kLogError,
                     "FormBase::onSceneMessage, no map record for map id " << static_cast<unsigned long>(mapId));
            return 0;
        }
        const std::string name = fieldText(record->name);
        const std::string stem = fieldText(record->mapFile);
        const std::string mapFile = "Maps\\" + stem + ".mp";
        const std::string traceName = "Maps\\" + stem + ".xml";
        const std::string secondFile = "Maps\\" + fieldText(record->secondFile);
        const bool flag = record->flag != 0;
        const uint32_t nation = record->nation;

        uint32_t width = 0, height = 0;
        if (qen::IRenderSystem* render = host::renderSystem()) render->getWindowSize(&width, &height);
        ViewRect view;
        view.right = static_cast<int32_t>(width);
        view.bottom = static_cast<int32_t>(height);

        const void* entryData = static_cast<const unsigned char*>(body) + kEntryDataAt;
        IMapView* mapView = host::mapView();
        // A changed map shows the map-change screen and reports its progress.
        const bool changed = mapFile != gLastMapFile;
        MyLoadingSceneCallback callback;
        if (changed) {
            callScriptFunction("ProgressLoginBar_ExchangMapShow");
            refreshHost();
        }
        const bool loaded =
            mapView && mapView->loadScene(mapFile.c_str(), secondFile.c_str(), view, host::visualManager(), flag,
                                          entryData, changed ? &callback : nullptr);
        const int32_t result = changed ? 1 : 2;
        if (!loaded) {
            // Whatever scene was in place may be gone: the next entry loads in full.
            gLastMapFile.clear();
            if (logEnabled(kLogError)) {
                LogStream line;
                line << logPrefix(kLogError) << "load scene failed.\n";
                ::qen::trace(line.c_str(), kLogError, CTRL_SOURCE, __LINE__);
            }
            return 0;
        }
        gLastMapFile = mapFile;
        if (result == 1) CTRL_LOG(kLogInfo, "Map File :" << traceName << " load sucess!");

        if (IEntityClient* after = entityClient()) {
            after->takeMapId(mapId);
            after->takeMapEntryWord(readU32(body, kEntryWordAt));
        }
        if (gFormContractHooks.announceMapName) gFormContractHooks.announceMapName(name);
        if (logEnabled(kLogTrace)) {
            const std::string nationText =
                nation == 0 ? std::string(CTRL_W("中立")) : std::string(getNationName(static_cast<int>(nation)));
            const std::string enter = CTRL_W("进入场景：");
            const std::string dot = CTRL_W("·");
            CTRL_LOG(kLogTrace, enter << nationText << dot << name);
        }
        return result;
    } catch (...) {
        // Text building only; the scene state is as the host left it, and the
        // caller treats the entry as a failed load.
        CTRL_LOG_CAUGHT("FormBase::onSceneMessage");
        return 0;
    }
}

void FormBase::onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) {}

void FormBase::OnAccept(INetConnection* connection, uint32_t value) {}

// The hooks guard themselves.
void FormBase::OnConnected(INetConnection* connection) {
    if (gFormContractHooks.startGateway) gFormContractHooks.startGateway();
}

void FormBase::OnDisconnected(INetConnection* connection, uint32_t reason) {
    CTRL_LOG_AT(kLogInfo, CTRL_FORM_SOURCE,
                "LoginForm::IConnectionEventHandler::OnDisconnected, reason: " << static_cast<unsigned long>(reason));
    stopGateway();
}

void FormBase::OnRecv(INetConnection* connection, const void* bytes, uint32_t length) {
    // The dispatcher calls the forms' message handlers on this stack.
    CTRL_GUARDED("FormBase::OnRecv", [bytes, length] {
        if (IMessageDispatcher* dispatcher = host::dispatcher()) dispatcher->dispatch(bytes, length);
    });
}

void FormBase::OnError(INetConnection* connection, uint32_t errorCode) {
    CTRL_LOG_AT(kLogInfo, CTRL_FORM_SOURCE,
                "LoginForm::IConnectionEventHandler::OnError, error code: " << static_cast<unsigned long>(errorCode));
    errorFlag_ = true;
    CTRL_BEST_EFFORT("FormBase::OnError, start the updater", [] { qen::runProgram("client_update.exe", ""); });
    stopGateway();
}

qen::IConnectionEventHandler* FormBase::connectionHolder() noexcept { return gConnectionHolder; }

void FormBase::setConnectionHandler(qen::IConnectionEventHandler* handler) noexcept {
    gConnectionHolder = handler;
    if (INetConnection* connection = host::connection()) connection->setEventHandler(handler);
}

void FormBase::forgetConnectionHolder() noexcept { gConnectionHolder = nullptr; }

void FormBase::forgetLastMap() noexcept { std::string().swap(gLastMapFile); }

void FormBase::restoreContextHandle() noexcept {
    if (gAppContextHandle == 0) return;
    if (qen::Application* app = qen::getApplication()) app->setContextHandle(gAppContextHandle);
}

void FormBase::registerModules(std::initializer_list<uint16_t> modules) noexcept {
    IMessageDispatcher* dispatcher = host::dispatcher();
    if (!dispatcher) return;
    for (uint16_t module : modules) dispatcher->registerHandler(module, this);
}

void FormBase::unregisterModules(std::initializer_list<uint16_t> modules) noexcept {
    IMessageDispatcher* dispatcher = host::dispatcher();
    if (!dispatcher) return;
    for (uint16_t module : modules) dispatcher->unregisterHandler(module);
}

void FormBase::handConnectionToDefault() noexcept {
    DefaultConnectionHandler* fallback = DefaultConnectionHandler::getInstancePtr();
    setConnectionHandler(fallback ? static_cast<qen::IConnectionEventHandler*>(fallback) : nullptr);
}

void FormBase::setInputHandler(InputMessageHandler* handler) noexcept {
    if (IInputManager* input = host::inputManager()) input->setInputHandler(handler);
}
