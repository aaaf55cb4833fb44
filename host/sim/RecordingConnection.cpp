/*
 * Plays the server connection without a network: outgoing calls are stored, and the raise methods
 * and receive() pass events to the current handler. A connect() only records the request; the
 * connection counts as up once raiseConnected() runs.
 */
#include "host/sim/RecordingConnection.h"

namespace standin {
bool RecordingConnection::connect(const char* address, uint16_t port) {
    // A null address is recorded as an empty string, though the call then returns false.
    connects_.push_back(ConnectRequest{address ? address : "", port});
    hasRemote_ = false;
    return address != nullptr;
}

bool RecordingConnection::getRemoteAddress(std::string& address, uint16_t& port) {
    if (!hasRemote_) return false;
    address = remoteAddress_;
    port = remotePort_;
    return true;
}

void RecordingConnection::setRemoteAddress(const std::string& address, uint16_t port) {
    remoteAddress_ = address;
    remotePort_ = port;
    hasRemote_ = true;
}

bool RecordingConnection::send(const void* bytes, uint32_t length, uint32_t flags) {
    // Null bytes with length 0 pass and are recorded as an empty message.
    if (!bytes && length != 0) return false;
    const auto* p = static_cast<const uint8_t*>(bytes);
    sent_.push_back(SentMessage{std::vector<uint8_t>(p, p + length), flags});
    return true;
}

void RecordingConnection::disconnect() {
    // No event is raised here; OnDisconnected comes only from raiseDisconnected().
    ++disconnects_;
    connected_ = false;
}

void RecordingConnection::raiseConnected() {
    // State and address are set before the handler runs, so it can query both inside OnConnected.
    connected_ = true;
    if (!connects_.empty()) setRemoteAddress(connects_.back().address, connects_.back().port);
    if (qen::IConnectionEventHandler* h = handler_) h->OnConnected(this);
}

void RecordingConnection::raiseDisconnected(uint32_t reason) {
    connected_ = false;
    if (qen::IConnectionEventHandler* h = handler_) h->OnDisconnected(this, reason);
}

void RecordingConnection::raiseError(uint32_t code) {
    if (qen::IConnectionEventHandler* h = handler_) h->OnError(this, code);
}

void RecordingConnection::receive(const std::vector<uint8_t>& bytes) {
    if (qen::IConnectionEventHandler* h = handler_) h->OnRecv(this, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void RecordingConnection::clearRecords() {
    connects_.clear();
    sent_.clear();
    disconnects_ = 0;
}
}  // namespace standin
