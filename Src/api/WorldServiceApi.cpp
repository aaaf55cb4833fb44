#define CTRL_SOURCE "..\\Src\\WorldServiceApi"
#include "FailurePolicy.h"
#include "FormEvents.h"
#include "GameForm.h"
#include "ScriptApi.h"

namespace {
// The game form while it is current, else null (the entries then do nothing).
GameForm* currentGameForm() noexcept { return formevents::currentFormAs<GameForm>(); }
}  // namespace

void RemoveAntiAddict(const std::string& name, const std::string& idNumber) {
    CTRL_GUARDED("RemoveAntiAddict", [&] {
        if (GameForm* game = currentGameForm()) game->removeAntiAddict(name, idNumber);
    });
}

void DoNPCActiveCard(const std::string& code) {
    CTRL_GUARDED("DoNPCActiveCard", [&] {
        if (GameForm* game = currentGameForm()) game->doNPCActiveCard(code);
    });
}
