// The host's service object, installed by the stand-in host while it lives.
#include "morvek/ClientGlobal.h"
#include <atomic>
#include "host/morvek/StandIn.h"

namespace {
std::atomic<IClientGlobal*> gClientGlobal{nullptr};
}

namespace qen {
IClientGlobal* getClientGlobal() { return gClientGlobal.load(); }
}  // namespace qen

namespace standin {
void setClientGlobal(IClientGlobal* global) { gClientGlobal.store(global); }
}  // namespace standin
