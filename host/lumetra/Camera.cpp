// Cameras and viewports of the render-engine stand-in.
#include "lumetra/Camera.h"
#include "host/lumetra/Registry.h"
#include "lumetra/Viewport.h"

using standin::render::Event;
using standin::render::Op;
namespace detail = standin::render::detail;

namespace qen {
// The viewport enters the registry before its creation is recorded and leaves it in the
// destructor, so it stays listed for its whole life.
Viewport::Viewport() {
    detail::addObject(detail::Kind::Viewport, this);
    Event e;
    e.op = Op::ViewportCreate;
    e.subject = this;
    detail::record(std::move(e));
}

Viewport::~Viewport() { detail::removeObject(detail::Kind::Viewport, this); }

void Viewport::setValues(int32_t x, int32_t y, int32_t width, int32_t height) {
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
    Event e;
    e.op = Op::ViewportSetValues;
    e.subject = this;
    // An event carries the rectangle as floats, which hold whole numbers exactly up to 16777216.
    e.values =
        Vector4{static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height)};
    detail::record(std::move(e));
}

void Viewport::release() {
    Event e;
    e.op = Op::ViewportRelease;
    e.subject = this;
    // Recorded before the delete, while the subject still exists. Since the object deletes itself,
    // it must come from new and must not be touched afterwards.
    detail::record(std::move(e));
    delete this;
}

// The viewport is borrowed: the camera never deletes it, yet update() reads its size, so it must
// outlive the last update().
Camera::Camera(Viewport* viewport) : viewport_(viewport) {
    detail::addObject(detail::Kind::Camera, this);
    Event e;
    e.op = Op::CameraCreate;
    e.subject = this;
    e.other = viewport;
    detail::record(std::move(e));
}

Camera::~Camera() { detail::removeObject(detail::Kind::Camera, this); }

void Camera::setPosition(const Vector3& position) { position_ = position; }
void Camera::lookAt(const Vector3& target) { target_ = target; }

// Like the position and the target, these values are only stored; the matrices keep their old
// contents until the next update().
void Camera::setPerspective(float fovYDegrees, float nearZ, float farZ) {
    fovY_ = fovYDegrees;
    near_ = nearZ;
    far_ = farZ;
}

void Camera::update() {
    // A viewport without size (never set) keeps a square aspect.
    float aspect = 1.0f;
    // Both sides must be positive, which also rules out a division by zero. A viewport of 800 x
    // 600 gives an aspect of about 1.333.
    if (viewport_ && viewport_->getWidth() > 0 && viewport_->getHeight() > 0) {
        aspect = static_cast<float>(viewport_->getWidth()) / static_cast<float>(viewport_->getHeight());
    }
    view_ = Matrix4::lookAt(position_, target_);
    projection_ = Matrix4::perspectiveProjection(fovY_, aspect, near_, far_);
    Event e;
    e.op = Op::CameraUpdate;
    e.subject = this;
    e.vector = position_;
    // The target fills the first three values and the aspect the fourth, so the event shows which
    // ratio the projection used.
    e.values = Vector4{target_.x, target_.y, target_.z, aspect};
    detail::record(std::move(e));
}

void Camera::release() {
    Event e;
    e.op = Op::CameraRelease;
    e.subject = this;
    detail::record(std::move(e));
    delete this;
}
}  // namespace qen
