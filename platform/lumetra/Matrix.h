// 4x4 matrices of the render engine. Column vectors: p' = M * p, m[row][col],
// the translation in the last column. Angles in degrees. Projections map depth
// to 0 (near) .. 1 (far).
#pragma once
#include <cmath>
#include "lumetra/Angle.h"
#include "lumetra/Quaternion.h"
#include "lumetra/Vector.h"

namespace qen {
// Builds transforms as plain values and combines them. Each factory starts from the identity and
// overwrites only the entries it needs, so an early return hands back the identity. Products apply
// right to left: translation * rotation * scaling scales a point first and moves it last. A
// projection goes left of the view from lookAt, which puts what the viewer sees at negative z, the
// side both projections expect. The inverse takes points back through such a chain.
struct Matrix4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    constexpr Matrix4() = default;

    static constexpr Matrix4 identity() { return Matrix4{}; }

    static constexpr Matrix4 scaling(float sx, float sy, float sz) {
        Matrix4 r;
        r.m[0][0] = sx;
        r.m[1][1] = sy;
        r.m[2][2] = sz;
        return r;
    }
    static constexpr Matrix4 scaling(const Vector3& s) { return scaling(s.x, s.y, s.z); }

    static constexpr Matrix4 translation(const Vector3& t) {
        Matrix4 r;
        r.m[0][3] = t.x;
        r.m[1][3] = t.y;
        r.m[2][3] = t.z;
        return r;
    }

    // Positive angles turn y towards z: 90 degrees takes (0, 1, 0) to (0, 0, 1).
    static Matrix4 rotationX(float degrees) {
        const float c = std::cos(degreesToRadians(degrees)), s = std::sin(degreesToRadians(degrees));
        Matrix4 r;
        r.m[1][1] = c;
        r.m[1][2] = -s;
        r.m[2][1] = s;
        r.m[2][2] = c;
        return r;
    }
    // The minus sign sits below the diagonal here, unlike in the X and Z rotations, because a
    // positive angle turns z towards x: 90 degrees takes (0, 0, 1) to (1, 0, 0).
    static Matrix4 rotationY(float degrees) {
        const float c = std::cos(degreesToRadians(degrees)), s = std::sin(degreesToRadians(degrees));
        Matrix4 r;
        r.m[0][0] = c;
        r.m[0][2] = s;
        r.m[2][0] = -s;
        r.m[2][2] = c;
        return r;
    }
    static Matrix4 rotationZ(float degrees) {
        const float c = std::cos(degreesToRadians(degrees)), s = std::sin(degreesToRadians(degrees));
        Matrix4 r;
        r.m[0][0] = c;
        r.m[0][1] = -s;
        r.m[1][0] = s;
        r.m[1][1] = c;
        return r;
    }

    // Expects a unit quaternion and does not normalise it; other lengths distort the result. With
    // w = z = 0.7071 the upper left becomes 0, -1 / 1, 0, the same as rotationZ(90).
    static constexpr Matrix4 rotation(const Quaternion& q) {
        Matrix4 r;
        r.m[0][0] = 1 - 2 * (q.y * q.y + q.z * q.z);
        r.m[0][1] = 2 * (q.x * q.y - q.z * q.w);
        r.m[0][2] = 2 * (q.x * q.z + q.y * q.w);
        r.m[1][0] = 2 * (q.x * q.y + q.z * q.w);
        r.m[1][1] = 1 - 2 * (q.x * q.x + q.z * q.z);
        r.m[1][2] = 2 * (q.y * q.z - q.x * q.w);
        r.m[2][0] = 2 * (q.x * q.z - q.y * q.w);
        r.m[2][1] = 2 * (q.y * q.z + q.x * q.w);
        r.m[2][2] = 1 - 2 * (q.x * q.x + q.y * q.y);
        return r;
    }

    // x from left to right and y from bottom to top map to -1 .. 1, depth
    // from nearZ to farZ to 0 .. 1.
    static constexpr Matrix4 orthogonalProjection(float left, float right, float top, float bottom, float nearZ,
                                                  float farZ) {
        Matrix4 r;
        // An empty range would divide by zero below, so the identity is returned.
        if (right == left || top == bottom || farZ == nearZ) return r;
        // Scale and offset put the edges at -1 and 1. With left 0 and right 800, x 400 gives 400 *
        // 0.0025 - 1 = 0. A top smaller than bottom makes the y scale negative, which suits pixel
        // rows counted downwards.
        r.m[0][0] = 2.0f / (right - left);
        r.m[0][3] = -(right + left) / (right - left);
        r.m[1][1] = 2.0f / (top - bottom);
        r.m[1][3] = -(top + bottom) / (top - bottom);
        // Right-handed: the viewer looks down -z, depth = -z.
        r.m[2][2] = -1.0f / (farZ - nearZ);
        r.m[2][3] = -nearZ / (farZ - nearZ);
        return r;
    }

