// Skill functions of the script API.
#pragma once
#include <cstdint>
#include "Export.h"

// The skill key: passed by value as one 32-bit word, id in the low half.
struct SkillId {
    uint16_t id = 0;     // 0: no skill
    uint16_t subId = 0;  // the level; 0: still to be looked up
    SkillId() noexcept = default;
    SkillId(uint16_t skill, uint16_t level) noexcept : id(skill), subId(level) {}
};
static_assert(sizeof(SkillId) == 4, "SkillId is one 32-bit word");

// Uses the skill on the target (placeholder: no effect yet).
CTRL_API void UseSkillBySkilID(SkillId skill, int64_t target, int32_t flags);
