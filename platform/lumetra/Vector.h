// Vectors of the render engine.
#pragma once
#include <cmath>

namespace qen {
// Supplies the value arithmetic that the matrices and quaternions build on. Operators return new
// vectors, and equality is exact, without a tolerance.
struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }

    constexpr float dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
    // Order matters, since swapping the operands flips the sign: x cross y gives +z.
    // Matrix4::lookAt depends on this for its axes.
    constexpr Vector3 cross(const Vector3& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    float length() const { return std::sqrt(dot(*this)); }
    // The unit vector in this direction; the zero vector stays zero.
    Vector3 normalised() const {
        const float l = length();
        // The test avoids dividing by zero, and lookAt recognises a degenerate axis by the zero
        // vector returned here.
        return l > 0.0f ? Vector3{x / l, y / l, z / l} : Vector3{};
    }
};

// The default w is 0, so a position needs w set to 1 for a matrix to translate it.
struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr bool operator==(const Vector4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};
}  // namespace qen
