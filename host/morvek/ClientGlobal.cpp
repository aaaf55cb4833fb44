// The host's service object, installed by the stand-in host while it lives.
#include <atomic>
#include "host/morvek/StandIn.h"
#include "morvek/ClientGlobal.h"

namespace {
std::atomic<IClientGlobal*> gClientGlobal{nullptr};
}

namespace qen {
IClientGlobal* getClientGlobal() { return gClientGlobal.load(); }
}  // namespace qen

namespace standin {
void setClientGlobal(IClientGlobal* global) { gClientGlobal.store(global); }
}  // namespace standin
