// Colours of the render engine: four floats, 0 to 1.
#pragma once

namespace qen {
// Components are stored as given, with no clamping. A default Color4 is fully transparent black,
// while three components alone give alpha 1, so Color4{} and Black compare unequal.
struct Color4 {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr Color4() = default;
    constexpr Color4(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color4& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }

    static const Color4 White;
    static const Color4 Black;
};

inline const Color4 Color4::White{1.0f, 1.0f, 1.0f, 1.0f};
inline const Color4 Color4::Black{0.0f, 0.0f, 0.0f, 1.0f};
}  // namespace qen
