// Model nodes of the render-engine stand-in: loading by path, placement,
// attachment, animations and their end, all recorded; nothing is drawn.
#include "lumetra/Model.h"
#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>
#include "host/lumetra/Registry.h"
#include "host/morvek/StandIn.h"
#include "morvek/Stream.h"

using standin::render::Event;
using standin::render::Op;
namespace detail = standin::render::detail;

namespace {
// A bone whose pivot is fixed at construction; playing an animation does not move it.
class StandInBone final : public qen::Bone {
public:
    StandInBone(std::string name, const qen::Vector3& pivot) : name_(std::move(name)), pivot_(pivot) {}
    const char* getName() const override { return name_.c_str(); }
    qen::Vector3 getTransformedPivot() const override { return pivot_; }

private:
    std::string name_;
    qen::Vector3 pivot_;
};
}  // namespace

// The node's private state is also the ModelInstance that callers receive from getModelInstance().
// That lets implOf() cast an instance back to the full state.
struct qen::ModelNode::Impl final : qen::ModelInstance {
    explicit Impl(ModelNode* owner) : self(owner) {}

    ModelNode* self;
    std::string path;
    bool loaded = false;
    standin::render::ModelTraits traits;
    // Callers get raw pointers to these bones. The map keeps each one in place as others are
    // added, so a pointer stays valid until create() clears the map or the node is destroyed.
    std::map<std::string, std::unique_ptr<StandInBone>> bones;  // made on first use
    Vector3 position;
    Vector3 scale{1, 1, 1};
    Quaternion orientation;
    std::string animation;
    bool loop = false;
    bool playing = false;
    IAnimationCallback* callback = nullptr;
    // The parent link and the parent's children list describe the same attachment and must change
    // together. Neither side owns the other.
    ModelNode* parent = nullptr;
    std::string parentBone;
    bool inheritScale = false;
    std::vector<std::pair<ModelNode*, std::string>> children;
    uint64_t updates = 0;
    uint64_t renders = 0;

    // An empty animation list in the traits accepts any non-empty name; otherwise the name must be
    // listed. The restart wish is only recorded and has no effect on the state.
    bool setCurrentAnimation(const char* name, bool loopIt, bool restart) override {
        const std::string wanted = name ? name : "";
        bool plays = loaded && !wanted.empty();
        if (plays && !traits.animations.empty()) {
            plays = std::find(traits.animations.begin(), traits.animations.end(), wanted) != traits.animations.end();
        }
        Event e;
        e.op = Op::NodeSetAnimation;
        e.subject = self;
        e.path = path;
        e.name = wanted;
        e.flag = loopIt;
        e.a = restart ? 1 : 0;
        e.result = plays;
        detail::record(std::move(e));
        // A refused request leaves the previous animation, its loop setting and its playing state
        // as they were.
        if (!plays) return false;
        animation = wanted;
        loop = loopIt;
        playing = true;
        return true;
    }
    const char* getCurrentAnimation() const override { return animation.c_str(); }
    void setCallback(IAnimationCallback* cb) override {
        callback = cb;
        Event e;
        e.op = Op::NodeSetCallback;
        e.subject = self;
        e.path = path;
        e.other = cb;
        detail::record(std::move(e));
    }
    IAnimationCallback* getCallback() const override { return callback; }
    Bone* getBone(const char* name) override {
        if (!loaded || !name) return nullptr;
        // Bones already made are searched first, so asking twice for one name yields the same
        // pointer.
        auto it = bones.find(name);
        if (it != bones.end()) return it->second.get();
        for (const standin::render::BoneTraits& b : traits.bones) {
            if (b.name == name)
                return bones.emplace(name, std::make_unique<StandInBone>(b.name, b.pivot)).first->second.get();
        }
        // With anyBone set, a name missing from the traits gets a bone made up on the spot;
        // otherwise it is unknown and the result is null, which also makes attachNode() refuse it.
        if (!traits.anyBone) return nullptr;
        return bones.emplace(name, std::make_unique<StandInBone>(name, Vector3{})).first->second.get();
    }

