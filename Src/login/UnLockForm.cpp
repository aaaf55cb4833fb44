// Turns the server's messages for the unlock step into script events and form switches. onMessage
// picks a reader by action; the reader parses the body, then either passes text and progress to
// the scripts or fires the leave event and asks the form manager for the next form. Calls from the
// scripts come in through the two free functions at the end, which act only while this form is the
// current one. A body that cannot be read is logged and dropped without an event or a switch.
#define CTRL_SOURCE "..\\Src\\UnLockForm"
#include "UnLockForm.h"

#include <string>

#include "Buffer.h"
#include "EventArgs.h"
#include "FailurePolicy.h"
#include "FormEvents.h"
#include "FormManager.h"
#include "Log.h"
#include "LoginForm.h"
#include "LoginFormSupport.h"
#include "LoginServerProtocol.h"
#include "ScriptApi.h"
#include "client/IClientGlobal.h"
#include "morvek/ClientGlobal.h"

namespace {

using formevents::fireFormEvent;

// A step the flow goes on without: the switch that follows it still happens.
void fireLeave(bool emptyInfo) noexcept {
    CTRL_BEST_EFFORT("OnUnLockFormLeave", [emptyInfo] {
        // The argument type differs by route: InfoEventArgs when the force login ends or actor
        // selection follows, plain EventArgs on the way back to login.
        if (emptyInfo) {
            InfoEventArgs args;
            fireFormEvent("OnUnLockFormLeave", args);
        } else {
            EventArgs args;
            fireFormEvent("OnUnLockFormLeave", args);
        }
    });
}

// What kind holds depends on the caller: the server's result code, the action number of a progress
// message, or 0 after a disconnection.
void refreshProgress(const char* text, int32_t kind, uint16_t progress) {
    RefreshProgressInfoArgs args(text, kind, progress);
    fireFormEvent("OnUnLockFormRefreshProgressInfo", args);
}

}  // namespace

UnLockForm::UnLockForm() : LoginSceneForm("Root/UnLockForm") {
    formevents::addFormEvents(
        {"OnUnLockFormEnter", "OnUnLockFormLeave", "OnUnLockFormRefreshProgressInfo", "OnForceUnLock"});
}

// The destructor releases the scene itself and so does not rely on onLeave having run.
UnLockForm::~UnLockForm() { scene_.release(); }

void UnLockForm::onEnter() {
    CTRL_GUARDED("UnLockForm::onEnter", [this] {
        CTRL_LOG(kLogTrace, "UnLockForm::onEnter");
        // The enter event waits for a loaded scene model.
        if (!enterScene()) return;
        CTRL_BEST_EFFORT("OnUnLockFormEnter", [] {
            InfoEventArgs args;
            fireFormEvent("OnUnLockFormEnter", args);
        });
    });
}

void UnLockForm::onLeave() {
    CTRL_GUARDED("UnLockForm::onLeave", [this] {
        CTRL_LOG(kLogTrace, "UnLockForm::onLeave");
        release();
    });
}

void UnLockForm::onMessage(uint32_t action, const SMsgHead*, const void* body, uint32_t bodyLength) {
    using namespace loginproto;
    CTRL_GUARDED("UnLockForm::onMessage", [&] {
        switch (action) {
            case MSG_LOGINSERVER_MESSAGE:
                onLoginServerMessage(body, bodyLength);
                break;
            case MSG_LOGINSERVER_SWITCH_STATE:
                onSwitchState(body, bodyLength);
                break;
            // The end of a force login only tells the scripts; no form changes here. A switch
            // order that follows fires the leave event again, so a listener can get it twice.
            case MSG_LOGINSERVER_FORCE_LOGIN_END:
                fireLeave(true);
                break;
            case SMsgLoginServer_ForceLogin_Progress:
                onForceLoginProgress(body, bodyLength);
                break;
            default:
                break;
        }
    });
}

void UnLockForm::onLoginServerMessage(const void* body, uint32_t length) {
    loginproto::ServerMessage message;
    if (!loginproto::readServerMessage(body, length, true, message)) {
        loginproto::logShortBody(CTRL_SOURCE, loginproto::LoginStage::Login, loginproto::MSG_LOGINSERVER_MESSAGE);
        return;
    }
    // This message has no progress value, so 0 goes out and the result code travels as the kind.
    refreshProgress(message.text.c_str(), static_cast<int32_t>(message.result), 0);
}

void UnLockForm::onForceLoginProgress(const void* body, uint32_t length) {
    uint16_t progress = 0;
    std::string text;
    if (!loginproto::readForceLoginProgress(body, length, progress, text)) {
        loginproto::logShortBody(CTRL_SOURCE, loginproto::LoginStage::Login,
                                 loginproto::SMsgLoginServer_ForceLogin_Progress);
        return;
    }
    refreshProgress(text.c_str(), loginproto::SMsgLoginServer_ForceLogin_Progress, progress);
}

void UnLockForm::onSwitchState(const void* body, uint32_t length) {
    using namespace loginproto;
    uint32_t state = 0;
    if (!readSwitchState(body, length, state)) {
        logShortBody(CTRL_SOURCE, LoginStage::Login, MSG_LOGINSERVER_SWITCH_STATE);
        return;
    }
    FormManager* manager = gFormManager;
    switch (state) {
        case kStateSelectActor:
            // The scripts hear of the leave before the switch is requested. Without a manager the
            // event still goes out and no form changes.
            fireLeave(true);
            if (manager) manager->switchToSelectActorForm();
            break;
        case kStateLogin:
            fireLeave(false);
            if (manager) manager->switchToLoginForm();
            break;
        // An unknown state leaves the client where it is: no leave event, no switch, only the log
        // line.
        default:
            CTRL_LOG(kLogError, ::qen::wideToNarrow(switchErrorText(SwitchColumn::UnLock)));
            break;
    }
}

// Leaves on the client's own decision, then tells the server. The message is sent even when there
// is no manager, and no member is touched after the switch.
void UnLockForm::backToLogin() {
    fireLeave(false);
    if (FormManager* manager = gFormManager) manager->switchToLoginForm();
    loginui::sendSwitchToLogin();
}

void UnLockForm::OnDisconnected(INetConnection* connection, uint32_t reason) {
    CTRL_GUARDED("UnLockForm::OnDisconnected", [&] {
        // The base class handles the loss first; this override then only shows a text and requests
        // no switch itself.
        FormBase::OnDisconnected(connection, reason);
        refreshProgress(CTRL_W("与服务器断开连接！"), 0, 0);
    });
}

// ---------------------------------------------------------------- script entries

namespace {
// May give null, so both script entries test it before they act.
UnLockForm* currentUnLockForm() { return formevents::currentFormAs<UnLockForm>(); }
}  // namespace

void UnLockFormBacktoLoginForm() {
    CTRL_GUARDED("UnLockFormBacktoLoginForm", [] {
        if (UnLockForm* form = currentUnLockForm()) form->backToLogin();
    });
}

void RequestForceLogin() {
    CTRL_GUARDED("RequestForceLogin", [] {
        // The form is only tested, not used: the request goes out only while the unlock step is
        // the current form.
        if (!currentUnLockForm()) return;
        // Header (source 5, login server 3, module 12, action 47) and one body byte without a field.
        Buffer<256> out;
        if (loginproto::buildForceLogin(out)) out.send();
    });
}
