// What the exported script functions share: the host's services fetched at
// each call, and texts of host records handed out as a cstr result.
#pragma once
#include <cstddef>
#include <cstring>
#include "HostServices.h"

namespace scriptapi {

// A text field of a host record as a cstr result: the field itself when it
// ends within its bounds (it then lives as long as the record), else a copy
// cut at the field's end in room that the next such call overwrites.
template <size_t N>
const char* recordText(const char (&field)[N]) noexcept {
    if (std::memchr(field, 0, N)) return field;
    static char room[N + 1];
    std::memcpy(room, field, N);
    room[N] = '\0';
    return room;
}

}  // namespace scriptapi
