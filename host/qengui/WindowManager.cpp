// The GUI library's window manager: the windows that tests say exist.
#include "qengui/WindowManager.h"
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include "host/qengui/StandInGui.h"

namespace {
struct WindowState {
    bool present;
    bool visible;
};

class StandInWindowManager final : public qengui::WindowManager {
public:
    bool isWindowPresent(const char* name) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // A null name is looked up as the empty name, because a string_view must not be built from
        // a null pointer.
        auto it = windows_.find(std::string_view(name ? name : ""));
        return it != windows_.end() && it->second.present;
    }
    bool isWindowVisible(const char* name) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = windows_.find(std::string_view(name ? name : ""));
        return it != windows_.end() && it->second.present && it->second.visible;
    }
    // Absence is stored as no entry at all, so `visible` has no effect when `present` is false,
    // and a window that comes back takes its visibility from the new call.
    void set(const std::string& name, bool present, bool visible) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!present) {
            windows_.erase(name);
            return;
        }
        windows_[name] = WindowState{present, visible};
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        windows_.clear();
    }

private:
    std::mutex mutex_;
    // Looked up by the caller's text without a copy: the library asks every frame.
    std::map<std::string, WindowState, std::less<>> windows_;
};

// The library interface and the test controls share this one instance; it is returned as the
// concrete type so that setWindow() and clearWindows() can reach set() and clear().
StandInWindowManager& manager() {
    static StandInWindowManager m;
    return m;
}
}  // namespace

namespace qengui {
WindowManager& WindowManager::getSingleton() { return manager(); }
}  // namespace qengui

namespace standin::gui {
void setWindow(const std::string& name, bool present, bool visible) { manager().set(name, present, visible); }
// Only presence and visibility go; rectangles, canvases and items have their own reset in
// resetGeometry().
void clearWindows() { manager().clear(); }
}  // namespace standin::gui
