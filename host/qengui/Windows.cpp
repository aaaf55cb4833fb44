// Windows, canvases and the renderer's display of the GUI stand-in: one
// window object per name, valid for the life of the process, whose existence
// and visibility are the window manager's and whose geometry tests set.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include "host/qengui/StandInWindows.h"
#include "qengui/Canvas.h"
#include "qengui/Renderer.h"
#include "qengui/WindowManager.h"

namespace {
constexpr qengui::Rect kDefaultDisplay{0, 0, 1024, 768};

class StandInItem final : public qengui::CanvasItem {
public:
    StandInItem(const std::string& name, const qengui::Colour& colour, const qengui::UVector2& position)
        : name_(name), colour_(colour), position_(position) {}
    const qengui::String& getName() const override { return name_; }
    // Used when addItem puts an item back, possibly under another name.
    void rename(const std::string& name) { name_ = name; }
    qengui::Colour getColour() const override { return colour_; }
    void setColour(const qengui::Colour& colour) override { colour_ = colour; }
    qengui::UVector2 getPosition() const override { return position_; }
    void setPosition(const qengui::UVector2& position) override { position_ = position; }

private:
    qengui::String name_;
    qengui::Colour colour_;
    qengui::UVector2 position_;
};

// Facts about windows are keyed by name instead of being stored in the window objects, so a test
// can set them before any object exists.
struct Geometry {
    std::recursive_mutex mutex;
    std::map<std::string, qengui::Rect, std::less<>> rects;
    std::set<std::string, std::less<>> canvases;
    std::map<std::string, uint32_t> redraws;
    // Also the rectangle of each window that has none of its own in `rects`.
    qengui::Rect display = kDefaultDisplay;
};

Geometry& geometry() {
    static Geometry g;
    return g;
}

class StandInWindow final : public qengui::Canvas {
public:
    explicit StandInWindow(const std::string& name) : name_(name) {}
    const qengui::String& getName() const override { return name_; }
    // Asked of the window manager on each call, so a setWindow() shows at once on pointers already
    // handed out.
    bool isVisible() const override { return qengui::WindowManager::getSingleton().isWindowVisible(name_.c_str()); }
    qengui::Rect getPixelRect() const override { return rect(); }
    qengui::Rect getUnclippedPixelRect() const override { return rect(); }
    // Takes the child's full name, not a relative one. For the parent "Root/Bar" (8 characters),
    // "Root/Bar/Ok" passes, "Root/Bar/" is too short, and "Root/Barrel" fails because its
    // character 8 is 'r' and not '/'. Deeper names such as "Root/Bar/A/B" pass too. The window
    // must also be present, which getWindow checks.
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
    void requestRedraw() override {
        std::lock_guard<std::recursive_mutex> lock(geometry().mutex);
        // A name not counted before starts at 0 and becomes 1 here.
        ++geometry().redraws[name_.str()];
    }

    qengui::CanvasItem* findItem(const char* name) override {
        if (!name) return nullptr;
        for (auto& item : items_) {
            if (item->getName().str() == name) return item.get();
        }
        return nullptr;
    }
    // Takes back an item that removeItem(item) took out of this same canvas. `loose_` belongs to
    // one window, so an item from another canvas is not found and gives false. A name already used
    // on the canvas is refused, which keeps names unique for findItem.
    bool addItem(qengui::CanvasItem* item, const char* name) override {
        if (!item || !name || findItem(name)) return false;
        // Only items of this stand-in exist; one taken out is waiting in `loose_`.
        for (auto it = loose_.begin(); it != loose_.end(); ++it) {
            if (it->get() == item) {
                (*it)->rename(name);
                // Added at the end, which is the top of the drawing order. The pointer is moved
                // out before its emptied slot is erased, and the return follows at once because
                // the erase invalidates `it`.
                items_.push_back(std::move(*it));
                loose_.erase(it);
                return true;
            }
        }
        return false;
    }
    // Takes the item off the canvas without destroying it: ownership moves to `loose_`, so the
    // caller's pointer stays valid and can be given to addItem again.
    bool removeItem(qengui::CanvasItem* item) override {
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (it->get() == item) {
                loose_.push_back(std::move(*it));
                items_.erase(it);
                return true;
            }
        }
        return false;
    }
    // Unlike removal by pointer, this destroys the item, so pointers to it must not be used
    // afterwards.
    bool removeItem(const char* name) override {
        qengui::CanvasItem* item = findItem(name);
        if (!item) return false;
        // findItem has just found this item in `items_`, so the search cannot end at end(), which
        // erase would not accept.
        items_.erase(std::find_if(items_.begin(), items_.end(),
                                  [&](const std::unique_ptr<StandInItem>& i) { return i.get() == item; }));
        return true;
    }

