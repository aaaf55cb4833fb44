// The render system the host hands to render calls.
#pragma once
#include <cstdint>
#include "lumetra/Matrix.h"
#include "lumetra/Vector.h"

namespace qen {
class IRenderSystem {
public:
    virtual void getWindowSize(uint32_t* width, uint32_t* height) = 0;

    // What the render engine's scenes use. The bodies here do nothing (a host
    // that draws nothing need not provide them); getters answer the identity,
    // a viewport of the whole window and the point unchanged.
    // The viewport in window pixels.
    virtual void getViewport(int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
        uint32_t w = 0, h = 0;
        getWindowSize(&w, &h);
        if (x) *x = 0;
        if (y) *y = 0;
        if (width) *width = static_cast<int32_t>(w);
        if (height) *height = static_cast<int32_t>(h);
    }
    virtual void setViewport(int32_t x, int32_t y, int32_t width, int32_t height) {}
    virtual Matrix4 getProjectionMatrix() { return Matrix4::identity(); }
    virtual void setProjectionMatrix(const Matrix4& matrix) {}
    virtual Matrix4 getViewMatrix() { return Matrix4::identity(); }
    virtual void setViewMatrix(const Matrix4& matrix) {}
    virtual Matrix4 getWorldMatrix() { return Matrix4::identity(); }
    virtual void setWorldMatrix(const Matrix4& matrix) {}
    // Brackets the drawing of 3D models over the 2D scene.
    virtual void beginModelPass() {}
    virtual void endModelPass() {}
    // The world point under a window point (x, y in pixels, z the depth 0 .. 1)
    // with the current viewport and matrices.
    virtual Vector3 unproject(const Vector3& windowPoint) { return windowPoint; }

protected:
    ~IRenderSystem() = default;
};
}  // namespace qen
