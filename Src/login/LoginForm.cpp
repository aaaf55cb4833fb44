#define CTRL_SOURCE "..\\Src\\LoginForm"
#include "login/LoginForm.h"

#include "core/Log.h"

LoginForm::LoginForm() { shellLogRecord("LoginForm created"); }

LoginForm::~LoginForm() { shellLogRecord("LoginForm released"); }

void LoginForm::onEnter() {
    CTRL_LOG(kLogTrace, "LoginForm::onEnter");
    restoreContextHandle();
    becomeConnectionHandler();
    dropInput();
}

void LoginForm::onLeave() {
    CTRL_LOG(kLogTrace, "LoginForm::onLeave");
    release();
}

void LoginForm::release() {
    handConnectionToDefault();
    dropInput();
}
