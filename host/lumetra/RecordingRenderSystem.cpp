// The recording render system of the stand-in host.
#include "host/lumetra/RecordingRenderSystem.h"

#include "host/lumetra/Registry.h"

namespace standin::render {
RecordingRenderSystem::RecordingRenderSystem() = default;
RecordingRenderSystem::~RecordingRenderSystem() = default;

void RecordingRenderSystem::getWindowSize(uint32_t* width, uint32_t* height) {
    if (width) *width = width_;
    if (height) *height = height_;
}

// Also resets the viewport to the whole window, replacing one set earlier. Unlike setViewport(),
// this records no event.
void RecordingRenderSystem::setWindowSize(uint32_t width, uint32_t height) {
    width_ = width;
    height_ = height;
    viewport_[0] = 0;
    viewport_[1] = 0;
    viewport_[2] = static_cast<int32_t>(width);
    viewport_[3] = static_cast<int32_t>(height);
}

void RecordingRenderSystem::getViewport(int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    if (x) *x = viewport_[0];
    if (y) *y = viewport_[1];
    if (width) *width = viewport_[2];
    if (height) *height = viewport_[3];
}

// Takes the rectangle as given, without clipping it to the window. unproject() uses it from then
// on.
void RecordingRenderSystem::setViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    viewport_[0] = x;
    viewport_[1] = y;
    viewport_[2] = width;
    viewport_[3] = height;
    Event e;
    e.op = Op::SetViewport;
    e.subject = this;
    e.values = qen::Vector4{static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                            static_cast<float>(height)};
    detail::record(std::move(e));
}

// The matrix is both kept and recorded: unproject() works with the latest projection, view and
// world matrices, so they must be set before it is called.
void RecordingRenderSystem::setProjectionMatrix(const qen::Matrix4& matrix) {
    projection_ = matrix;
    Event e;
    e.op = Op::SetProjection;
    e.subject = this;
    e.matrix = matrix;
    detail::record(std::move(e));
}

void RecordingRenderSystem::setViewMatrix(const qen::Matrix4& matrix) {
    view_ = matrix;
    Event e;
    e.op = Op::SetView;
    e.subject = this;
    e.matrix = matrix;
    detail::record(std::move(e));
}

void RecordingRenderSystem::setWorldMatrix(const qen::Matrix4& matrix) {
    world_ = matrix;
    Event e;
    e.op = Op::SetWorld;
    e.subject = this;
    e.matrix = matrix;
    detail::record(std::move(e));
}

// Passes may nest. Each begin adds one to the depth and each end takes one away, so the calls must
// be paired for the depth to return to where it started.
void RecordingRenderSystem::beginModelPass() {
    ++modelPassDepth_;
    Event e;
    e.op = Op::BeginModelPass;
    e.subject = this;
    detail::record(std::move(e));
}

void RecordingRenderSystem::endModelPass() {
    --modelPassDepth_;
    Event e;
    e.op = Op::EndModelPass;
    e.subject = this;
    detail::record(std::move(e));
}

// Turns a window point back into the space the world matrix starts from, by undoing world, view
// and projection together. Without a viewport size or an invertible product the result keeps its
// default value.
qen::Vector3 RecordingRenderSystem::unproject(const qen::Vector3& windowPoint) {
    qen::Vector3 result;
    qen::Matrix4 inverse;
    const bool sized = viewport_[2] > 0 && viewport_[3] > 0;
    if (sized && (projection_ * view_ * world_).inverse(inverse)) {
        // Maps the viewport's width to -1..1: with x at 0 and a width of 800, window x 600 becomes
        // 600 / 800 * 2 - 1 = 0.5.
        const float nx =
            (windowPoint.x - static_cast<float>(viewport_[0])) / static_cast<float>(viewport_[2]) * 2.0f - 1.0f;
        // Window y grows downward but the projected y grows upward, hence the reversal: with a
        // height of 600, y 0 gives 1 and y 150 gives 0.5.
        const float ny =
            1.0f - (windowPoint.y - static_cast<float>(viewport_[1])) / static_cast<float>(viewport_[3]) * 2.0f;
        // The depth is passed on unchanged, so the caller must give it in the range the projection
        // matrix produces.
        const qen::Vector4 p = inverse * qen::Vector4{nx, ny, windowPoint.z, 1.0f};
        // The inverse of a perspective projection generally leaves w different from 1, so dividing
        // by it is needed to get a real point; a w of 0 has none.
        if (p.w != 0.0f) result = qen::Vector3{p.x / p.w, p.y / p.w, p.z / p.w};
    }
    Event e;
    e.op = Op::Unproject;
    e.subject = this;
    e.vector = windowPoint;
    // The event is recorded on failure too, and then holds the default result; nothing in it marks
    // the failure.
    e.values = qen::Vector4{result.x, result.y, result.z, 0};
    detail::record(std::move(e));
    return result;
}
}  // namespace standin::render
