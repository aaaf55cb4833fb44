// The system's error texts as the library's Windows calls hand them out (the
// DLL's own WindowsCalls.cpp, compiled in): whole when they fit, cut to the
// room when they do not, never in the middle of a character. Exit code 0 when
// every check holds; each failed check prints its line.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "win32/SystemError.h"

namespace {
int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAIL: %s\n", what);
        ++failures;
    }
}

bool startsCharacter(unsigned char c) { return (c & 0xC0) != 0x80; }
}  // namespace

int main() {
    // ERROR_FILE_NOT_FOUND: a text of the system's in any language.
    constexpr uint32_t kCode = 2;
    char whole[1024];
    check(win32::systemErrorText(kCode, whole, sizeof whole), "the whole text is given");
    const std::size_t length = std::strlen(whole);
    check(length > 8, "the text is longer than the small rooms below");
    for (uint32_t capacity : {2u, 5u, 8u}) {
        char cut[16];
        std::memset(cut, 'z', sizeof cut);
        const bool given = win32::systemErrorText(kCode, cut, capacity);
        const std::size_t kept = std::strlen(cut);
        check(given || kept == 0, "a cut text is given unless no character fits");
        check(kept < capacity, "the cut text and its NUL fit the room");
        check(kept + 4 >= capacity, "the cut keeps all but at most a character's bytes");
        check(std::memcmp(cut, whole, kept) == 0, "the cut text is the start of the whole one");
        check(startsCharacter(static_cast<unsigned char>(whole[kept])), "the cut falls before a character");
    }
    char none[1];
    check(!win32::systemErrorText(0xFFFFFFF0u, none, sizeof none) && none[0] == '\0',
          "a code without a text gives an empty room");
    return failures == 0 ? 0 : 1;
}
