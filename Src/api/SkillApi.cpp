// Holds the script call for using a skill, which does nothing.
#define CTRL_SOURCE "..\\Src\\SkillApi"
#include "SkillApi.h"

void UseSkillBySkilID(SkillId skill, int64_t target, int32_t flags) {}
