#define CTRL_SOURCE "..\\Src\\MatrixCardForm"
#include "login/MatrixCardForm.h"

#include "core/Log.h"

MatrixCardForm::MatrixCardForm() { shellLogRecord("MatrixCardForm created"); }

MatrixCardForm::~MatrixCardForm() { shellLogRecord("MatrixCardForm released"); }

void MatrixCardForm::onEnter() {
    restoreContextHandle();
    becomeConnectionHandler();
    dropInput();
}

void MatrixCardForm::onLeave() {
    release();
}

void MatrixCardForm::release() {
    handConnectionToDefault();
    dropInput();
}
