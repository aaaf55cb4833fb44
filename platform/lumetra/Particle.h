// The render engine's particle system switches.
#pragma once
#include "lumetra/Export.h"

namespace qen {
class LUMETRA_API ParticleSystem {
public:
    // 2.5D mode: particles are laid out for the tilted map view (on) or for
    // free 3D models (off). Process-wide.
    static void set25dMode(bool on);
    static bool is25dMode();
};
}  // namespace qen
