// Colours of the GUI library: four floats, 0 to 1.
#pragma once

namespace qengui {
struct Colour {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;

    constexpr Colour() = default;
    constexpr Colour(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr float getAlpha() const { return a; }
    constexpr void setAlpha(float alpha) { a = alpha; }
    constexpr bool operator==(const Colour& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
}  // namespace qengui
