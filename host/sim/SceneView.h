// A view of the stand-in's scene: the one view of an entity (its owner), or a
// view of no entity that a test puts into the scene. Flags, colour, facing and
// rectangle are the view's own; the position of an owned view is its entity's.
#pragma once
#include <cstdint>
#include <vector>
#include "client/IVisualManager.h"
#include "lumetra/Color.h"

namespace standin {

class StandInEntity;

class SceneView final : public EntityView {
public:
    // A person-sized figure: 64 pixels wide, 96 high, anchored at its feet.
    static constexpr ViewRect kDefaultRect{-32, -96, 32, 0};

    struct Command {
        int32_t cmd;
        intptr_t param1;
        intptr_t param2;
    };

    explicit SceneView(uint32_t flags = 0, StandInEntity* owner = nullptr) : flags_(flags), owner_(owner) {}

    uint32_t getFlag() override { return flags_; }
    void setFlag(uint32_t flags) override { flags_ = flags; }
    bool hasFlags(uint32_t flags) override { return (flags_ & flags) == flags; }
    void setState(uint32_t state) override { state_ = state; }
    // kViewCommandMoveEnd and kViewCommandColour are answered (1 when written);
    // every command is recorded.
    int32_t command(int32_t cmd, intptr_t param1, intptr_t param2) override;
    bool attach(void*) override { return true; }
    void detach() override {}
    // The scene's views belong to their entity or to the test: nothing to destroy.
    void release() override {}
    void setPosition(const qen::Vector3&) override {}
    void update(float, float) override {}
    void render(qen::IRenderSystem*) override {}
    IEntity* getEntity() override;
    void getRect(ViewRect& rect) override { rect = rect_; }
    void getPosition(MapPoint& world) override;
    int32_t getDirection() override { return direction_; }
    void setDirection(int32_t degrees) override {
        direction_ = degrees;
        directions_.push_back(degrees);
    }

    // --- set by the world and by tests
    void setRect(const ViewRect& rect) { rect_ = rect; }
    void setColour(const qen::Color4& colour) { colour_ = colour; }
    void setAlpha(float alpha) { colour_.a = alpha; }
    // The position of a view of no entity (an owned view follows its entity).
    void setWorldPosition(const MapPoint& world) { position_ = world; }
    // The facing without a record of it.
    void turnTo(int32_t degrees) { direction_ = degrees; }
    StandInEntity* owner() const { return owner_; }

    // --- records
    uint32_t state() const { return state_; }
    const std::vector<Command>& commands() const { return commands_; }
    // Every setDirection, in order.
    const std::vector<int32_t>& directions() const { return directions_; }

private:
    uint32_t flags_;
    StandInEntity* owner_;
    uint32_t state_ = 0;
    ViewRect rect_ = kDefaultRect;
    qen::Color4 colour_{1.0f, 1.0f, 1.0f, 1.0f};
    MapPoint position_;
    int32_t direction_ = 0;
    std::vector<Command> commands_;
    std::vector<int32_t> directions_;
};

}  // namespace standin