    // Right-handed perspective, vertical field of view in degrees.
    static Matrix4 perspectiveProjection(float fovYDegrees, float aspect, float nearZ, float farZ) {
        Matrix4 r;
        if (aspect == 0.0f || farZ == nearZ) return r;
        // The scale that brings the upper edge of the view to 1 after the division by w; a 90
        // degree field gives f = 1.
        const float f = 1.0f / std::tan(degreesToRadians(fovYDegrees) * 0.5f);
        r.m[0][0] = f / aspect;
        r.m[1][1] = f;
        // Together with w = -z these two entries give depth 0 at z = -nearZ and 1 at z = -farZ.
        // Depth is not linear: with 1 and 10000, a point only 2 units away already lands near 0.5.
        r.m[2][2] = farZ / (nearZ - farZ);
        r.m[2][3] = nearZ * farZ / (nearZ - farZ);
        r.m[3][2] = -1.0f;
        // Clears the identity's 1, so that w is exactly -z and not 1 - z.
        r.m[3][3] = 0.0f;
        return r;
    }

    // Right-handed view from eye towards target, y up.
    static Matrix4 lookAt(const Vector3& eye, const Vector3& target, const Vector3& up = Vector3{0, 1, 0}) {
        // Points from the target back to the eye, which leaves the target on the negative z axis
        // of the view.
        const Vector3 zAxis = (eye - target).normalised();
        Vector3 xAxis = up.cross(zAxis).normalised();
        // The cross product is zero when the view runs exactly along up, as when looking straight
        // down; world x then serves as the right-hand direction.
        if (xAxis == Vector3{}) xAxis = Vector3{1, 0, 0};
        const Vector3 yAxis = zAxis.cross(xAxis);
        Matrix4 r;
        const Vector3 axes[3] = {xAxis, yAxis, zAxis};
        for (int i = 0; i < 3; ++i) {
            r.m[i][0] = axes[i].x;
            r.m[i][1] = axes[i].y;
            r.m[i][2] = axes[i].z;
            // Moves the eye to the origin: from (0, 0, 5) towards (0, 0, 0) the z offset is -5, so
            // the target ends at z = -5.
            r.m[i][3] = -axes[i].dot(eye);
        }
        return r;
    }

    constexpr Matrix4 operator*(const Matrix4& o) const {
        Matrix4 r;
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k) sum += m[i][k] * o.m[k][j];
                r.m[i][j] = sum;
            }
        }
        return r;
    }

    // Leaves w undivided. A vector with w 0 is treated as a direction and ignores the translation
    // column.
    constexpr Vector4 operator*(const Vector4& v) const {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z + m[0][3] * v.w,
                m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z + m[1][3] * v.w,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z + m[2][3] * v.w,
                m[3][0] * v.x + m[3][1] * v.y + m[3][2] * v.z + m[3][3] * v.w};
    }

    // The point transformed, divided by w (w 0 leaves it undivided).
    constexpr Vector3 operator*(const Vector3& p) const {
        // The w of 1 makes the translation apply, so this suits positions and not directions.
        const Vector4 r = *this * Vector4{p.x, p.y, p.z, 1.0f};
        if (r.w == 0.0f || r.w == 1.0f) return {r.x, r.y, r.z};
        return {r.x / r.w, r.y / r.w, r.z / r.w};
    }

    constexpr Vector3 getTranslation() const { return {m[0][3], m[1][3], m[2][3]}; }

    // Exact comparison; equal transforms computed in different ways can differ by rounding.
    constexpr bool operator==(const Matrix4& o) const {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (m[i][j] != o.m[i][j]) return false;
        return true;
    }

    // The inverse; false (and the identity) when the matrix is singular.
    bool inverse(Matrix4& out) const;
};

inline bool Matrix4::inverse(Matrix4& out) const {
    // Views the matrix as 16 floats row by row, a[row * 4 + column].
    const float* a = &m[0][0];
    float inv[16];
    // Each inv entry is a signed 3x3 determinant, already stored transposed, so only the division
    // by the determinant remains. Collecting them in a local array lets out be this same matrix.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
              a[8] * a[2] * a[5];
    // Expands along the first row, reusing the first column of inv. For scaling(2, 2, 2) inv[0] is
    // 4 and det is 8, giving 0.5.
    const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // Only an exact zero or a non-finite value is rejected. Tiny scales can underflow to zero:
    // 1e-16 on all three axes counts as singular.
    if (det == 0.0f || !std::isfinite(det)) {
        out = Matrix4{};
        return false;
    }
    const float invDet = 1.0f / det;
    for (int i = 0; i < 16; ++i) (&out.m[0][0])[i] = inv[i] * invDet;
    return true;
}
}  // namespace qen
