// The stand-in's minimap host: a minimap picture, the scene view, entity views
// and the hero's area, as tests set them; records setFullRelease calls.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "client/IMinimapHost.h"

namespace standin {

class StandInMiniMap final : public IMiniMap {
public:
    const int32_t* getWorldRect() override { return rect_; }
    bool isActive() override { return active_; }
    void setFullRelease(bool release) override { releases_.push_back(release); }

    void setWorldRect(int32_t l, int32_t t, int32_t r, int32_t b) {
        rect_[0] = l;
        rect_[1] = t;
        rect_[2] = r;
        rect_[3] = b;
    }
    void setActive(bool active) { active_ = active; }
    const std::vector<bool>& releases() const { return releases_; }

private:
    int32_t rect_[4] = {0, 0, 25600, 25600};
    bool active_ = true;
    std::vector<bool> releases_;
};

class StandInMinimapHost final : public IMinimapHost {
public:
    IMiniMap* getMiniMap() override { return present_ ? &miniMap_ : nullptr; }
    const int32_t* getViewRect() override { return viewRect_; }
    bool entityView(uint32_t index, MinimapEntityView* out) override {
        if (index >= views_.size() || !out) return false;
        *out = views_[index];
        return true;
    }
    bool heroTile(MinimapPoint* tile) override {
        if (!hasHero_) return false;
        if (tile) *tile = heroTile_;
        return true;
    }
    // The stand-in's map: 64 world units per tile.
    MinimapPoint mapTileToWorld(const MinimapPoint& t) override { return {t.x * 64, t.y * 64}; }
    MinimapPoint worldToTile(const MinimapPoint& w) override { return {w.x / 64, w.y / 64}; }
    const char* getCurrentArea(uint32_t* areaId) override {
        if (areaId) *areaId = areaId_;
        return areaName_.c_str();
    }

    // --- set by tests
    void setPresent(bool present) { present_ = present; }
    StandInMiniMap& miniMap() { return miniMap_; }
    void setViewRect(int32_t l, int32_t t, int32_t r, int32_t b) {
        viewRect_[0] = l;
        viewRect_[1] = t;
        viewRect_[2] = r;
        viewRect_[3] = b;
    }
    std::vector<MinimapEntityView>& views() { return views_; }
    void setHero(bool present, MinimapPoint tile = {}) {
        hasHero_ = present;
        heroTile_ = tile;
    }
    void setArea(uint32_t id, const std::string& name) {
        areaId_ = id;
        areaName_ = name;
    }

private:
    bool present_ = true;
    StandInMiniMap miniMap_;
    int32_t viewRect_[4] = {0, 0, 0, 0};
    std::vector<MinimapEntityView> views_;
    bool hasHero_ = false;
    MinimapPoint heroTile_;
    uint32_t areaId_ = 0;
    std::string areaName_;
};

}  // namespace standin
