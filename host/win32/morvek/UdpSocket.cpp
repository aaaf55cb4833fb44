// The Windows stand-in has no UDP sockets: the gateway's UDP port is then
// "not bound", which the library handles as a busy port. (The Linux stand-in
// binds real sockets on 127.0.0.1; the Windows build is not run against a
// gateway.)
#include "host/morvek/UdpSocket.h"

namespace standin {
qen::IUDPSocket* createUdpSocketImpl(uint16_t, qen::IUDPHandler*) { return nullptr; }
void pollUdpSockets() {}
std::vector<std::string> liveUdpSockets() { return {}; }
}  // namespace standin
