#define CTRL_SOURCE "..\\Src\\CreateActorForm"
#include "login/CreateActorForm.h"

#include "core/Log.h"

CreateActorForm::CreateActorForm() { shellLogRecord("CreateActorForm created"); }

CreateActorForm::~CreateActorForm() { shellLogRecord("CreateActorForm released"); }

void CreateActorForm::onEnter() {
    restoreContextHandle();
    becomeConnectionHandler();
    takeInput();
}

void CreateActorForm::onLeave() {
    release();
}

void CreateActorForm::release() {
    handConnectionToDefault();
    dropInput();
}
