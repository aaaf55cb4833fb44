// The stand-in's display views and scheme-centre records: a recording view
// factory for IVisualManager::createView with a count of live views, and the
// equipment and appearance records that tests set.
//
// Wiring: the host's visual manager answers createView with
//   standin::views().createView(type, stream, length)
// and the entity client's scheme centre its equipment and appearance records
// from standin::views().
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "client/ISchemeCenter.h"
#include "client/IVisualManager.h"
#include "lumetra/Color.h"

namespace qen {
class MemoryStream;
}

namespace standin {

// One call that a view received, in order.
struct ViewCall {
    enum Kind { kSetFlag, kSetState, kCommand, kAttach, kDetach, kRelease } kind = kSetFlag;
    int32_t cmd = 0;     // kCommand
    int64_t p1 = 0;      // kCommand: first parameter; kSetFlag, kSetState: the value
    int64_t p2 = 0;      // kCommand: second parameter
    float scale = 0.0f;  // command 1: the float that p2 pointed at
    qen::Color4 colour;  // command 2: the colour that p2 pointed at
};

class RecordingView final : public EntityView {
public:
    RecordingView(uint32_t type, std::vector<uint8_t> description, bool synchronous, uint32_t flags)
        : type_(type), description_(std::move(description)), synchronous_(synchronous), flags_(flags) {}

    uint32_t getFlag() override { return flags_; }
    void setFlag(uint32_t flags) override;
    bool hasFlags(uint32_t flags) override { return (flags_ & flags) == flags; }
    void setState(uint32_t state) override;
    int32_t command(int32_t cmd, intptr_t param1, intptr_t param2) override;
    bool attach(void* parent) override;
    void detach() override;
    void release() override;
    // Drawn outside the scene: the last place and the counts of updates and renders.
    void setPosition(const qen::Vector3& position) override { position_ = position; }
    void update(float, float) override { ++updates_; }
    void render(qen::IRenderSystem*) override { ++renders_; }
    // A view of no entity, outside the scene: no rectangle, no point, no facing.
    IEntity* getEntity() override { return nullptr; }
    void getRect(ViewRect& rect) override { rect = ViewRect{}; }
    void getPosition(MapPoint& world) override { world = MapPoint{}; }
    int32_t getDirection() override { return direction_; }
    void setDirection(int32_t degrees) override { direction_ = degrees; }

    uint32_t type() const { return type_; }
    // The view description as read from the stream.
    const std::vector<uint8_t>& description() const { return description_; }
    // Whether the resource loader was synchronous when the view was made.
    bool madeSynchronously() const { return synchronous_; }
    uint32_t flags() const { return flags_; }
    uint32_t state() const { return state_; }
    bool attached() const { return parent_ != nullptr; }
    bool released() const { return releases_ > 0; }
    uint32_t releaseCount() const { return releases_; }
    const qen::Vector3& position() const { return position_; }
    uint32_t updates() const { return updates_; }
    uint32_t renders() const { return renders_; }
    const std::vector<ViewCall>& calls() const { return calls_; }
    // The calls as short texts: "flag 0x80001", "state 0", "cmd 14 0 0",
    // "cmd 1 3 x1.50" (scale), "cmd 2 3 rgba 1.000 0.502 0.000 1.000", "attach", "detach", "release".
    std::vector<std::string> callTexts() const;
    // Only the commands, as texts.
    std::vector<std::string> commandTexts() const;

private:
    uint32_t type_;
    std::vector<uint8_t> description_;
    bool synchronous_;
    uint32_t flags_;
    uint32_t state_ = 0;
    void* parent_ = nullptr;
    uint32_t releases_ = 0;
    std::vector<ViewCall> calls_;
    qen::Vector3 position_;
    uint32_t updates_ = 0;
    uint32_t renders_ = 0;
    int32_t direction_ = 0;
};

class StandInViews final {
public:
    // Flags of a new view.
    static constexpr uint32_t kNewViewFlags = 0x40000;

    // --- what the host's visual manager forwards
    EntityView* createView(uint32_t type, qen::MemoryStream* stream, uint32_t length);

    // --- what the scheme centre forwards (null: no record)
    const SEquipRule* getEquipRule(uint32_t itemId, uint32_t flag);
    const SAppearanceRule* getAppearanceRule(uint32_t itemId, uint32_t sex);

    // --- set by tests
    void setEquipRule(uint32_t itemId, const SEquipRule& rule) { equip_[itemId] = rule; }
    void setAppearanceRule(uint32_t itemId, uint32_t sex, const SAppearanceRule& rule) {
        appearance_[{itemId, sex}] = rule;
    }
    // The next n createView calls answer null (0: none).
    void failCreates(uint32_t n) { failCreates_ = n; }

    // --- records
    // Every view made since the last clear, released ones included, in order.
    size_t viewCount() const { return views_.size(); }
    RecordingView* view(size_t index) const { return index < views_.size() ? views_[index].get() : nullptr; }
    size_t liveViews() const;
    // Lookups of the scheme centre, in order: "equip 101", "appearance 101 sex 1".
    const std::vector<std::string>& lookups() const { return lookups_; }
    // One line per view not released ("view 0 type 5 live"), for the teardown check.
    std::vector<std::string> leftovers() const;

    // Drops every view, record and table.
    void clear();
    // Drops the views and the records; the tables stay.
    void clearViews();

private:
    std::vector<std::unique_ptr<RecordingView>> views_;
    std::map<uint32_t, SEquipRule> equip_;
    std::map<std::pair<uint32_t, uint32_t>, SAppearanceRule> appearance_;
    std::vector<std::string> lookups_;
    uint32_t failCreates_ = 0;
};

// The process's one instance.
StandInViews& views();

}  // namespace standin
