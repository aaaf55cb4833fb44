// Records, loadable paths and live objects of the render-engine stand-in.
#include "host/lumetra/Registry.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <vector>
#include "lumetra/Model.h"
#include "morvek/Application.h"

namespace standin::render {
namespace {
// Keeps one process-wide State holding the event log, the paths that tests declared loadable or
// failing, and raw pointers to live nodes, cameras, viewports and image rectangles. The functions
// in detail feed it: record() appends events, the add and remove pairs follow object lifetimes,
// and modelLoads() and imageLoads() decide whether a path loads. The functions outside detail let
// a host or test set up paths, query the log and look for leftovers. Nothing here takes a lock,
// and the pointers are not owned, so an object has to be removed before it dies.
constexpr std::size_t kMaxEvents = 50000;

// The pointer is kept for identity and for printing only; it is not dereferenced here. An empty
// path means the object was added without one, and leftovers() then leaves it out.
struct LiveObject {
    detail::Kind kind;
    const void* object;
    std::string path;
};

// The keys of models, images and failing all come from pathKey(); a raw path used as a key would
// miss its entry. failing is shared by models and pictures.
struct State {
    std::vector<Event> events;
    std::map<std::string, ModelTraits> models;
    std::map<std::string, std::pair<uint32_t, uint32_t>> images;
    std::set<std::string> failing;
    std::vector<const qen::ModelNode*> nodes;
    std::vector<LiveObject> objects;
    bool particle25d = false;
};

State& state() {
    // Built on first use, so it is ready even when another source's static initialiser calls in
    // early.
    static State s;
    return s;
}

std::string pointerText(const void* p) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", p);
    return buffer;
}
}  // namespace

