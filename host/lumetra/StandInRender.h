// Control and records of the render-engine stand-in, for the stand-in host and
// the tests. Not part of the platform: the library never includes this.
//
// Models and pictures load when their file exists under the client root or
// when a test registered the path as loadable; nothing is drawn, every call
// that would draw or change the scene is recorded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include "lumetra/Color.h"
#include "lumetra/Export.h"
#include "lumetra/Matrix.h"
#include "lumetra/Quaternion.h"
#include "lumetra/Vector.h"

namespace qen {
class ModelNode;
class IAnimationCallback;
}  // namespace qen

namespace standin::render {

struct BoneTraits {
    std::string name;
    qen::Vector3 pivot;
};

// What a loadable model offers.
struct ModelTraits {
    // With anyBone every bone name exists (pivot at the origin unless listed);
    // without it only the listed bones do.
    std::vector<BoneTraits> bones;
    bool anyBone = true;
    // The animations it can play; empty: any name plays.
    std::vector<std::string> animations;
};

// Paths compare without regard to case or to '/' against '\'.
LUMETRA_API void addLoadableModel(const std::string& path, const ModelTraits& traits = ModelTraits{});
// A picture that loads with that size (whether or not the file exists).
LUMETRA_API void addLoadableImage(const std::string& path, uint32_t width, uint32_t height);
// A model or picture that never loads, even when its file exists.
LUMETRA_API void failPath(const std::string& path);

enum class Op : uint32_t {
    NodeCreate,          // path; flag, result: loaded; a: flags; b: 1 when the resource loader was synchronous
    NodeRelease,         // path
    NodeDestroy,         // path (every node that dies, released or deleted)
    NodeUpdate,          // values: now, delta; color; other: render system
    NodeRender,          // flag; other: render system
    NodeSetPosition,     // vector
    NodeSetScale,        // vector
    NodeSetOrientation,  // orientation
    NodeAttach,          // other: child; name: bone; flag; a, b; result: attached
    NodeDetach,          // other: child; result: was attached
    NodeSetAnimation,    // name; flag: loop; a: restart; result: plays
    NodeSetCallback,     // other: callback
    AnimationEnd,        // name; other: callback told (null: none)
    ImageInit,           // path; result: loaded; a: addressU, b: addressV
    ImageRender,         // values.x: alpha; flag: an area given; matrix: world matrix at the draw
    ImageFinalize,       // path
    CameraCreate,
    CameraUpdate,  // vector: position; values: target (x, y, z)
    CameraRelease,
    ViewportCreate,
    ViewportSetValues,  // values: x, y, width, height
    ViewportRelease,
    Particle25dMode,  // flag
    // The recording render system:
    SetViewport,    // values: x, y, width, height
    SetProjection,  // matrix
    SetView,        // matrix
    SetWorld,       // matrix
    BeginModelPass,
    EndModelPass,
    Unproject,  // vector: the window point; values: the result (x, y, z)
};
LUMETRA_API const char* opName(Op op);

struct Event {
    Op op{};
    const void* subject = nullptr;  // the node, picture, camera, viewport or render system
    std::string path;
    std::string name;
    const void* other = nullptr;
    qen::Vector3 vector;
    qen::Vector4 values;
    qen::Quaternion orientation;
    qen::Color4 color;
    qen::Matrix4 matrix;
    bool flag = false;
    bool result = false;
    int32_t a = 0;
    int32_t b = 0;
};

// Every event so far, in order.
LUMETRA_API const std::vector<Event>& events();
// The events of one kind, of one subject when it is given.
LUMETRA_API std::vector<Event> eventsOf(Op op, const void* subject = nullptr);
LUMETRA_API std::size_t countOf(Op op, const void* subject = nullptr);
LUMETRA_API void clearEvents();

// --- model nodes
struct NodeInfo {
    std::string path;
    bool loaded = false;
    qen::Vector3 position;
    qen::Vector3 scale{1, 1, 1};
    qen::Quaternion orientation;
    std::string animation;
    bool loop = false;
    bool playing = false;  // a one-shot ends (endAnimation); a loop plays on
    qen::IAnimationCallback* callback = nullptr;
    const qen::ModelNode* parent = nullptr;
    std::string parentBone;
    std::vector<std::pair<const qen::ModelNode*, std::string>> children;  // child, bone
    uint64_t updates = 0;
    uint64_t renders = 0;
};

// Nodes constructed and not yet destroyed, in the order they were made.
LUMETRA_API std::vector<const qen::ModelNode*> liveNodes();
LUMETRA_API std::size_t liveNodeCount();
LUMETRA_API bool isLive(const qen::ModelNode* node);
// The live nodes created from that path.
LUMETRA_API std::vector<const qen::ModelNode*> liveNodesByPath(const std::string& path);
// False when the node is not live.
LUMETRA_API bool nodeInfo(const qen::ModelNode* node, NodeInfo& out);

// Ends the node's current animation as if it had played out: a one-shot stops
// and its callback (if any) is told. True when a callback was told. The
// callback may change or release the node.
LUMETRA_API bool endAnimation(qen::ModelNode* node);
// Ends every playing one-shot animation that has a callback; the number told.
LUMETRA_API std::size_t endAllAnimations();

// --- everything the engine made that is still alive
struct LiveCounts {
    std::size_t nodes = 0;
    std::size_t cameras = 0;
    std::size_t viewports = 0;
    std::size_t imageRects = 0;
};
LUMETRA_API LiveCounts liveCounts();
// One line per live node, camera, viewport and image rectangle ("model node
// UI201\x.Mz 0x..."); empty when nothing is left. The teardown check.
LUMETRA_API std::vector<std::string> leftovers();

LUMETRA_API bool particle25dMode();

// Forgets the events, the loadable and failing paths and the 2.5D mode.
// Live objects stay (they belong to whoever made them).
LUMETRA_API void reset();

}  // namespace standin::render
