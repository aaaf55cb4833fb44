// UDP sockets: made by the factory that the stand-in host installs; without
// one there are none (as if every port were busy).
#include "morvek/Connection.h"
#include <mutex>
#include "host/morvek/StandIn.h"

namespace {
struct UdpState {
    std::mutex mutex;
    standin::UdpSocketFactory factory;
};
UdpState& udp() {
    static UdpState s;
    return s;
}
}  // namespace

namespace qen {
IUDPSocket* createUdpSocket(uint16_t port, IUDPHandler* handler) {
    standin::UdpSocketFactory factory;
    {
        std::lock_guard<std::mutex> lock(udp().mutex);
        factory = udp().factory;
    }
    if (!factory || !handler) return nullptr;
    return factory(port, handler);
}
}  // namespace qen

namespace standin {
void setUdpSocketFactory(UdpSocketFactory factory) {
    std::lock_guard<std::mutex> lock(udp().mutex);
    udp().factory = std::move(factory);
}
}  // namespace standin
