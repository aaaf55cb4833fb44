#define CTRL_SOURCE "..\\Src\\UnLockForm"
#include "login/UnLockForm.h"

#include "core/Log.h"

UnLockForm::UnLockForm() { shellLogRecord("UnLockForm created"); }

UnLockForm::~UnLockForm() { shellLogRecord("UnLockForm released"); }

void UnLockForm::onEnter() {
    CTRL_LOG(kLogTrace, "UnLockForm::onEnter");
    restoreContextHandle();
    becomeConnectionHandler();
    dropInput();
}

void UnLockForm::onLeave() {
    CTRL_LOG(kLogTrace, "UnLockForm::onLeave");
    release();
}

void UnLockForm::release() {
    handConnectionToDefault();
    dropInput();
}
