// The host's visual manager: the pre-render sink and the enabled switch.
#pragma once
#include <vector>
#include "client/IVisualManager.h"
#include "host/morvek/StandIn.h"
#include "host/sim/StandInViews.h"

namespace standin {
// Keeps what the library asks of the visual manager so that it can be read back: effects and
// selections are appended to lists in call order and nothing is drawn. Only createView hands its
// work on, to the shared views(). The view and sink pointers are stored as given and never deleted
// here.
class VisualManager final : public IVisualManager {
public:
    void setPreRenderSink(IPreRenderSink* sink) override { sink_ = sink; }
    IPreRenderSink* getPreRenderSink() override { return sink_; }
    bool isEnabled() override {
        noteHostCall("visual switch get");
        return enabled_;
    }
    // The call is noted even when the value stays the same.
    void setEnabled(bool enabled) override {
        noteHostCall(enabled ? "visual switch on" : "visual switch off");
        enabled_ = enabled;
    }
    EntityView* createView(uint32_t type, qen::MemoryStream* stream, uint32_t length) override {
        return views().createView(type, stream, length);
    }
    IPreRenderSink* sink() const { return sink_; }
    // Visual effects and the selected object, as the library asked for them.
    struct EffectCall {
        EntityView* view;
        uint32_t effectId;
        bool added;  // false: removed
    };
    // The last two arguments are dropped; a record holds only the view, the effect id and the
    // direction.
    void addEffect(EntityView* view, uint32_t effectId, uint32_t, uint32_t) override {
        effects_.push_back({view, effectId, true});
    }
    // Appends a record too, so adding and removing one effect leaves two entries, not none.
    void removeEffect(EntityView* view, uint32_t effectId) override { effects_.push_back({view, effectId, false}); }
    struct GroundEffect {
        uint32_t effectId;
        int32_t x, y;
    };
    void playGroundEffect(uint32_t effectId, int32_t x, int32_t y) override { ground_.push_back({effectId, x, y}); }
    const std::vector<GroundEffect>& groundEffects() const { return ground_; }
    const std::vector<EffectCall>& effectCalls() const { return effects_; }
    void setSelected(EntityView* view) { selected_.push_back(view); }
    // Every setSelectedObject, in order (null: cleared).
    const std::vector<EntityView*>& selectedObjects() const { return selected_; }
    // Empties the three record lists only; the sink and the enabled switch keep their values.
    void clearEffectRecords() {
        effects_.clear();
        selected_.clear();
        ground_.clear();
    }

private:
    IPreRenderSink* sink_ = nullptr;
    bool enabled_ = true;
    std::vector<EffectCall> effects_;
    std::vector<EntityView*> selected_;
    std::vector<GroundEffect> ground_;
};
}  // namespace standin
