// Pictures and image rectangles of the render-engine stand-in: a picture
// "loads" when its file exists or a test registered it; nothing is decoded.
#include "lumetra/Image.h"
#include <cstring>
#include <new>
#include "client/IRenderSystem.h"
#include "host/lumetra/Registry.h"

using standin::render::Event;
using standin::render::Op;
namespace detail = standin::render::detail;

namespace qen {
Image::Image() = default;
Image::~Image() { clear(); }

// Whatever was held is dropped first, so a load that fails leaves the picture empty instead of
// keeping the old one.
bool Image::load(const char* path) {
    clear();
    uint32_t width = 0, height = 0;
    if (!detail::imageLoads(path ? path : "", width, height)) return false;
    // Widened before multiplying, because the size limits are tested only afterwards: 65536 x
    // 65536 x 4 would wrap to 0 in 32 bits. At the largest accepted size the product is 1073741824
    // bytes.
    const uint64_t bytes = static_cast<uint64_t>(width) * height * 4;
    // Pictures beyond 16384 x 16384 are refused, as a texture of the engine could not hold them.
    if (width == 0 || height == 0 || width > 16384 || height > 16384) return false;
    data_ = new (std::nothrow) uint8_t[bytes];
    // The sizes are set only after the allocation succeeds, so a non-zero width implies that there
    // are pixels.
    if (!data_) return false;
    std::memset(data_, 0xFF, bytes);  // opaque white
    width_ = width;
    height_ = height;
    return true;
}

// May be called repeatedly: the pointer is null after the first call, and delete[] ignores null.
void Image::clear() {
    delete[] data_;
    data_ = nullptr;
    width_ = height_ = 0;
}

ImageRect::ImageRect() { detail::addObject(detail::Kind::ImageRect, this); }

ImageRect::~ImageRect() {
    // A rectangle destroyed while in use still records its ImageFinalize event, so each successful
    // initialize() is matched by one.
    if (initialized_) finalize();
    detail::removeObject(detail::Kind::ImageRect, this);
}

bool ImageRect::initialize(IRenderSystem* renderSystem, const char* path, bool mipmaps, const Color4* colorKey,
                           uint32_t addressU, uint32_t addressV, uint32_t minFilter, uint32_t magFilter,
                           uint32_t mipFilter) {
    // Initializing again ends the earlier use first. If the new load then fails, the rectangle
    // stays uninitialized and render() does nothing.
    if (initialized_) finalize();
    uint32_t width = 0, height = 0;
    const std::string file = path ? path : "";
    // Without a render system the path is not looked up at all, and the attempt counts as failed.
    const bool loaded = renderSystem && detail::imageLoads(file, width, height);
    Event e;
    e.op = Op::ImageInit;
    e.subject = this;
    e.path = file;
    e.other = renderSystem;
    e.flag = mipmaps;
    e.result = loaded;
    e.a = static_cast<int32_t>(addressU);
    e.b = static_cast<int32_t>(addressV);
    // The three filters travel as floats; the fourth value is 1 when a colour key was given, which
    // tells a missing key from one that equals the event's default colour.
    e.values = Vector4{static_cast<float>(minFilter), static_cast<float>(magFilter), static_cast<float>(mipFilter),
                       colorKey ? 1.0f : 0.0f};
    if (colorKey) e.color = *colorKey;
    // Recorded before the failure return, so failed attempts appear too, with a false result.
    detail::record(std::move(e));
    if (!loaded) return false;
    renderSystem_ = renderSystem;
    width_ = width;
    height_ = height;
    initialized_ = true;
    return true;
}

void ImageRect::finalize() {
    if (!initialized_) return;
    Event e;
    e.op = Op::ImageFinalize;
    e.subject = this;
    detail::record(std::move(e));
    initialized_ = false;
    renderSystem_ = nullptr;
    width_ = height_ = 0;
}

void ImageRect::render(float alpha, const FloatRect* area) {
    if (!initialized_) return;
    Event e;
    e.op = Op::ImageRender;
    e.subject = this;
    e.other = renderSystem_;
    e.values = Vector4{alpha, 0, 0, 0};
    e.flag = area != nullptr;
    // The rectangle travels in the orientation slot as left, top, right, bottom; the flag says
    // whether an area was given.
    if (area) e.orientation = Quaternion{area->left, area->top, area->right, area->bottom};
    // The world matrix is taken at the time of the call, so a later setWorldMatrix() does not
    // alter what this event shows.
    if (renderSystem_) e.matrix = renderSystem_->getWorldMatrix();
    detail::record(std::move(e));
}
}  // namespace qen
