// Answers display names by number from two tables of strings that live in one function-local
// static. Each lookup fills its own table on its first call, guarded by its own ready flag, then
// hands out a pointer into the stored string. forgetEnumTexts empties both tables and lowers both
// flags, so a later lookup converts again, but pointers handed out earlier must not be used after
// it.
#define CTRL_SOURCE "..\\Src\\EnumText"
#include "EnumText.h"

#include <string>

#include "Log.h"

namespace {
constexpr int kProfessions = 4;
constexpr int kNations = 4;

// The converted texts. The conversion's own buffer is overwritten by its next
// call, so each text is copied out of it.
struct EnumTexts {
    bool professionsReady = false;
    bool nationsReady = false;
    std::string professions[kProfessions];
    std::string nations[kNations];
};

EnumTexts& texts() {
    static EnumTexts instance;
    return instance;
}

}  // namespace

void forgetEnumTexts() noexcept {
    EnumTexts& t = texts();
    t.professionsReady = false;
    t.nationsReady = false;
    // Swapping with a temporary gives the heap memory back at once; clear() could keep the
    // capacity.
    for (std::string& s : t.professions) std::string().swap(s);
    for (std::string& s : t.nations) std::string().swap(s);
}

namespace {
// A null conversion is kept as the empty text, since a std::string must not be assigned from a
// null pointer.
void keep(std::string& slot, const char* converted) { slot = converted ? converted : ""; }
}  // namespace

const char* getProfessionName(int profession) {
    EnumTexts& t = texts();
    if (!t.professionsReady) {
        keep(t.professions[0], CTRL_W("武圣"));
        keep(t.professions[1], CTRL_W("天师"));
        keep(t.professions[2], CTRL_W("幽冥"));
        keep(t.professions[3], CTRL_W("剑仙"));
        // Raised last: if a copy above throws, the flag stays down and the next call fills the
        // table anew.
        t.professionsReady = true;
    }
    if (profession < 0 || profession >= kProfessions) return "";
    return t.professions[profession].c_str();
}

const char* getNationName(int nation) {
    EnumTexts& t = texts();
    if (!t.nationsReady) {
        keep(t.nations[0], CTRL_W("未知"));
        keep(t.nations[1], CTRL_W("幽州"));
        keep(t.nations[2], CTRL_W("雷州"));
        keep(t.nations[3], CTRL_W("云州"));
        t.nationsReady = true;
    }
    if (nation < 0 || nation >= kNations) return t.nations[0].c_str();
    return t.nations[nation].c_str();
}
