// Angle helpers of the render engine. The engine's rotation functions take
// degrees; these convert where radians are needed.
#pragma once

namespace qen {
inline constexpr float kPi = 3.14159265358979323846f;

inline constexpr float degreesToRadians(float degrees) { return degrees * (kPi / 180.0f); }
inline constexpr float radiansToDegrees(float radians) { return radians * (180.0f / kPi); }
}  // namespace qen
