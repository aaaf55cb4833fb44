// The stand-in's real UDP sockets: bound on 127.0.0.1 at the asked port (a busy
// port gives no socket), datagrams handed to the handler on the host's thread
// by pollUdpSockets(), once per frame.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "morvek/Connection.h"
#include "morvek/Export.h"

namespace standin {
// A socket on 127.0.0.1:port (0: a port of the system's choice), or null when
// the port is busy, no handler is given or no socket could be made.
MORVEK_API qen::IUDPSocket* createUdpSocketImpl(uint16_t port, qen::IUDPHandler* handler);
// The most datagrams one socket hands out per poll: a peer that keeps
// sending cannot hold the host's frame, the rest waits for the next polls.
constexpr uint32_t kDatagramsPerPoll = 64;
// Reads the waiting datagrams of every live socket, at most kDatagramsPerPoll
// each, and calls its handler (OnRecv with the sender's dotted address, or
// OnError with the errno value). Handlers may close sockets.
MORVEK_API void pollUdpSockets();
// One line per socket not closed yet ("udp socket on port 4000"), for the
// teardown check.
MORVEK_API std::vector<std::string> liveUdpSockets();
}  // namespace standin
