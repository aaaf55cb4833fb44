// A render system that draws nothing and records what it was asked: the
// viewport, the three matrices, the model passes and unprojections.
#pragma once
#include <cstdint>
#include "client/IRenderSystem.h"
#include "lumetra/Export.h"

namespace standin::render {
class LUMETRA_API RecordingRenderSystem final : public qen::IRenderSystem {
public:
    RecordingRenderSystem();
    ~RecordingRenderSystem();
    RecordingRenderSystem(const RecordingRenderSystem&) = delete;
    RecordingRenderSystem& operator=(const RecordingRenderSystem&) = delete;

    void getWindowSize(uint32_t* width, uint32_t* height) override;
    void getViewport(int32_t* x, int32_t* y, int32_t* width, int32_t* height) override;
    void setViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
    qen::Matrix4 getProjectionMatrix() override { return projection_; }
    void setProjectionMatrix(const qen::Matrix4& matrix) override;
    qen::Matrix4 getViewMatrix() override { return view_; }
    void setViewMatrix(const qen::Matrix4& matrix) override;
    qen::Matrix4 getWorldMatrix() override { return world_; }
    void setWorldMatrix(const qen::Matrix4& matrix) override;
    void beginModelPass() override;
    void endModelPass() override;
    qen::Vector3 unproject(const qen::Vector3& windowPoint) override;

    // The window (and the viewport, which follows it to the whole window).
    void setWindowSize(uint32_t width, uint32_t height);
    // Model passes begun and not ended (0 when balanced; negative: ended too often).
    int32_t modelPassDepth() const { return modelPassDepth_; }

private:
    uint32_t width_ = 1024;
    uint32_t height_ = 768;
    int32_t viewport_[4] = {0, 0, 1024, 768};
    qen::Matrix4 projection_;
    qen::Matrix4 view_;
    qen::Matrix4 world_;
    int32_t modelPassDepth_ = 0;
};
}  // namespace standin::render
