// The host's visual manager: the pre-render sink and the enabled switch.
#pragma once
#include "client/IVisualManager.h"

namespace standin {
class VisualManager final : public IVisualManager {
public:
    void setPreRenderSink(IPreRenderSink* sink) override { sink_ = sink; }
    IPreRenderSink* getPreRenderSink() override { return sink_; }
    bool isEnabled() override { return enabled_; }
    void setEnabled(bool enabled) override { enabled_ = enabled; }
    IPreRenderSink* sink() const { return sink_; }

private:
    IPreRenderSink* sink_ = nullptr;
    bool enabled_ = true;
};
}  // namespace standin
