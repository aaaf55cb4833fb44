// The host's visual manager: the pre-render sink and the enabled switch.
#pragma once
#include "client/IVisualManager.h"
#include "host/sim/StandInViews.h"

namespace standin {
class VisualManager final : public IVisualManager {
public:
    void setPreRenderSink(IPreRenderSink* sink) override { sink_ = sink; }
    IPreRenderSink* getPreRenderSink() override { return sink_; }
    bool isEnabled() override { return enabled_; }
    void setEnabled(bool enabled) override { enabled_ = enabled; }
    EntityView* createView(uint32_t type, qen::MemoryStream* stream, uint32_t length) override {
        return views().createView(type, stream, length);
    }
    IPreRenderSink* sink() const { return sink_; }

private:
    IPreRenderSink* sink_ = nullptr;
    bool enabled_ = true;
};
}  // namespace standin