    // Clears only the parent's side. The child's parent and parentBone are left to the caller:
    // detachNode() resets them, and the destructor needs no reset because that child is going
    // away.
    void detachChild(ModelNode* child) {
        children.erase(std::remove_if(children.begin(), children.end(),
                                      [&](const std::pair<ModelNode*, std::string>& c) { return c.first == child; }),
                       children.end());
    }
};

namespace qen {
// The allocation may yield null, which is why the methods test impl_ before using it. Such a node
// exists but never counts as loaded.
ModelNode::ModelNode() : impl_(new (std::nothrow) Impl(this)) { detail::addNode(this); }

ModelNode::~ModelNode() {
    detail::removeNode(this);
    if (impl_) {
        // Children are not owned: they stay, loose.
        for (auto& child : impl_->children) {
            // The children's back links are cut here; otherwise their destructors or
            // getWorldTransform() would later follow a pointer to this destroyed node.
            if (child.first->impl_) {
                child.first->impl_->parent = nullptr;
                child.first->impl_->parentBone.clear();
            }
        }
        impl_->children.clear();
        // The parent must forget this node as well, or its list would keep a dangling child.
        if (impl_->parent && impl_->parent->impl_) impl_->parent->impl_->detachChild(this);
        Event e;
        e.op = Op::NodeDestroy;
        e.subject = this;
        e.path = impl_->path;
        detail::record(std::move(e));
    }
    delete impl_;
}

// May be called again on the same node. Bones and the current animation are dropped, so bone
// pointers from before become invalid, while placement, callback, parent and children are kept.
bool ModelNode::create(const char* path, MemoryStream* stream, uint32_t flags) {
    if (!impl_) return false;
    impl_->path = path ? path : "";
    impl_->bones.clear();
    impl_->animation.clear();
    impl_->playing = false;
    // A stream with any bytes counts as loaded without its content being read or the path being
    // looked up. With a null or empty stream the path decides, and the lookup receives the traits
    // to fill in.
    impl_->loaded = stream && stream->length() > 0 ? true : detail::modelLoads(impl_->path, impl_->traits);
    // Default traits replace those of an earlier load, which would otherwise describe the wrong
    // model.
    if (stream && stream->length() > 0) impl_->traits = standin::render::ModelTraits{};
    Event e;
    e.op = Op::NodeCreate;
    e.subject = this;
    e.path = impl_->path;
    e.flag = impl_->loaded;
    e.result = impl_->loaded;
    e.a = static_cast<int32_t>(flags);
    // Whether the resource loader was synchronous while the model loaded.
    e.b = standin::resourceLoaderSynchronous() ? 1 : 0;
    detail::record(std::move(e));
    return impl_->loaded;
}

bool ModelNode::isLoaded() const { return impl_ && impl_->loaded; }
const char* ModelNode::getPath() const { return impl_ ? impl_->path.c_str() : ""; }

void ModelNode::release() {
    Event e;
    e.op = Op::NodeRelease;
    e.subject = this;
    // Goes through getPath() because a node without state can be released too; its path is then
    // empty.
    e.path = getPath();
    detail::record(std::move(e));
    delete this;
}

// Counts and records the call but advances no animation; an animation ends only through
// endAnimation().
void ModelNode::update(float now, float delta, IRenderSystem* renderSystem, const Color4& color) {
    if (!impl_) return;
    ++impl_->updates;
    Event e;
    e.op = Op::NodeUpdate;
    e.subject = this;
    e.path = impl_->path;
    e.values = Vector4{now, delta, 0, 0};
    e.color = color;
    e.other = renderSystem;
    detail::record(std::move(e));
}

void ModelNode::render(IRenderSystem* renderSystem, bool withChildren) {
    if (!impl_) return;
    ++impl_->renders;
    Event e;
    e.op = Op::NodeRender;
    e.subject = this;
    e.path = impl_->path;
    e.flag = withChildren;
    e.other = renderSystem;
    detail::record(std::move(e));
}

// An unloaded node yields null even though its state exists, so implOf() and everything built on
// it see loaded nodes only.
ModelInstance* ModelNode::getModelInstance() { return impl_ && impl_->loaded ? impl_ : nullptr; }
Bone* ModelNode::getBone(const char* name) { return impl_ ? impl_->getBone(name) : nullptr; }

// The getters return references, so the fallback values for a node without state need storage that
// outlives the call.
static const Vector3 kZero{};
static const Vector3 kOne{1, 1, 1};

void ModelNode::setPosition(const Vector3& position) {
    if (!impl_) return;
    impl_->position = position;
    Event e;
    e.op = Op::NodeSetPosition;
    e.subject = this;
    e.path = impl_->path;
    e.vector = position;
    detail::record(std::move(e));
}
const Vector3& ModelNode::getPosition() const { return impl_ ? impl_->position : kZero; }

void ModelNode::setScale(const Vector3& scale) {
    if (!impl_) return;
    impl_->scale = scale;
    Event e;
    e.op = Op::NodeSetScale;
    e.subject = this;
    e.path = impl_->path;
    e.vector = scale;
    detail::record(std::move(e));
}
const Vector3& ModelNode::getScale() const { return impl_ ? impl_->scale : kOne; }

void ModelNode::setOrientation(const Quaternion& orientation) {
    if (!impl_) return;
    impl_->orientation = orientation;
    Event e;
    e.op = Op::NodeSetOrientation;
    e.subject = this;
    e.path = impl_->path;
    e.orientation = orientation;
    detail::record(std::move(e));
}
const Quaternion& ModelNode::getOrientation() const { return impl_ ? impl_->orientation : Quaternion::Identity; }

Matrix4 ModelNode::getWorldTransform() const {
    if (!impl_) return Matrix4{};
    // Scale acts on a point first, then rotation, then translation.
    const Matrix4 local =
        Matrix4::translation(impl_->position) * Matrix4::rotation(impl_->orientation) * Matrix4::scaling(impl_->scale);
    if (!impl_->parent || !impl_->parent->impl_) return local;
    ModelNode* parent = impl_->parent;
    Vector3 pivot;
    // The bone is looked up by name on every call, so a parent reloaded through create() is
    // measured with its new bones.
    if (Bone* bone = parent->impl_->getBone(impl_->parentBone.c_str())) pivot = bone->getTransformedPivot();
    Matrix4 parentWorld = parent->getWorldTransform();
    if (!impl_->inheritScale) {
        const Vector3 s = parent->impl_->scale;
        // The parent's matrix ends with its own scale, so multiplying by the reciprocal cancels
        // just that; a scale the parent inherited from further up remains. The test avoids
        // dividing by zero.
        if (s.x != 0 && s.y != 0 && s.z != 0) parentWorld = parentWorld * Matrix4::scaling(1 / s.x, 1 / s.y, 1 / s.z);
        // The pivot must still follow the parent's size. With a parent scale of 2 and a pivot x of
        // 3, the child sits at 6 along the parent's axis but keeps its own size, as 2 * 1/2 is 1.
        pivot = Vector3{pivot.x * s.x, pivot.y * s.y, pivot.z * s.z};
    }
    return parentWorld * Matrix4::translation(pivot) * local;
}

// The parent must be loaded and own the bone, while the child may be unloaded but must have no
// parent yet; moving it takes a detachNode() first. Slot and mode are only recorded.
bool ModelNode::attachNode(ModelNode* child, const char* bone, bool inheritScale, int32_t slot, int32_t mode) {
    const std::string boneName = bone ? bone : "";
    bool ok = impl_ && impl_->loaded && child && child != this && child->impl_ && !child->impl_->parent &&
              impl_->getBone(boneName.c_str()) != nullptr;
    // A node cannot follow one of its own descendants.
    for (ModelNode* up = impl_ ? impl_->parent : nullptr; ok && up; up = up->impl_ ? up->impl_->parent : nullptr) {
        // With A holding B and B holding C, attaching A to C walks up from C to B and then to A,
        // which is the child, and is refused. A cycle would make getWorldTransform() recurse
        // without end.
        if (up == child) ok = false;
    }
    Event e;
    e.op = Op::NodeAttach;
    e.subject = this;
    e.path = getPath();
    e.other = child;
    e.name = boneName;
    e.flag = inheritScale;
    e.a = slot;
    e.b = mode;
    // Refused attempts are recorded as well, with a false result, before any link changes.
    e.result = ok;
    detail::record(std::move(e));
    if (!ok) return false;
    impl_->children.emplace_back(child, boneName);
    child->impl_->parent = this;
    child->impl_->parentBone = boneName;
    child->impl_->inheritScale = inheritScale;
    return true;
}

bool ModelNode::detachNode(ModelNode* child) {
    // Only a direct child qualifies; a grandchild or a node attached elsewhere is refused, and the
    // attempt is still recorded.
    bool attached = impl_ && child && child->impl_ && child->impl_->parent == this;
    Event e;
    e.op = Op::NodeDetach;
    e.subject = this;
    e.path = getPath();
    e.other = child;
    e.result = attached;
    detail::record(std::move(e));
    if (!attached) return false;
    impl_->detachChild(child);
    child->impl_->parent = nullptr;
    child->impl_->parentBone.clear();
    return true;
}

ModelNode* ModelNode::getParent() const { return impl_ ? impl_->parent : nullptr; }

ModelNode* ModelNodeCreater::create(const char* path, MemoryStream* stream, uint32_t flags) {
    ModelNode* node = new (std::nothrow) ModelNode;
    if (!node) return nullptr;
    // When loading fails the node is deleted here, so the record shows a NodeCreate with a false
    // result followed by a NodeDestroy, and the caller gets null.
    if (!node->create(path, stream, flags)) {
        delete node;
        return nullptr;
    }
    return node;
}
}  // namespace qen

