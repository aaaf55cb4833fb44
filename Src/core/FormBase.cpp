// Gives the forms their shared behaviour as connection, message and input handlers. Connection
// events start or stop the gateway client, and received bytes go on to the client's message
// dispatcher. One file-wide pointer remembers which handler was last set on the connection, so a
// dying form can tell whether it must detach itself.
#define CTRL_SOURCE "..\\Src\\FormBase"
#include "core/FormBase.h"

#include "client/IClientGlobal.h"
#include "core/DefaultConnectionHandler.h"
#include "core/FormManager.h"
#include "core/Log.h"
#include "login/GatewayClient.h"
#include "morvek/Application.h"
#include "morvek/ClientGlobal.h"

// The connection lines carry the form manager's source path.
#define CTRL_FORM_SOURCE "..\\Src\\FormManager"

namespace {
// Mirrors the last handler passed to setConnectionHandler; it is not owned.
qen::IConnectionEventHandler* gConnectionHolder = nullptr;

void stopGateway() noexcept {
    if (GatewayClient* gateway = GatewayClient::getInstancePtrCreate()) gateway->stop();
}
}  // namespace

// Detaches from the connection and the input manager only where this form is still the one
// registered, so a successor's registration survives.
FormBase::~FormBase() {
    // Registrations that still point at this object go with it.
    if (gConnectionHolder == static_cast<qen::IConnectionEventHandler*>(this)) setConnectionHandler(nullptr);
    if (IClientGlobal* global = qen::getClientGlobal()) {
        if (IInputManager* input = global->getInputManager()) {
            // The cast gives the address of the base part, which is what a registered handler
            // pointer holds.
            if (input->getInputHandler() == static_cast<InputMessageHandler*>(this)) input->setInputHandler(nullptr);
        }
    }
}

int32_t FormBase::onSceneMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t length) {
    return 1;
}

void FormBase::onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) {}

void FormBase::OnAccept(INetConnection* connection, uint32_t value) {}

void FormBase::OnConnected(INetConnection* connection) {
    if (GatewayClient* gateway = GatewayClient::getInstancePtrCreate()) gateway->start();
}

void FormBase::OnDisconnected(INetConnection* connection, uint32_t reason) {
    CTRL_LOG_AT(kLogInfo, CTRL_FORM_SOURCE,
                "LoginForm::IConnectionEventHandler::OnDisconnected, reason: " << static_cast<unsigned long>(reason));
    stopGateway();
}

// Bytes pass through unparsed; with no client or dispatcher they are dropped.
void FormBase::OnRecv(INetConnection* connection, const void* bytes, uint32_t length) {
    IClientGlobal* global = qen::getClientGlobal();
    if (!global) return;
    if (IMessageDispatcher* dispatcher = global->getMessageDispatcher()) dispatcher->dispatch(bytes, length);
}

void FormBase::OnError(INetConnection* connection, uint32_t errorCode) {
    CTRL_LOG_AT(kLogInfo, CTRL_FORM_SOURCE,
                "LoginForm::IConnectionEventHandler::OnError, error code: " << static_cast<unsigned long>(errorCode));
    // Every error code takes this same path: set the flag, start the updater, stop the gateway.
    errorFlag_ = true;
    qen::runProgram("client_update.exe", "");
    stopGateway();
}

qen::IConnectionEventHandler* FormBase::connectionHolder() noexcept { return gConnectionHolder; }

void FormBase::setConnectionHandler(qen::IConnectionEventHandler* handler) noexcept {
    // Recorded before the client is looked up, so the holder changes even when there is no
    // connection to tell.
    gConnectionHolder = handler;
    IClientGlobal* global = qen::getClientGlobal();
    if (!global) return;
    if (INetConnection* connection = global->getNetConnection()) connection->setEventHandler(handler);
}

// Clears the record only; unlike setConnectionHandler(nullptr), it leaves the connection's own
// handler alone.
void FormBase::forgetConnectionHolder() noexcept { gConnectionHolder = nullptr; }

void FormBase::restoreContextHandle() noexcept {
    // Zero means that no FormManager has captured a handle yet.
    if (gAppContextHandle == 0) return;
    if (qen::Application* app = qen::getApplication()) app->setContextHandle(gAppContextHandle);
}

// The dispatcher is given a raw this and the destructor does not take it back, so pair each call
// with unregisterModules before the form dies.
void FormBase::registerModules(std::initializer_list<uint16_t> modules) noexcept {
    IClientGlobal* global = qen::getClientGlobal();
    IMessageDispatcher* dispatcher = global ? global->getMessageDispatcher() : nullptr;
    if (!dispatcher) return;
    for (uint16_t module : modules) dispatcher->registerHandler(module, this);
}

void FormBase::unregisterModules(std::initializer_list<uint16_t> modules) noexcept {
    IClientGlobal* global = qen::getClientGlobal();
    IMessageDispatcher* dispatcher = global ? global->getMessageDispatcher() : nullptr;
    if (!dispatcher) return;
    // Removal goes by module number alone, whoever registered it; a leaving form must therefore do
    // this before its successor registers the same module.
    for (uint16_t module : modules) dispatcher->unregisterHandler(module);
}

void FormBase::handConnectionToDefault() noexcept {
    // Without a default handler the connection is given null.
    DefaultConnectionHandler* fallback = DefaultConnectionHandler::getInstancePtr();
    setConnectionHandler(fallback ? static_cast<qen::IConnectionEventHandler*>(fallback) : nullptr);
}

void FormBase::setInputHandler(InputMessageHandler* handler) noexcept {
    IClientGlobal* global = qen::getClientGlobal();
    if (!global) return;
    if (IInputManager* input = global->getInputManager()) input->setInputHandler(handler);
}
