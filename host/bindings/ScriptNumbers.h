// How the script layer turns a script's number into a parameter or field of
// the library: a Lua number is a double, and a cast of a double outside the
// target type's range (or of NaN) is undefined. The generated bindings call
// this instead of the generator's plain cast (host/bindings/strip_stamp.cmake
// rewrites them): NaN gives 0, a value beyond the range gives the nearest end,
// anything else is the cast.
#pragma once
#include <cmath>
#include <limits>
#include <type_traits>

template <class T>
inline T ctrl_script_number(double value) noexcept {
    using Limits = std::numeric_limits<T>;
    if constexpr (std::is_integral_v<T>) {
        if (std::isnan(value)) return T(0);
        if (value <= static_cast<double>(Limits::min())) return Limits::min();
        // The largest value of a 64-bit type rounds up as a double: compare
        // with 2^digits, which is exact.
        if (value >= std::ldexp(1.0, Limits::digits)) return Limits::max();
        return static_cast<T>(value);
    } else {
        if (std::isnan(value)) return static_cast<T>(value);
        if (value < -static_cast<double>(Limits::max())) return -Limits::max();
        if (value > static_cast<double>(Limits::max())) return Limits::max();
        return static_cast<T>(value);
    }
}
