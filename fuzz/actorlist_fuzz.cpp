// The actor-list parse on any body: the count stays within the records the body
// carries whole and the table holds, the selected index within the count, and
// every view built is released.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Actor.h"
#include "host/morvek/StandIn.h"
#include "host/sim/StandInHost.h"
#include "host/sim/StandInViews.h"

namespace {
void setTables() {
    for (uint32_t id = 1; id <= 4; ++id) {
        SEquipRule rule{};
        rule.scale = static_cast<int32_t>(50 * id);
        rule.alpha = id == 2 ? 0 : 200;
        for (int g = 0; g < 4; ++g) rule.groups[g] = {g * 5 - 1, {{g + 1, 0}, {0, g + 2}}};
        standin::views().setEquipRule(id, rule);
        SAppearanceRule variants{};
        for (uint32_t w = 0; w < kAppearanceRuleWords; ++w) variants.words[w] = static_cast<int32_t>(w % 3);
        standin::views().setAppearanceRule(id, 0, variants);
        standin::views().setAppearanceRule(id, 1, variants);
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    standin::setTraceLevel(0);
    // The stand-in host's visual manager and scheme centre answer from
    // standin::views(); it lives for the whole run.
    static standin::StandInHost* host = new standin::StandInHost("/nonexistent-client-root");
    (void)host;
    setTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint32_t initial = data[0] % 5;
    const uint8_t* body = data + 1;
    const uint32_t length = static_cast<uint32_t>(size - 1);
    {
        Actor actor(body, length, initial);
        const uint32_t whole = length >= 2 ? (length - 2) / Actor::kRecordSize : 0;
        const uint32_t count = actor.getActorNum();
        if (count > Actor::kMaxActors || count > whole) std::abort();
        if (count > 0 ? actor.getSelected() >= count : actor.getSelected() != 0) std::abort();
        for (uint32_t i = 0; i < 4; ++i) {
            if (actor.getActorName(i).size() > Actor::kNameSize) std::abort();
            if (i >= count && actor.getView(i) != nullptr) std::abort();
        }
        if (standin::views().liveViews() > std::min<uint32_t>(count, 2)) std::abort();
        // A second list on the same object, from the other half of the input.
        actor.reset(body + length / 2, length - length / 2);
        if (actor.getActorNum() > Actor::kMaxActors) std::abort();
        actor.select(data[0]);
        if (actor.getActorNum() > 0 && actor.getSelected() >= actor.getActorNum()) std::abort();
    }
    if (standin::views().liveViews() != 0) std::abort();
    standin::views().clearViews();
    return 0;
}
