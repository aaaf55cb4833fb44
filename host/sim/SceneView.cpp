/*
 * Holds the view calls that depend on the owning entity, and logs each command before answering
 * it.
 */
#include "host/sim/SceneView.h"

#include "host/sim/StandInEntity.h"

namespace standin {

int32_t SceneView::command(int32_t cmd, intptr_t param1, intptr_t param2) {
    commands_.push_back(Command{cmd, param1, param2});
    // param1 is the address that receives the result; without an owner nothing is written and 0 is
    // returned.
    if (cmd == kViewCommandMoveEnd && param1 && owner_) {
        *reinterpret_cast<MapTile*>(param1) = owner_->moveEnd();
        return 1;
    }
    if (cmd == kViewCommandColour && param1) {
        *reinterpret_cast<qen::Color4*>(param1) = colour_;
        return 1;
    }
    return 0;
}

IEntity* SceneView::getEntity() { return owner_; }

void SceneView::getPosition(MapPoint& world) { world = owner_ ? owner_->worldPosition() : position_; }

}  // namespace standin