    // Makes an item from scratch, on top, under the same rule of unique names as addItem.
    bool addNew(const std::string& name, const qengui::Colour& colour, const qengui::UVector2& position) {
        if (findItem(name.c_str())) return false;
        items_.push_back(std::make_unique<StandInItem>(name, colour, position));
        return true;
    }
    // Copies the values out from bottom to top, so the result does not change with the items.
    // Items waiting in `loose_` are left out.
    std::vector<standin::gui::CanvasItemState> state() const {
        std::vector<standin::gui::CanvasItemState> out;
        for (const auto& item : items_) {
            out.push_back({item->getName().str(), item->getColour(), item->getPosition()});
        }
        return out;
    }
    // Destroys the loose items too, so item pointers kept from before a reset are no longer valid.
    void clearItems() {
        items_.clear();
        loose_.clear();
    }

private:
    // Falls back to the display, so setDisplayRect() also resizes each window without a rectangle
    // of its own.
    qengui::Rect rect() const {
        Geometry& g = geometry();
        std::lock_guard<std::recursive_mutex> lock(g.mutex);
        auto it = g.rects.find(name_.str());
        return it != g.rects.end() ? it->second : g.display;
    }

    qengui::String name_;
    std::vector<std::unique_ptr<StandInItem>> items_;
    std::vector<std::unique_ptr<StandInItem>> loose_;
};

struct WindowObjects {
    // Guards the map of objects, not the items inside them.
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<StandInWindow>, std::less<>> windows;
};

WindowObjects& windowObjects() {
    static WindowObjects w;
    return w;
}

// The object of that name, made on first use.
// Found by the caller's text without a copy: the library asks every frame.
StandInWindow* windowObject(std::string_view name) {
    WindowObjects& w = windowObjects();
    std::lock_guard<std::mutex> lock(w.mutex);
    auto it = w.windows.find(name);
    // The key string is built only when the name is missing; the entry starts empty and is filled
    // on the next line.
    if (it == w.windows.end()) it = w.windows.emplace(std::string(name), nullptr).first;
    if (!it->second) it->second = std::make_unique<StandInWindow>(std::string(name));
    // Entries are never erased, so this pointer stays good even after the window is made absent.
    return it->second.get();
}

bool isCanvas(std::string_view name) {
    Geometry& g = geometry();
    std::lock_guard<std::recursive_mutex> lock(g.mutex);
    return g.canvases.find(name) != g.canvases.end();
}
}  // namespace

namespace qengui {
Window* WindowManager::getWindow(const char* name) {
    // An absent window gives null even if its object was made earlier. When it is present again,
    // the same object comes back with its items.
    if (!name || !isWindowPresent(name)) return nullptr;
    return windowObject(name);
}

Canvas* WindowManager::getCanvas(const char* name) {
    // Both conditions are needed: makeCanvas() alone does not make the window exist. The object is
    // the same one getWindow returns.
    if (!name || !isWindowPresent(name) || !isCanvas(name)) return nullptr;
    return windowObject(name);
}
}  // namespace qengui

namespace standin::gui {
void setWindowRect(const std::string& name, const qengui::Rect& rect) {
    Geometry& g = geometry();
    std::lock_guard<std::recursive_mutex> lock(g.mutex);
    g.rects[name] = rect;
}

void setDisplayRect(const qengui::Rect& rect) {
    Geometry& g = geometry();
    std::lock_guard<std::recursive_mutex> lock(g.mutex);
    g.display = rect;
}

qengui::Rect displayRect() {
    Geometry& g = geometry();
    std::lock_guard<std::recursive_mutex> lock(g.mutex);
    return g.display;
}

void makeCanvas(const std::string& window) {
    Geometry& g = geometry();
    std::lock_guard<std::recursive_mutex> lock(g.mutex);
    g.canvases.insert(window);
}

// Needs only makeCanvas(), not a present window, so a test can fill a canvas before setWindow()
// shows it.
bool addCanvasItem(const std::string& canvas, const std::string& item, const qengui::Colour& colour,
                   const qengui::UVector2& position) {
    if (!isCanvas(canvas)) return false;
    return windowObject(canvas)->addNew(item, colour, position);
}

std::vector<CanvasItemState> canvasItems(const std::string& canvas) {
    if (!isCanvas(canvas)) return {};
    return windowObject(canvas)->state();
}

uint32_t redrawRequests(const std::string& window) {
    Geometry& g = geometry();
    std::lock_guard<std::recursive_mutex> lock(g.mutex);
    // Looked up with find, since operator[] would add an entry for a window that was merely asked
    // about.
    auto it = g.redraws.find(window);
    return it == g.redraws.end() ? 0 : it->second;
}

// The inner block releases the geometry lock before the object lock is taken, so the two are never
// held together. Window objects survive with their items cleared, and presence and visibility are
// left to the window manager.
void resetGeometry() {
    {
        Geometry& g = geometry();
        std::lock_guard<std::recursive_mutex> lock(g.mutex);
        g.rects.clear();
        g.canvases.clear();
        g.redraws.clear();
        g.display = kDefaultDisplay;
    }
    WindowObjects& w = windowObjects();
    std::lock_guard<std::mutex> lock(w.mutex);
    for (auto& entry : w.windows) entry.second->clearItems();
}
}  // namespace standin::gui