namespace detail {
// "UI/Login.MZ" becomes "ui\login.mz". Only A to Z are folded, without consulting a locale.
// Doubled separators and "." are kept, so "a//b" and "a/b" are different keys.
std::string pathKey(const std::string& path) {
    std::string key = path;
    for (char& c : key) {
        if (c == '/') c = '\\';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

// With 50000 events stored, the next call drops the oldest 25000 and then appends, leaving 25001.
// Dropping half at once keeps the costly shift of the vector rare.
void record(Event event) {
    std::vector<Event>& events = state().events;
    // A long headless run keeps only its recent past.
    if (events.size() >= kMaxEvents) events.erase(events.begin(), events.begin() + kMaxEvents / 2);
    events.push_back(std::move(event));
}

// The checks run in a fixed order: failing paths first, so failPath() beats an existing file, then
// registered models, then the disk. For an empty or failing path, traits is left untouched.
bool modelLoads(const std::string& path, ModelTraits& traits) {
    if (path.empty()) return false;
    const std::string key = pathKey(path);
    if (state().failing.count(key)) return false;
    auto it = state().models.find(key);
    if (it != state().models.end()) {
        traits = it->second;
        return true;
    }
    traits = ModelTraits{};
    // The original path is used, not the key, because a lower-cased name could miss the file on a
    // case-sensitive file system.
    return qen::fileExists(path.c_str());
}

bool imageLoads(const std::string& path, uint32_t& width, uint32_t& height) {
    // Zeroed before any check, so every failure reports a size of 0 by 0.
    width = height = 0;
    if (path.empty()) return false;
    const std::string key = pathKey(path);
    if (state().failing.count(key)) return false;
    auto it = state().images.find(key);
    if (it != state().images.end()) {
        width = it->second.first;
        height = it->second.second;
        return true;
    }
    if (!qen::fileExists(path.c_str())) return false;
    // The stand-in decodes no picture files: every one has the size of the default window.
    width = 1024;
    height = 768;
    return true;
}

void addNode(const qen::ModelNode* node) { state().nodes.push_back(node); }

// Erases by address and keeps the order of the rest, which liveNodes() passes on. A pointer that
// is not listed changes nothing.
void removeNode(const qen::ModelNode* node) {
    auto& nodes = state().nodes;
    nodes.erase(std::remove(nodes.begin(), nodes.end(), node), nodes.end());
}

void addObject(Kind kind, const void* object, const std::string& path) {
    state().objects.push_back(LiveObject{kind, object, path});
}

// Kind and address must both match, so an entry of another kind at the same address stays.
void removeObject(Kind kind, const void* object) {
    auto& objects = state().objects;
    objects.erase(std::remove_if(objects.begin(), objects.end(),
                                 [&](const LiveObject& o) { return o.kind == kind && o.object == object; }),
                  objects.end());
}

void setParticle25d(bool on) { state().particle25d = on; }
bool particle25d() { return state().particle25d; }
}  // namespace detail

void addLoadableModel(const std::string& path, const ModelTraits& traits) {
    const std::string key = detail::pathKey(path);
    // Lifts an earlier failPath(); since failing is checked first, the registration would
    // otherwise have no effect.
    state().failing.erase(key);
    state().models[key] = traits;
}

void addLoadableImage(const std::string& path, uint32_t width, uint32_t height) {
    const std::string key = detail::pathKey(path);
    state().failing.erase(key);
    state().images[key] = {width, height};
}

// Drops both registrations. A later addLoadableModel() for the path therefore brings back the
// model but not a picture size registered before.
void failPath(const std::string& path) {
    const std::string key = detail::pathKey(path);
    state().models.erase(key);
    state().images.erase(key);
    state().failing.insert(key);
}

// A new Op needs its own case here, or its events are named "?".
const char* opName(Op op) {
    switch (op) {
        case Op::NodeCreate:
            return "NodeCreate";
        case Op::NodeRelease:
            return "NodeRelease";
        case Op::NodeDestroy:
            return "NodeDestroy";
        case Op::NodeUpdate:
            return "NodeUpdate";
        case Op::NodeRender:
            return "NodeRender";
        case Op::NodeSetPosition:
            return "NodeSetPosition";
        case Op::NodeSetScale:
            return "NodeSetScale";
        case Op::NodeSetOrientation:
            return "NodeSetOrientation";
        case Op::NodeAttach:
            return "NodeAttach";
        case Op::NodeDetach:
            return "NodeDetach";
        case Op::NodeSetAnimation:
            return "NodeSetAnimation";
        case Op::NodeSetCallback:
            return "NodeSetCallback";
        case Op::AnimationEnd:
            return "AnimationEnd";
        case Op::ImageInit:
            return "ImageInit";
        case Op::ImageRender:
            return "ImageRender";
        case Op::ImageFinalize:
            return "ImageFinalize";
        case Op::CameraCreate:
            return "CameraCreate";
        case Op::CameraUpdate:
            return "CameraUpdate";
        case Op::CameraRelease:
            return "CameraRelease";
        case Op::ViewportCreate:
            return "ViewportCreate";
        case Op::ViewportSetValues:
            return "ViewportSetValues";
        case Op::ViewportRelease:
            return "ViewportRelease";
        case Op::Particle25dMode:
            return "Particle25dMode";
        case Op::SetViewport:
            return "SetViewport";
        case Op::SetProjection:
            return "SetProjection";
        case Op::SetView:
            return "SetView";
        case Op::SetWorld:
            return "SetWorld";
        case Op::BeginModelPass:
            return "BeginModelPass";
        case Op::EndModelPass:
            return "EndModelPass";
        case Op::Unproject:
            return "Unproject";
    }
    return "?";
}

// This is the live log, not a copy: a later record() may move or drop elements, so don't hold
// references or iterators across calls that record.
const std::vector<Event>& events() { return state().events; }

// A null subject matches every subject. The events are copied, so the result stays valid while
// more are recorded.
std::vector<Event> eventsOf(Op op, const void* subject) {
    std::vector<Event> out;
    for (const Event& e : state().events) {
        if (e.op == op && (!subject || e.subject == subject)) out.push_back(e);
    }
    return out;
}

std::size_t countOf(Op op, const void* subject) {
    std::size_t n = 0;
    for (const Event& e : state().events) {
        if (e.op == op && (!subject || e.subject == subject)) ++n;
    }
    return n;
}

void clearEvents() { state().events.clear(); }

std::vector<const qen::ModelNode*> liveNodes() { return state().nodes; }
std::size_t liveNodeCount() { return state().nodes.size(); }

// Compares addresses without touching the node, so it can be asked about a node that has already
// been destroyed.
bool isLive(const qen::ModelNode* node) {
    const auto& nodes = state().nodes;
    return node && std::find(nodes.begin(), nodes.end(), node) != nodes.end();
}

// Calls getPath() on each listed node, which is why a node must leave the list before it is
// destroyed.
std::vector<const qen::ModelNode*> liveNodesByPath(const std::string& path) {
    const std::string key = detail::pathKey(path);
    std::vector<const qen::ModelNode*> out;
    for (const qen::ModelNode* node : state().nodes) {
        if (detail::pathKey(node->getPath()) == key) out.push_back(node);
    }
    return out;
}

std::size_t endAllAnimations() {
    // The callbacks may make and release nodes: work on a snapshot and skip
    // whatever died meanwhile.
    const std::vector<const qen::ModelNode*> snapshot = state().nodes;
    std::size_t told = 0;
    for (const qen::ModelNode* node : snapshot) {
        // Must come before nodeInfo(). If the first of three nodes' callbacks releases the second,
        // the second is skipped here. Nodes made by a callback are not in the snapshot and wait
        // for the next call.
        if (!isLive(node)) continue;
        NodeInfo info;
        // The info is read afresh for each node, because an earlier callback may have changed its
        // animation or callback.
        if (!nodeInfo(node, info) || !info.playing || info.loop || !info.callback) continue;
        if (endAnimation(const_cast<qen::ModelNode*>(node))) ++told;
    }
    return told;
}

LiveCounts liveCounts() {
    LiveCounts counts;
    counts.nodes = state().nodes.size();
    for (const LiveObject& o : state().objects) {
        switch (o.kind) {
            case detail::Kind::Camera:
                ++counts.cameras;
                break;
            case detail::Kind::Viewport:
                ++counts.viewports;
                break;
            case detail::Kind::ImageRect:
                ++counts.imageRects;
                break;
        }
    }
    return counts;
}

std::vector<std::string> leftovers() {
    std::vector<std::string> out;
    for (const qen::ModelNode* node : state().nodes) {
        out.push_back(std::string("model node ") + node->getPath() + " " + pointerText(node));
    }
    for (const LiveObject& o : state().objects) {
        const char* kind = o.kind == detail::Kind::Camera     ? "camera"
                           : o.kind == detail::Kind::Viewport ? "viewport"
                                                              : "image rect";
        // The path brings its own leading space, so an object without one still gets a single
        // space before its address. The address format of %p depends on the platform.
        out.push_back(std::string(kind) + (o.path.empty() ? "" : " " + o.path) + " " + pointerText(o.object));
    }
    return out;
}

bool particle25dMode() { return state().particle25d; }

// Nodes and objects are left listed, so leftovers() can still report them after a reset.
void reset() {
    State& s = state();
    s.events.clear();
    s.models.clear();
    s.images.clear();
    s.failing.clear();
    s.particle25d = false;
}
}  // namespace standin::render
