// A camera of the render engine, made on a viewport (whose size gives the
// aspect of its perspective). Made with new, ended with release().
#pragma once
#include "lumetra/Export.h"
#include "lumetra/Matrix.h"
#include "lumetra/Vector.h"

namespace qen {
class Viewport;

class LUMETRA_API Camera {
public:
    explicit Camera(Viewport* viewport);
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    void setPosition(const Vector3& position);
    const Vector3& getPosition() const { return position_; }
    void lookAt(const Vector3& target);
    const Vector3& getTarget() const { return target_; }
    // Vertical field of view in degrees and the depth range (45, 1, 10000 at first).
    void setPerspective(float fovYDegrees, float nearZ, float farZ);

    // Recomputes the view and projection from the position, target and viewport.
    void update();
    const Matrix4& getViewMatrix() const { return view_; }
    const Matrix4& getProjectionMatrix() const { return projection_; }
    Viewport* getViewport() const { return viewport_; }

    void release();

protected:
    ~Camera();

private:
    Viewport* viewport_;
    Vector3 position_{0, 0, 1};
    Vector3 target_{0, 0, 0};
    float fovY_ = 45.0f;
    float near_ = 1.0f;
    float far_ = 10000.0f;
    Matrix4 view_;
    Matrix4 projection_;
};
}  // namespace qen
