// The render system the host hands to render calls.
#pragma once
#include <cstdint>
#include "lumetra/Matrix.h"
#include "lumetra/Vector.h"

namespace qen {
class IRenderSystem {
public:
    virtual void getWindowSize(uint32_t* width, uint32_t* height) = 0;

    // What the render engine's scenes use.
    // The viewport in window pixels.
    virtual void getViewport(int32_t* x, int32_t* y, int32_t* width, int32_t* height) = 0;
    virtual void setViewport(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual Matrix4 getProjectionMatrix() = 0;
    virtual void setProjectionMatrix(const Matrix4& matrix) = 0;
    virtual Matrix4 getViewMatrix() = 0;
    virtual void setViewMatrix(const Matrix4& matrix) = 0;
    virtual Matrix4 getWorldMatrix() = 0;
    virtual void setWorldMatrix(const Matrix4& matrix) = 0;
    // Brackets the drawing of 3D models over the 2D scene.
    virtual void beginModelPass() = 0;
    virtual void endModelPass() = 0;
    // The world point under a window point (x, y in pixels, z the depth 0 .. 1)
    // with the current viewport and matrices.
    virtual Vector3 unproject(const Vector3& windowPoint) = 0;

protected:
    ~IRenderSystem() = default;
};
}  // namespace qen
