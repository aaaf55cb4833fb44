// The host's minimap picture of the current map (IMapView::getMiniMap).
#pragma once
#include <cstdint>

class IMiniMap {
public:
    // left, top, right, bottom of the world (world units) that the picture covers.
    virtual const int32_t* getWorldRect() = 0;
    // False while the picture is not ready to be drawn on.
    virtual bool isActive() = 0;
    // Told before (true) and after (false) the icons are released and made anew.
    virtual void setFullRelease(bool release) = 0;

protected:
    ~IMiniMap() = default;
};
