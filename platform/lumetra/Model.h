// Models of the render engine: a model node (a loaded model placed in the
// scene), its instance (skeleton and animation), bones and the animation
// callback.
#pragma once
#include <cstdint>
#include "lumetra/Color.h"
#include "lumetra/Export.h"
#include "lumetra/Matrix.h"
#include "lumetra/Quaternion.h"
#include "lumetra/Vector.h"

namespace qen {
class IRenderSystem;
class MemoryStream;
class ModelInstance;

// Told when the one-shot animation of an instance ends.
class IAnimationCallback {
public:
    virtual void onAnimationEnd(ModelInstance* instance) = 0;

protected:
    ~IAnimationCallback() = default;
};

// A bone of a model's skeleton.
class LUMETRA_API Bone {
public:
    virtual const char* getName() const = 0;
    // The pivot in the model's own space, as the current pose moves it.
    virtual Vector3 getTransformedPivot() const = 0;

protected:
    ~Bone() = default;
};

// The animated part of a loaded model; owned by its node.
class LUMETRA_API ModelInstance {
public:
    // Plays the named animation, looping or once. `restart`: start it over
    // even when it is the one playing. False when the model has no such animation.
    virtual bool setCurrentAnimation(const char* name, bool loop, bool restart) = 0;
    // The animation playing ("" for none).
    virtual const char* getCurrentAnimation() const = 0;
    // The receiver of the end of the one-shot animation, or null for none.
    virtual void setCallback(IAnimationCallback* callback) = 0;
    virtual IAnimationCallback* getCallback() const = 0;
    // The bone of that name, or null.
    virtual Bone* getBone(const char* name) = 0;

protected:
    ~ModelInstance() = default;
};

// A model placed in the scene. Made with new and create(); a node whose
// create failed is deleted; a loaded node is ended with release().
// Attached children are not owned: releasing a node detaches them, and
// releasing a child detaches it from its parent.
class LUMETRA_API ModelNode {
public:
    ModelNode();
    virtual ~ModelNode();
    ModelNode(const ModelNode&) = delete;
    ModelNode& operator=(const ModelNode&) = delete;

    // Loads the model file (a path under the client root) or, when `stream`
    // is not null, from its bytes. Flags as the engine numbers them.
    bool create(const char* path, MemoryStream* stream, uint32_t flags);
    bool isLoaded() const;
    // The file the node was created from.
    const char* getPath() const;

    // Destroys the node.
    virtual void release();

    // Advances animations to `now` (ms), `delta` ms after the last update.
    void update(float now, float delta, IRenderSystem* renderSystem, const Color4& color);
    void render(IRenderSystem* renderSystem, bool withChildren);

    // Null until the node has loaded.
    ModelInstance* getModelInstance();
    // The bone of that name (null without one or before loading).
    Bone* getBone(const char* name);

    void setPosition(const Vector3& position);
    const Vector3& getPosition() const;
    void setScale(const Vector3& scale);
    const Vector3& getScale() const;
    void setOrientation(const Quaternion& orientation);
    const Quaternion& getOrientation() const;
    // Position, orientation and scale, after the parent's bone when attached.
    Matrix4 getWorldTransform() const;

    // Makes `child` follow the bone of this node. `inheritScale`: the child
    // takes this node's scale too. False without a child, when the child is
    // this node or already attached elsewhere, or without the bone.
    bool attachNode(ModelNode* child, const char* bone, bool inheritScale, int32_t slot, int32_t mode);
    // False when `child` is not attached to this node.
    bool detachNode(ModelNode* child);
    ModelNode* getParent() const;

    struct Impl;

private:
    Impl* impl_;
};

// Makes and loads a node in one step: the node, or null when it did not load.
class LUMETRA_API ModelNodeCreater {
public:
    static ModelNode* create(const char* path, MemoryStream* stream, uint32_t flags);
};
}  // namespace qen
