// Windows and the renderer of the GUI stand-in: a window object per name,
// valid for the life of the process, whose existence and visibility are the
// window manager's and whose rectangle tests set.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include "host/qengui/StandInWindows.h"
#include "qengui/Renderer.h"
#include "qengui/WindowManager.h"

namespace {
constexpr qengui::Rect kDefaultDisplay{0, 0, 1024, 768};

struct Geometry {
    std::mutex mutex;
    std::map<std::string, qengui::Rect> rects;
    qengui::Rect display = kDefaultDisplay;
};

Geometry& geometry() {
    static Geometry g;
    return g;
}

class StandInWindow final : public qengui::Window {
public:
    explicit StandInWindow(const std::string& name) : name_(name) {}
    const qengui::String& getName() const override { return name_; }
    bool isVisible() const override { return qengui::WindowManager::getSingleton().isWindowVisible(name_.c_str()); }
    qengui::Rect getPixelRect() const override { return rect(); }
    qengui::Rect getUnclippedPixelRect() const override { return rect(); }
    qengui::Window* getChild(const char* name) const override {
        if (!name) return nullptr;
        const std::string full = name;
        // A child's full name continues its parent's.
        if (full.size() <= name_.length() + 1 || full.compare(0, name_.length(), name_.str()) != 0 ||
            full[name_.length()] != '/') {
            return nullptr;
        }
        return qengui::WindowManager::getSingleton().getWindow(name);
    }

private:
    qengui::Rect rect() const {
        Geometry& g = geometry();
        std::lock_guard<std::mutex> lock(g.mutex);
        auto it = g.rects.find(name_.str());
        return it != g.rects.end() ? it->second : g.display;
    }

    qengui::String name_;
};

struct WindowObjects {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<StandInWindow>> windows;
};

WindowObjects& windowObjects() {
    static WindowObjects w;
    return w;
}

class StandInRenderer final : public qengui::Renderer {
public:
    qengui::Rect getRect() override {
        Geometry& g = geometry();
        std::lock_guard<std::mutex> lock(g.mutex);
        return g.display;
    }
};
}  // namespace

namespace qengui {
Window* WindowManager::getWindow(const char* name) {
    if (!name || !isWindowPresent(name)) return nullptr;
    WindowObjects& w = windowObjects();
    std::lock_guard<std::mutex> lock(w.mutex);
    std::unique_ptr<StandInWindow>& slot = w.windows[name];
    if (!slot) slot = std::make_unique<StandInWindow>(name);
    return slot.get();
}

Renderer& Renderer::getSingleton() {
    static StandInRenderer r;
    return r;
}
}  // namespace qengui

namespace standin::gui {
void setWindowRect(const std::string& name, const qengui::Rect& rect) {
    Geometry& g = geometry();
    std::lock_guard<std::mutex> lock(g.mutex);
    g.rects[name] = rect;
}

void setDisplayRect(const qengui::Rect& rect) {
    Geometry& g = geometry();
    std::lock_guard<std::mutex> lock(g.mutex);
    g.display = rect;
}

qengui::Rect displayRect() {
    Geometry& g = geometry();
    std::lock_guard<std::mutex> lock(g.mutex);
    return g.display;
}

void resetGeometry() {
    Geometry& g = geometry();
    std::lock_guard<std::mutex> lock(g.mutex);
    g.rects.clear();
    g.display = kDefaultDisplay;
}
}  // namespace standin::gui
