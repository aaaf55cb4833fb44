// The form contract: every screen of the client is a FormBase that the form
// manager owns, makes current and drives. The current form receives input
// (where it takes it), the messages of the modules it registers and the
// events of the one server connection.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include "ModuleAlloc.h"
#include "client/IInputManager.h"
#include "client/IMessageDispatcher.h"
#include "morvek/Connection.h"

namespace qen {
class IRenderSystem;
class TextString;
}  // namespace qen

// The form contract's calls into the features above it: the gateway client
// (started on connect, stopped when the connection is lost) and the minimap
// (the name of a map the scene loader loaded). The composition layer defines
// them; a null entry is skipped.
struct FormContractHooks {
    void (*startGateway)() noexcept;
    void (*stopGateway)() noexcept;
    void (*announceMapName)(const std::string& name) noexcept;
};
extern const FormContractHooks gFormContractHooks;

class FormBase : public InputMessageHandler,
                 public IMessageHandler,
                 public qen::IConnectionEventHandler,
                 public ModuleAlloc {
public:
    FormBase() noexcept = default;
    FormBase(const FormBase&) = delete;
    FormBase& operator=(const FormBase&) = delete;

    // Form slots, in this order.
    void onMouseMessage(const MouseMessage* message) override {}  // 0
    void onKeyMessage(const KeyMessage* message) override {}      // 1
    virtual ~FormBase();                                          // 2
    virtual uint32_t getFormId() = 0;                             // 3
    virtual void onEnter() = 0;                                   // 4
    virtual void update() = 0;                                    // 5
    virtual void render(qen::IRenderSystem* renderSystem) = 0;    // 6
    virtual void onLeave() = 0;                                   // 7
    virtual void release() = 0;                                   // 8
    virtual void getHoverText(qen::TextString* out) {}            // 9
    // The shared map-scene loader of the map-entry message (module 1): 0 the
    // scene did not load (also for a body too short to read and for a map
    // without a record), 1 another map was loaded (also for other actions,
    // with nothing loaded), 2 the last map was loaded again.
    virtual int32_t onSceneMessage(uint32_t action, const SMsgHead* head, const void* body,
                                   uint32_t length);  // 10

    // IMessageHandler
    void onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) override;

    // qen::IConnectionEventHandler: the defaults every form runs.
    void OnAccept(INetConnection* connection, uint32_t value) override;
    void OnConnected(INetConnection* connection) override;
    void OnDisconnected(INetConnection* connection, uint32_t reason) override;
    void OnRecv(INetConnection* connection, const void* bytes, uint32_t length) override;
    void OnError(INetConnection* connection, uint32_t errorCode) override;

    // Set by a connection error.
    bool errorFlag() const noexcept { return errorFlag_; }

    // The connection's event handler as last set by the library (null: none
    // or not known). Kept so that an object dying while it holds the
    // connection can take itself off first.
    static qen::IConnectionEventHandler* connectionHolder() noexcept;
    static void setConnectionHandler(qen::IConnectionEventHandler* handler) noexcept;
    static void forgetConnectionHolder() noexcept;
    // Forgets the map scene last loaded (an unload of the library).
    static void forgetLastMap() noexcept;

protected:
    // Duties of entering, leaving and releasing, shared by the forms.
    // Hands the application context handle saved by the form manager back to
    // the base library when it is not 0.
    static void restoreContextHandle() noexcept;
    void registerModules(std::initializer_list<uint16_t> modules) noexcept;
    static void unregisterModules(std::initializer_list<uint16_t> modules) noexcept;
    void becomeConnectionHandler() noexcept { setConnectionHandler(this); }
    // Gives the connection back to DefaultConnectionHandler (none when it is absent).
    static void handConnectionToDefault() noexcept;
    // The form itself, or null for forms whose screens take input through the GUI.
    static void setInputHandler(InputMessageHandler* handler) noexcept;
    void takeInput() noexcept { setInputHandler(this); }
    static void dropInput() noexcept { setInputHandler(nullptr); }
    // Entering a screen that reads the server: the modules' messages and the
    // connection's events come to this form, input goes through the GUI.
    void takeServer(std::initializer_list<uint16_t> modules) noexcept {
        registerModules(modules);
        becomeConnectionHandler();
        dropInput();
    }
    // Its release: the modules off, the connection back to the default handler.
    static void giveBackServer(std::initializer_list<uint16_t> modules) noexcept {
        unregisterModules(modules);
        handConnectionToDefault();
        dropInput();
    }

    bool errorFlag_ = false;
};
