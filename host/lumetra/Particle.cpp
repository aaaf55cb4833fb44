// The particle system's 2.5D switch of the render-engine stand-in.
#include "lumetra/Particle.h"
#include "host/lumetra/Registry.h"

namespace qen {
void ParticleSystem::set25dMode(bool on) {
    standin::render::detail::setParticle25d(on);
    standin::render::Event e;
    e.op = standin::render::Op::Particle25dMode;
    e.flag = on;
    standin::render::detail::record(std::move(e));
}

bool ParticleSystem::is25dMode() { return standin::render::detail::particle25d(); }
}  // namespace qen
