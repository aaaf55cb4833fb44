// Included first by every binding the generator writes (tolua_hooks.lua): a
// script's number reaches a parameter or a field of an integer type as a
// defined value, never through a bare cast of the double (undefined for NaN,
// the infinities and numbers outside the type). It is truncated toward zero
// and taken modulo the type's width, as a 32-bit host's conversion through a
// 64-bit integer gives (so -1 reaches an unsigned parameter as all ones);
// NaN and numbers beyond the 64-bit range read 0.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "morvek/Lua.h"

namespace standin {
class ScriptNumber {
public:
    explicit ScriptNumber(lua_Number value) noexcept : value_(value) {}

    // The generated code casts the number to the parameter's type.
    template <class T>
    operator T() const noexcept {
        if constexpr (std::is_floating_point_v<T>) {
            // Beyond the type's range the nearest end (a bare cast would be undefined).
            constexpr double kMax = static_cast<double>(std::numeric_limits<T>::max());
            if (value_ > kMax) return std::numeric_limits<T>::max();
            if (value_ < -kMax) return -std::numeric_limits<T>::max();
            return static_cast<T>(value_);
        } else if constexpr (std::is_same_v<T, bool>) {
            return value_ != 0;
        } else if constexpr (std::is_enum_v<T>) {
            return static_cast<T>(static_cast<std::underlying_type_t<T>>(*this));
        } else {
            static_assert(std::is_integral_v<T>, "a script number converts to numbers and enums only");
            return static_cast<T>(static_cast<uint64_t>(wide()));
        }
    }

private:
    int64_t wide() const noexcept {
        // 2^63: the first double beyond the 64-bit range.
        constexpr double kLimit = 9223372036854775808.0;
        if (!(value_ >= -kLimit && value_ < kLimit)) return 0;  // NaN too
        return static_cast<int64_t>(value_);
    }

    lua_Number value_;
};

inline ScriptNumber toScriptNumber(lua_State* L, int narg, lua_Number def) {
    return ScriptNumber(tolua_tonumber(L, narg, def));
}
}  // namespace standin

// The generated code reads every number through this (after tolua++.h, whose
// own declaration stays as it is).
#define tolua_tonumber(L, narg, def) ::standin::toScriptNumber(L, narg, def)
