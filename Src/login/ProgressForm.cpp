#define CTRL_SOURCE "..\\Src\\ProgressForm"
#include "login/ProgressForm.h"

#include "core/Log.h"

ProgressForm::ProgressForm() { shellLogRecord("ProgressForm created"); }

ProgressForm::~ProgressForm() { shellLogRecord("ProgressForm released"); }

void ProgressForm::onEnter() {
    CTRL_LOG(kLogTrace, "ProgressForm::onEnter");
    becomeConnectionHandler();
    dropInput();
}

void ProgressForm::onLeave() {
    CTRL_LOG(kLogTrace, "ProgressForm::onLeave");
    release();
}

void ProgressForm::release() {
    handConnectionToDefault();
    dropInput();
}
