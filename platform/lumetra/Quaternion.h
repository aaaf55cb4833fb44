// Quaternions of the render engine (unit rotations). Angles in degrees.
#pragma once
#include <cmath>
#include "lumetra/Angle.h"
#include "lumetra/Vector.h"

namespace qen {
struct Quaternion {
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float w_, float x_, float y_, float z_) : w(w_), x(x_), y(y_), z(z_) {}

    // The rotation by `degrees` about `axis` (normalised here).
    static Quaternion FromAngleAxis(float degrees, const Vector3& axis) {
        const Vector3 a = axis.normalised();
        const float half = degreesToRadians(degrees) * 0.5f;
        const float s = std::sin(half);
        return {std::cos(half), a.x * s, a.y * s, a.z * s};
    }

    // This rotation after `o` (o applied first).
    constexpr Quaternion operator*(const Quaternion& o) const {
        return {w * o.w - x * o.x - y * o.y - z * o.z, w * o.x + x * o.w + y * o.z - z * o.y,
                w * o.y - x * o.z + y * o.w + z * o.x, w * o.z + x * o.y - y * o.x + z * o.w};
    }
    constexpr bool operator==(const Quaternion& o) const { return w == o.w && x == o.x && y == o.y && z == o.z; }

    Vector3 rotate(const Vector3& v) const {
        const Vector3 q{x, y, z};
        const Vector3 t = q.cross(v) * 2.0f;
        return v + t * w + q.cross(t);
    }

    static const Quaternion Identity;
};

inline const Quaternion Quaternion::Identity{1.0f, 0.0f, 0.0f, 0.0f};
}  // namespace qen