namespace standin::render {
namespace {
// The node's state, reached through its instance (every loaded node has one).
qen::ModelNode::Impl* implOf(const qen::ModelNode* node) {
    qen::ModelInstance* instance = const_cast<qen::ModelNode*>(node)->getModelInstance();
    // The downcast holds because getModelInstance() returns nothing but the node's own Impl or
    // null.
    return instance ? static_cast<qen::ModelNode::Impl*>(instance) : nullptr;
}
}  // namespace

bool nodeInfo(const qen::ModelNode* node, NodeInfo& out) {
    // Asked before the node is dereferenced, since the caller's pointer may belong to a node
    // already destroyed; out is then left untouched.
    if (!isLive(node)) return false;
    out = NodeInfo{};
    out.path = node->getPath();
    out.loaded = node->isLoaded();
    out.position = node->getPosition();
    out.scale = node->getScale();
    out.orientation = node->getOrientation();
    out.parent = node->getParent();
    const qen::ModelNode::Impl* impl = implOf(node);
    // A live but unloaded node still succeeds. Path, placement and parent are filled in, while
    // animation, callback, parentBone, children and counters keep their defaults.
    if (!impl) return true;
    out.animation = impl->animation;
    out.loop = impl->loop;
    out.playing = impl->playing;
    out.callback = impl->callback;
    out.parentBone = impl->parentBone;
    for (const auto& c : impl->children) out.children.emplace_back(c.first, c.second);
    out.updates = impl->updates;
    out.renders = impl->renders;
    return true;
}

// The result says whether a callback was called, not whether an animation ended: without a
// callback the end is recorded and the answer is still false.
bool endAnimation(qen::ModelNode* node) {
    qen::ModelNode::Impl* impl = isLive(node) ? implOf(node) : nullptr;
    if (!impl) return false;
    qen::ModelNode::Impl& i = *impl;
    if (i.animation.empty()) return false;
    // A looping animation goes on playing after its end is reported. The name is kept in both
    // cases, so the end can be reported again.
    if (!i.loop) i.playing = false;
    qen::IAnimationCallback* callback = i.callback;
    Event e;
    e.op = Op::AnimationEnd;
    e.subject = node;
    e.path = i.path;
    e.name = i.animation;
    e.other = callback;
    // Recorded ahead of the callback, so events the callback causes, such as the start of a next
    // animation, come after this one.
    detail::record(std::move(e));
    if (!callback) return false;
    // The node may be changed or gone after this.
    callback->onAnimationEnd(&i);
    return true;
}
}  // namespace standin::render
