#define CTRL_SOURCE "..\\Src\\GameForm"
#include "GameForm.h"

#include "Log.h"

GameForm::GameForm() { shellLogRecord("GameForm created"); }

GameForm::~GameForm() { shellLogRecord("GameForm released"); }

void GameForm::onEnter() {
    CTRL_LOG(kLogTrace, "GameForm::onEnter");
    restoreContextHandle();
    becomeConnectionHandler();
    takeInput();
}

void GameForm::onLeave() {
    CTRL_LOG(kLogTrace, "GameForm::onLeave");
    release();
}

void GameForm::release() {
    handConnectionToDefault();
    dropInput();
}
