// The stand-in's minimap picture of the current map: it covers the whole map
// (from the map's origin over its width and height in world units) unless a
// test set another rectangle; active unless a test said otherwise. Records the
// full-release notices.
#pragma once
#include <cstdint>
#include <vector>
#include "client/IMiniMap.h"

namespace standin {

class StandInMiniMap final : public IMiniMap {
public:
    const int32_t* getWorldRect() override { return rect_; }
    bool isActive() override { return active_; }
    void setFullRelease(bool release) override { releases_.push_back(release); }

    // The rectangle that the map covers, unless one was set.
    void cover(int32_t l, int32_t t, int32_t r, int32_t b) {
        if (!fixed_) assign(l, t, r, b);
    }
    void setWorldRect(int32_t l, int32_t t, int32_t r, int32_t b) {
        fixed_ = true;
        assign(l, t, r, b);
    }
    void setActive(bool active) { active_ = active; }
    const std::vector<bool>& releases() const { return releases_; }

private:
    void assign(int32_t l, int32_t t, int32_t r, int32_t b) {
        rect_[0] = l;
        rect_[1] = t;
        rect_[2] = r;
        rect_[3] = b;
    }

    int32_t rect_[4] = {0, 0, 0, 0};
    bool fixed_ = false;
    bool active_ = true;
    std::vector<bool> releases_;
};

}  // namespace standin
