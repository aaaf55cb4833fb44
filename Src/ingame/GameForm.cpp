#define CTRL_SOURCE "..\\Src\\GameForm"
#include "GameForm.h"

#include "Log.h"

GameForm::GameForm() = default;

GameForm::~GameForm() = default;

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
