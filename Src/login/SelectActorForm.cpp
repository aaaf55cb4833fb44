#define CTRL_SOURCE "..\\Src\\SelectActorForm"
#include "login/SelectActorForm.h"

#include "core/Log.h"

SelectActorForm::SelectActorForm() { shellLogRecord("SelectActorForm created"); }

SelectActorForm::~SelectActorForm() { shellLogRecord("SelectActorForm released"); }

void SelectActorForm::onEnter() {
    CTRL_LOG(kLogTrace, "SelectActorForm::onEnter");
    restoreContextHandle();
    becomeConnectionHandler();
    dropInput();
}

void SelectActorForm::onLeave() {
    CTRL_LOG(kLogTrace, "SelectActorForm::onLeave");
    release();
}

void SelectActorForm::release() {
    handConnectionToDefault();
    dropInput();
}
