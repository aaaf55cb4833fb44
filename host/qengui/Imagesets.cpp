// The GUI renderer, its textures and the image sets of the GUI stand-in.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "host/qengui/StandInWindows.h"
#include "qengui/Imageset.h"
#include "qengui/Renderer.h"

namespace {
// Declared ahead because State holds textures by pointer, while the texture's own loadFromMemory
// calls state().
class StandInTexture;

struct ImageDefinition {
    qengui::Rect area;
    qengui::Point offset;
};

class StandInImageset final : public qengui::Imageset {
public:
    StandInImageset(const std::string& name, qengui::Texture* texture) : name_(name), texture_(texture) {}
    const qengui::String& getName() const override { return name_; }
    qengui::Texture* getTexture() const override { return texture_; }
    bool isImageDefined(const char* name) const override { return name && images_.count(name) != 0; }
    void defineImage(const char* name, const qengui::Rect& area, const qengui::Point& offset) override {
        // Defining a name again replaces its area and offset; a null name is ignored.
        if (name) images_[name] = ImageDefinition{area, offset};
    }
    void undefineImage(const char* name) override {
        if (name) images_.erase(name);
    }
    const std::map<std::string, ImageDefinition>& images() const { return images_; }

private:
    qengui::String name_;
    // Borrowed: the set never deletes its texture, which is destroyed separately through the
    // renderer.
    qengui::Texture* texture_;
    std::map<std::string, ImageDefinition> images_;
};

struct State {
    // Taken by the renderer, the manager, texture loads and the test controls before they touch
    // the members below.
    std::recursive_mutex mutex;
    bool failTextures = false;
    bool failImagesets = false;
    std::vector<std::unique_ptr<StandInTexture>> textures;
    std::map<std::string, std::unique_ptr<StandInImageset>> imagesets;
    // One record per loadFromMemory call, refused ones included, until
    // destroyImagesetsAndTextures() empties the list.
    std::vector<standin::gui::TextureLoad> loads;
};

State& state() {
    // A function-local static is built on first use, so it is ready however early another source
    // file calls in.
    static State s;
    return s;
}

class StandInTexture final : public qengui::Texture {
public:
    explicit StandInTexture(float size) : size_(size) {}
    // Judges a load by its bounds alone; the format is recorded but not checked. In a 256 texture,
    // x 200 with width 64 reaches 264 and is refused. The sums are made in float, so a huge x
    // cannot wrap round to a small value. A pitch of 0 passes; any other must cover four bytes per
    // pixel, so width 64 needs at least 256.
    bool loadFromMemory(uint32_t x, uint32_t y, uint32_t pitch, uint32_t width, uint32_t height, const void* pixels,
                        uint32_t format) override {
        // The pixels must lie inside the texture; nothing is kept of them.
        const bool fits = pixels && width > 0 && height > 0 && static_cast<float>(x) + width <= size_ &&
                          static_cast<float>(y) + height <= size_ && (pitch == 0 || pitch >= width * 4u);
        std::lock_guard<std::recursive_mutex> lock(state().mutex);
        // Refused loads are recorded too, so a test can see what was asked and that it failed.
        state().loads.push_back(standin::gui::TextureLoad{size_, x, y, pitch, width, height, format, fits});
        return fits;
    }
    float getWidth() const override { return size_; }
    float getHeight() const override { return size_; }

private:
    float size_;
};

class StandInRenderer final : public qengui::Renderer {
public:
    qengui::Rect getRect() override { return standin::gui::displayRect(); }
    qengui::Texture* createTexture(float size, uint32_t) override {
        State& s = state();
        std::lock_guard<std::recursive_mutex> lock(s.mutex);
        // Written as a negated comparison so that NaN is refused too: `size <= 0.0f` would be
        // false for it and let it through. 16384 itself is still accepted.
        if (s.failTextures || !(size > 0.0f) || size > 16384.0f) return nullptr;
        s.textures.push_back(std::make_unique<StandInTexture>(size));
        // The vector holds pointers, so this address stays valid when later textures make the
        // vector grow.
        return s.textures.back().get();
    }
    void destroyTexture(qengui::Texture* texture) override {
        State& s = state();
        std::lock_guard<std::recursive_mutex> lock(s.mutex);
        // Only addresses are compared and the argument is never dereferenced, so null or an
        // unknown pointer removes nothing.
        s.textures.erase(std::remove_if(s.textures.begin(), s.textures.end(),
                                        [&](const std::unique_ptr<StandInTexture>& t) { return t.get() == texture; }),
                         s.textures.end());
    }
};

class StandInImagesetManager final : public qengui::ImagesetManager {
public:
    qengui::Imageset* createImageset(const char* name, qengui::Texture* texture) override {
        State& s = state();
        std::lock_guard<std::recursive_mutex> lock(s.mutex);
        // The null test comes before the name is read. A name in use is refused rather than
        // replaced, so pointers to the existing set stay valid.
        if (s.failImagesets || !name || !*name || !texture || s.imagesets.count(name)) return nullptr;
        auto& slot = s.imagesets[name];
        slot = std::make_unique<StandInImageset>(name, texture);
        return slot.get();
    }
    qengui::Imageset* getImageset(const char* name) override {
        State& s = state();
        std::lock_guard<std::recursive_mutex> lock(s.mutex);
        // A null name takes the same path as an unknown one, since a std::string key cannot be
        // built from null.
        auto it = name ? s.imagesets.find(name) : s.imagesets.end();
        return it == s.imagesets.end() ? nullptr : it->second.get();
    }
    void destroyImageset(const char* name) override {
        if (!name) return;
        State& s = state();
        std::lock_guard<std::recursive_mutex> lock(s.mutex);
        // Frees the set, so pointers to it from createImageset or getImageset end here. An unknown
        // name changes nothing.
        s.imagesets.erase(name);
    }
};
}  // namespace

namespace qengui {
Renderer& Renderer::getSingleton() {
    static StandInRenderer r;
    return r;
}

ImagesetManager& ImagesetManager::getSingleton() {
    static StandInImagesetManager m;
    return m;
}
}  // namespace qengui

namespace standin::gui {
// Stays in force until switched back or until destroyImagesetsAndTextures(); textures already made
// are not affected.
void failTextureCreation(bool fail) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().failTextures = fail;
}

void failImagesetCreation(bool fail) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().failImagesets = fail;
}

std::vector<TextureLoad> textureLoads() {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    // Returned as a copy made under the lock, so the caller can walk it while further loads are
    // recorded.
    return state().loads;
}

uint32_t liveTextures() {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return static_cast<uint32_t>(state().textures.size());
}

bool imagesetPresent(const std::string& set) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return state().imagesets.count(set) != 0;
}

// Both outputs are written only on success; on false they keep the caller's values.
bool imageDefinition(const std::string& set, const std::string& image, qengui::Rect& area, qengui::Point& offset) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    auto it = state().imagesets.find(set);
    if (it == state().imagesets.end()) return false;
    auto img = it->second->images().find(image);
    if (img == it->second->images().end()) return false;
    area = img->second.area;
    offset = img->second.offset;
    return true;
}

void destroyImagesetsAndTextures() {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // Sets go before textures because they hold plain pointers to them; one lock covers the whole
    // reset.
    s.imagesets.clear();
    s.textures.clear();
    s.loads.clear();
    s.failTextures = false;
    s.failImagesets = false;
}
}  // namespace standin::gui
