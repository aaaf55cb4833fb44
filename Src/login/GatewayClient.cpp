// Spreads gateway broadcasts from client to client and falls back to the gateway when peers stay
// silent. An order arrives in onMessage, is stored in pending_, dispatched locally and sent out by
// sendToPeers; acks coming in through OnRecv shrink the stored peer list, and OnTimer resends or
// relays what is left. In the other direction, a peer's data datagram is checked, remembered in
// receivedIds_, acknowledged and then dispatched. start() must run before any of this, since it
// creates the socket, arms the timer and takes the module, while stop() undoes those three steps
// and leaves both containers filled.
#define CTRL_SOURCE "..\\Src\\GatewayClient"
#include "GatewayClient.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "Buffer.h"
#include "EventArgs.h"
#include "FailurePolicy.h"
#include "FormBase.h"
#include "FormManager.h"
#include "HostServices.h"
#include "Log.h"
#include "PingReplyer.h"
#include "SMsgHead.h"
#include "client/IClientGlobal.h"
#include "morvek/Application.h"
#include "morvek/ClientGlobal.h"
#include "morvek/IniFile.h"
#include "morvek/WinTime.h"

uint32_t gResumeToken = 0;
bool gResumeBarred = false;

namespace {
// Module 12 is the login server's: a peer must not be able to play its part,
// nor the gateway's own (a redirect, a resume token).
constexpr uint16_t kLoginServerModule = 12;

// type byte + BroadcastHeader {u32 packetId, u32 recipientIp, u16 payloadLength}
constexpr uint32_t kDataHeaderSize = 10;
// type byte + AckHeader {u32 packetId, u32 recipientIp}
constexpr uint32_t kAckHeaderSize = 8;
// A broadcast peer in an order: u32 peerId, u32 ipv4, u16 port (network order).
constexpr uint32_t kOrderPeerSize = 10;
// The payload length of a data datagram is a u16.
constexpr std::size_t kMaxDatagramPayload = 0xFFFF;

// Shared by gateway orders and peer datagrams, so both reach the client's handlers by the same
// route as server messages. With no dispatcher the message is dropped.
void dispatchToSelf(const uint8_t* bytes, uint32_t length) {
    if (IMessageDispatcher* d = host::dispatcher()) d->dispatch(bytes, length);
}

// Fields the gateway sends in network byte order, read as little-endian.
uint32_t fromNetwork32(uint32_t v) {
    // Reverses the four bytes: 0x01020304 becomes 0x04030201. The first octet sent thus ends up in
    // the most significant byte, the layout dottedText prints from.
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

// The bytes 1F 90 are read as 0x901F and become 0x1F90, port 8080.
uint16_t fromNetwork16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

// The address as dotted text, first octet in the most significant byte.
void dottedText(uint32_t ipv4, char (&out)[16]) {
    // Four octets of three digits and three dots take 15 characters, so with the terminator the
    // longest text exactly fills the 16 bytes.
    std::snprintf(out, sizeof out, "%u.%u.%u.%u", (ipv4 >> 24) & 0xFFu, (ipv4 >> 16) & 0xFFu, (ipv4 >> 8) & 0xFFu,
                  ipv4 & 0xFFu);
}

// A payload a peer may hand us: one whole message, of a module that is
// neither the gateway's nor the login server's.
bool acceptablePeerPayload(const uint8_t* payload, uint32_t length) {
    if (length < kMsgHeadSize) return false;
    const SMsgHead head = readMsgHead(payload);
    return head.module != kGatewayModule && head.module != kLoginServerModule;
}

// A broadcast order carrying another broadcast order: dispatching it would
// recurse once per level, as deep as the server's bytes go.
bool isNestedBroadcast(const uint8_t* payload, uint32_t length) {
    if (length < kMsgHeadSize) return false;
    const SMsgHead head = readMsgHead(payload);
    return head.module == kGatewayModule && head.action == MSG_GATEWAY_BROADCAST;
}
}  // namespace

void GatewayClient::forgetResumeValues() noexcept {
    gResumeToken = 0;
    gResumeBarred = false;
}

GatewayClient::GatewayClient() noexcept = default;

GatewayClient::~GatewayClient() {
    closeSocket();
    releaseHostRegistrations();
}

// The pointer holds until the record is erased, which a last ack or a timer tick can do, so it
// should not be kept across calls.
const GatewayClient::BroadcastRecord* GatewayClient::pendingRecord(uint32_t packetId) const noexcept {
    const auto it = pending_.find(packetId);
    return it == pending_.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------- connection

void GatewayClient::start() noexcept {
    ++starts_;
    CTRL_GUARDED("GatewayClient::start", [this] {
        // An existing socket means the setup was already done, so a repeated start just sends the
        // NAT report again. With EnableUDP set to 0 the report still goes out, but no socket,
        // timer or module handler is set up here.
        if (!socket_) {
            const qen::IniFile ini("config.ini");
            if (ini.getInt("Network", "EnableUDP", 1) != 0) {
                noResume_ = false;
                // The first free port above the unbound value.
                uint16_t port = kUnboundPort;
                // The port is raised before each try, so 7277 itself is never bound: the tries run
                // from 7278 up to and including 7378.
                while (!socket_ && port < kLastPort) {
                    ++port;
                    socket_ = qen::createUdpSocket(port, this);
                }
                // Without a socket the report must not name a port nobody listens on.
                udpPort_ = socket_ ? port : kUnboundPort;

                // Timer and handler are set up even if no port could be bound. Gateway messages
                // must still arrive, and orders that cannot go out over UDP still reach the relay
                // through OnTimer.
                if (qen::TimerAxis* timers = host::timerAxis())
                    timerArmed_ = timers->SetTimer(kTimerId, kTimerPeriodMs, this, qen::kTimerEndless, nullptr);
                if (IMessageDispatcher* d = host::dispatcher()) moduleTaken_ = d->registerHandler(kGatewayModule, this);
            }
        }
        sendNatInfo();
    });
}

// Pending records keep their send tick while the timer is off. After a later start, the first tick
// finds those older than 800 ms overdue and resends or relays them over the new connection.
void GatewayClient::stop() noexcept {
    ++stops_;
    closeSocket();
    udpPort_ = kUnboundPort;
    if (qen::TimerAxis* timers = host::timerAxis()) timers->KillTimer(kTimerId, this);
    timerArmed_ = false;
    if (IMessageDispatcher* d = host::dispatcher()) d->unregisterHandler(kGatewayModule);
    moduleTaken_ = false;
}

void GatewayClient::closeSocket() noexcept {
    qen::IUDPSocket* socket = socket_;
    // The member is cleared before close() runs, so anything called back during the close already
    // sees no socket and neither sends on it nor closes it twice.
    socket_ = nullptr;
    if (socket) socket->close();
}

void GatewayClient::releaseHostRegistrations() noexcept {
    // The flags restrict this to what start() really took, so destruction after a stop() does not
    // kill the timer or give back the module a second time.
    if (timerArmed_) {
        if (qen::TimerAxis* timers = host::timerAxis()) timers->KillTimer(kTimerId, this);
        timerArmed_ = false;
    }
    if (moduleTaken_) {
        if (IMessageDispatcher* d = host::dispatcher()) d->unregisterHandler(kGatewayModule);
        moduleTaken_ = false;
    }
}

void GatewayClient::sendNatInfo() noexcept {
    CTRL_GUARDED("GatewayClient::sendNatInfo", [this] {
        const qen::IniFile ini("config.ini");
        // A missing key yields 255, which is reported as 1 below; just an explicit 0 reports the
        // client as not behind NAT.
        const int32_t nated = ini.getInt("Network", "is_nated", 255);

        char machine[24] = {};
        if (const char* id = qen::getMachineId(0)) {
            // At most 23 characters are copied into the zeroed array, so the field keeps a
            // terminator and has no stray bytes after a short id.
            const std::size_t n = ::strnlen(id, sizeof machine - 1);
            std::memcpy(machine, id, n);
        }

        Buffer<512> buffer;
        buffer.beginMessage(kGatewayModule, MSG_GATEWAY_NAT_INFO);
        // The body has a fixed layout: 1 byte of NAT state, 2 of port, 24 of machine id and 4 of
        // token, together the 31 bytes of kNatInfoSize. Changing a field's width here changes the
        // message format.
        buffer << static_cast<uint8_t>(nated != 0 ? 1 : 0) << udpPort_;
        buffer.write(machine, sizeof machine);
        buffer << gResumeToken;
        // Cleared once written, so one token goes into one report; later reports carry 0 until the
        // gateway sends a new token.
        gResumeToken = 0;
        buffer.send();
    });
}

// ---------------------------------------------------------------- module 5

void GatewayClient::onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) {
    CTRL_GUARDED("GatewayClient::onMessage", [&] {
        switch (action) {
            case MSG_GATEWAY_BROADCAST:
                onBroadcastOrder(body, bodyLength);
                break;
            case MSG_GATEWAY_RESUME_TOKEN:
                // A shorter body leaves the old token in place, and bytes past the first four are
                // ignored.
                if (body && bodyLength >= 4) {
                    BufferView view(body, bodyLength);
                    view >> gResumeToken;
                }
                break;
            case MSG_GATEWAY_NO_RESUME_FLAG:
                if (body && bodyLength >= 1) {
                    BufferView view(body, bodyLength);
                    uint8_t barred = 0;
                    view >> barred;
                    gResumeBarred = barred != 0;
                }
                break;
            case MSG_GATEWAY_REDIRECT:
                if (body && bodyLength >= 6) {
                    BufferView view(body, bodyLength);
                    uint32_t address = 0;
                    uint16_t port = 0;
                    view >> address >> port;
                    // Address and port are already copied out of the body, because redirect() may
                    // drop the link that delivered it and unregister this handler.
                    redirect(fromNetwork32(address), fromNetwork16(port));
                }
                break;
            case MSG_GATEWAY_NO_RESUME:
                // Held by the client and reset when start() next sets up UDP, unlike
                // gResumeBarred, which lives outside the object and follows the flag the gateway
                // sends.
                noResume_ = true;
                break;
            case MSG_GATEWAY_RESUME_OK:
                if (gFormManager) {
                    InfoEventArgs args;
                    gFormManager->fireEvent("OnReconnectSuccess", args);
                }
                break;
            default:
                if (PingReplyer* ping = PingReplyer::getInstancePtr()) ping->onMessage(action, head, body, bodyLength);
                break;
        }
    });
}

void GatewayClient::onBroadcastOrder(const void* body, uint32_t length) {
    // The minimum of 15 is 4 bytes of packet id, 1 of count and one peer of 10.
    if (!body || length < kBroadcastOrderMin) return;
    BufferView view(body, length);

    BroadcastRecord record;
    uint8_t count = 0;
    view >> record.packetId >> count;
    record.peers.reserve(count);
    for (uint32_t k = 0; k < count; ++k) {
        // A list cut short drops the whole order before anything is stored, dispatched or sent.
        // With a count of 2 and a body of 60 bytes, the peers end at byte 25 and the remaining 35
        // are the payload.
        if (view.spaceLeft() < kOrderPeerSize) {
            CTRL_LOG(kLogError, CTRL_W("错误的P2P广播包"));
            return;
        }
        BroadcastPeer peer{};
        view >> peer.peerId >> peer.ipv4 >> peer.port;
        // The port alone is swapped; ipv4 is used as read, already with its first octet in the
        // most significant byte.
        peer.port = fromNetwork16(peer.port);
        record.peers.push_back(peer);
    }
    const uint8_t* payload = view.current();
    const uint32_t payloadLength = view.spaceLeft();
    if (isNestedBroadcast(payload, payloadLength)) {
        CTRL_LOG(kLogError, "GatewayClient: a broadcast order inside a broadcast order, dropped: "
                                << static_cast<unsigned long>(record.packetId));
        return;
    }
    record.payload.assign(payload, payload + payloadLength);
    record.sendTick = win32::GetTickCount();
    record.resends = 0;

    // Kept before anything leaves, so a failed allocation sends nothing. A
    // record already kept under this id goes on; this order is then only
    // dispatched and sent.
    const uint32_t packetId = record.packetId;
    // When the id is already present, try_emplace does not move from its argument, so record is
    // still whole for the send below. The id was copied out beforehand because a successful insert
    // empties the record.
    const bool kept = pending_.try_emplace(packetId, std::move(record)).second;
    // The body stays valid for this call, whatever the dispatch does to us.
    dispatchToSelf(payload, payloadLength);
    // The kept record is looked up again because the dispatch may have run code that erased it.
    if (!kept) {
        sendToPeers(record);
    } else if (const auto it = pending_.find(packetId); it != pending_.end()) {
        sendToPeers(it->second);
    }
}

void GatewayClient::sendToPeers(const BroadcastRecord& record) {
    if (!socket_) return;
    // A payload the datagram's length field cannot state goes by relay only.
    if (record.payload.size() > kMaxDatagramPayload) return;
    const auto payloadLength = static_cast<uint16_t>(record.payload.size());
    // The peer's own address travels in the header; the receiver echoes it in its ack, and that is
    // how onBroadcastAck finds the entry to remove.
    for (const BroadcastPeer& peer : record.peers) {
        Buffer<512> buffer;
        buffer << P2P_DATA << record.packetId << peer.ipv4 << payloadLength;
        if (payloadLength) buffer.write(record.payload.data(), payloadLength);
        char address[16];
        dottedText(peer.ipv4, address);
        // socket_ is tested for each peer, so a close during the loop ends the sending rather than
        // calling through null.
        if (buffer.good() && socket_) socket_->sendTo(address, peer.port, buffer.data(), buffer.offset(), 0);
    }
}

void GatewayClient::relayThroughServer(const BroadcastRecord& record) {
    Buffer<512> buffer;
    buffer.beginMessage(kGatewayModule, MSG_GATEWAY_BROADCAST_RELAY);
    // Acknowledged peers have already been erased, so the gateway is asked to serve just the
    // remaining ones. The size fits one byte because the list came from a one-byte count.
    buffer << record.packetId << static_cast<uint8_t>(record.peers.size());
    for (const BroadcastPeer& peer : record.peers) buffer << peer.peerId;
    if (!record.payload.empty()) buffer.write(record.payload.data(), static_cast<uint32_t>(record.payload.size()));
    buffer.send();
}

void GatewayClient::redirect(uint32_t ipv4, uint16_t port) {
    FormManager* manager = gFormManager;
    FormBase* current = manager ? manager->getCurrentForm() : nullptr;
    // A redirect is obeyed only while the login form is current; in any other form it is ignored
    // and the connection stays.
    if (!current || current->getFormId() != FormManager::kLoginForm) return;

    IClientGlobal* global = host::global();
    INetConnection* link = global ? global->getNetConnection() : nullptr;
    if (!link) return;
    // The form is detached while the old link drops. LoginForm::OnDisconnected would end the
    // attempt and wipe the account and password, which the next server's handshake still needs.
    FormBase::setConnectionHandler(nullptr);
    link->disconnect();
    // Clears socket_, so that start() on the new connection goes through its full setup again
    // instead of just reporting.
    stop();
    global->setNetFilter(qen::createNetFilter(0, 0, 2));
    FormBase::setConnectionHandler(current);
    char address[16];
    dottedText(ipv4, address);
    link->connect(address, port);
}

// ---------------------------------------------------------------- UDP

void GatewayClient::OnRecv(qen::IUDPSocket* socket, const uint8_t* bytes, uint32_t length, const char* senderAddress,
                           uint16_t senderPort) {
    CTRL_GUARDED("GatewayClient::OnRecv", [&] {
        // Rejecting length 0 first makes reading the type byte valid and keeps length - 1 below
        // from wrapping around.
        if (!bytes || length == 0 || (bytes[0] != P2P_DATA && bytes[0] != P2P_ACK)) {
            CTRL_LOG(kLogError, "Recieved an invalid P2P broadcast package.");
            return;
        }
        if (bytes[0] == P2P_DATA)
            onBroadcastData(bytes + 1, length - 1, senderAddress, senderPort);
        else
            onBroadcastAck(bytes + 1, length - 1);
    });
}

void GatewayClient::OnError(qen::IUDPSocket* socket, uint32_t errorCode) {}

void GatewayClient::onBroadcastData(const uint8_t* bytes, uint32_t length, const char* senderAddress,
                                    uint16_t senderPort) {
    if (length < kDataHeaderSize) {
        CTRL_LOG(kLogError, "Recieved an invalid P2P broadcast data package.");
        return;
    }
    BufferView view(bytes, length);
    uint32_t packetId = 0;
    uint32_t recipientIp = 0;
    uint16_t payloadLength = 0;
    view >> packetId >> recipientIp >> payloadLength;
    // A resent packet whose id is still remembered stops here, so its message is not dispatched
    // twice.
    if (receivedIds_.count(packetId)) return;
    const uint8_t* payload = view.current();
    // The stated length must match the rest exactly, neither cut short nor followed by extra
    // bytes: a 40-byte datagram has 1 type byte and 10 header bytes, so it must state 29.
    if (!view.good() || payloadLength != view.spaceLeft() || !acceptablePeerPayload(payload, payloadLength)) {
        CTRL_LOG(kLogError, "Recieved an invalid P2P broadcast data package.");
        return;
    }
    // Known and acknowledged before the dispatch, and dispatched from a copy:
    // whatever the message sets off (even closing the socket that holds the
    // received bytes), the packet counts as received once.
    const Bytes message(payload, payload + payloadLength);
    receivedIds_.insert(packetId);
    sendAck(packetId, recipientIp, senderAddress, senderPort);
    dispatchToSelf(message.data(), payloadLength);
}

void GatewayClient::onBroadcastAck(const uint8_t* bytes, uint32_t length) {
    if (length < kAckHeaderSize) {
        CTRL_LOG(kLogError, "Recieved an invalid P2P broadcast package.");
        return;
    }
    BufferView view(bytes, length);
    uint32_t packetId = 0;
    uint32_t recipientIp = 0;
    view >> packetId >> recipientIp;
    const auto it = pending_.find(packetId);
    // Acks for an unknown id are normal: the record may have been completed or handed to the relay
    // already.
    if (it == pending_.end()) return;
    PeerList& peers = it->second.peers;
    for (auto peer = peers.begin(); peer != peers.end(); ++peer) {
        // One ack removes one entry, so two peers listed under the same address need two acks.
        if (peer->ipv4 == recipientIp) {
            peers.erase(peer);
            break;
        }
    }
    // Must stay last, since erasing the record also destroys the list that peers refers to. With
    // the record gone, OnTimer has nothing left to resend.
    if (peers.empty()) pending_.erase(it);
}

void GatewayClient::sendAck(uint32_t packetId, uint32_t recipientIp, const char* toAddress, uint16_t toPort) {
    if (!socket_ || !toAddress) return;
    Buffer<512> buffer;
    // recipientIp is returned unchanged, as the sender compares it with the address in its own
    // peer list.
    buffer << P2P_ACK << packetId << recipientIp;
    if (buffer.good() && socket_) socket_->sendTo(toAddress, toPort, buffer.data(), buffer.offset(), 0);
}

// ---------------------------------------------------------------- timer

void GatewayClient::OnTimer(uint32_t timerId) {
    CTRL_GUARDED("GatewayClient::OnTimer", [this] {
        const uint32_t now = win32::GetTickCount();
        for (auto it = pending_.begin(); it != pending_.end();) {
            BroadcastRecord& record = it->second;
            // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 100
            // gives 356. With ticks 300 ms apart, a record sent at 10000 is left alone at 10300
            // and 10600, resent at 10900 and relayed at 11200.
            if (now - record.sendTick <= kResendAfterMs) {
                ++it;
            } else if (record.resends < 1) {
                sendToPeers(record);
                ++record.resends;  // the send time stays: the next tick finds it overdue
                ++it;
            } else {
                relayThroughServer(record);
                it = pending_.erase(it);
            }
        }
        // The size is checked per tick, so the set can pass 1000 in between; it is then emptied as
        // a whole, recent ids included.
        if (receivedIds_.size() > kMaxReceivedIds) receivedIds_.clear();
    });
}
