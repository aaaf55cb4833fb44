// Rectangles, sizes, points and unified dimensions of the GUI library.
#pragma once

namespace qengui {
struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

struct Size {
    float width = 0.0f;
    float height = 0.0f;
};

// left, top inclusive; right, bottom exclusive; in pixels.
struct Rect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    constexpr Rect() = default;
    constexpr Rect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    constexpr float getWidth() const { return right - left; }
    constexpr float getHeight() const { return bottom - top; }
    constexpr Size getSize() const { return {right - left, bottom - top}; }
    constexpr bool isPointInRect(const Point& p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    constexpr bool operator==(const Rect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// A length relative to the parent (scale) plus pixels (offset).
struct UDim {
    float scale = 0.0f;
    float offset = 0.0f;

    constexpr UDim() = default;
    constexpr UDim(float s, float o) : scale(s), offset(o) {}
    constexpr float asAbsolute(float base) const { return base * scale + offset; }
    constexpr bool operator==(const UDim& o) const { return scale == o.scale && offset == o.offset; }
};

struct UVector2 {
    UDim x;
    UDim y;

    constexpr UVector2() = default;
    constexpr UVector2(const UDim& x_, const UDim& y_) : x(x_), y(y_) {}
    constexpr bool operator==(const UVector2& o) const { return x == o.x && y == o.y; }
};
}  // namespace qengui
