/*
 * Wraps a real connection and writes a transcript line for its calls and events while passing them
 * on unchanged. Outgoing calls go to the inner connection; events come back because the wrapper
 * registers itself as the inner handler and then forwards to the library's own handler. Message
 * bytes go through describeMessage(), which reads the header and picks a decoder by module number.
 * The one piece of state that decoding depends on is the cipher mode, reset on connect and learned
 * from the received handshake.
 */
#include "host/app/WatchedConnection.h"

#include <cstdio>
#include <string>

#include "host/morvek/StandIn.h"

namespace headless {
namespace {
// Module is read at offset 2 and action at offset 4; the body starts right after, at offset 6.
constexpr uint32_t kHeader = 6;
constexpr uint32_t kRecord = 105;  // one actor record
constexpr uint32_t kName = 32;

// Put together byte by byte, low byte first, so the pointer needs no alignment and the host's byte
// order does not matter: 69 00 (hex) gives 105.
uint16_t u16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32At(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// A zero-padded text field of the client's code page, as UTF-8.
std::string textAt(const uint8_t* p, uint32_t width) {
    // A name that fills the whole field has no zero byte, so the width also ends the scan.
    uint32_t n = 0;
    while (n < width && p[n]) ++n;
    return standin::gbkToUtf8(std::string(reinterpret_cast<const char*>(p), n));
}

const char* stateName(uint32_t state) {
    switch (state) {
        case 0:
            return "login";
        case 1:
            return "actor selection";
        case 2:
            return "queue";
        case 3:
            return "game";
        case 4:
            return "matrix card";
        case 5:
            return "unlock";
        default:
            return "unknown";
    }
}

// Each case that reads the body checks its length first. A body that is too short leaves the
// switch and gives an empty string, which describeMessage() replaces with a plain byte count.
std::string loginServer(uint16_t action, const uint8_t* b, uint32_t n, uint8_t mode) {
    switch (action) {
        case 1:
            if (n < 6) break;
            {
                // The length comes from the message itself, so it is cut to the bytes that are
                // really there: with n = 10 and a stated length of 50, room is 4 and four bytes
                // are read.
                const uint32_t textLength = u16At(b + 4);
                const uint32_t room = n - 6;
                return "server text (result " + std::to_string(u32At(b)) + "): \"" +
                       textAt(b + 6, textLength < room ? textLength : room) + "\"";
            }
        case 18:
            if (n < 2) break;
            return "handshake: cipher mode " + std::to_string(b[0]) + ", key of " + std::to_string(b[1]) + " bytes";
        case 25:
            if (n < 4 + kName) break;
            // Only the account is read; the password field is never looked at.
            if (mode == 0)
                return "login request: account \"" + textAt(b + 4, kName) + "\", " + std::to_string(n) + " bytes";
            // Reached for any mode but 0, including the 0xFF that stands until a handshake is
            // received, so unreadable bytes are not printed as an account name.
            return "login request: " + std::to_string(n) + " bytes, ciphered whole with the handshake's key";
        case 27: {
            if (n < 2) break;
            const uint32_t count = u16At(b);
            std::string line = "actor list: " + std::to_string(count) + " actor(s)";
            // The bound stops at the last record that fits whole. With a count of 2 and n = 150,
            // the first record ends at 107 and is listed; the second would end at 212 and is left
            // out, though the line still says 2 actors.
            for (uint32_t i = 0; i < count && 2 + (i + 1) * kRecord <= n; ++i) {
                const uint8_t* r = b + 2 + i * kRecord;
                // The level is the single byte right after the name field, at offset 32 of the
                // record.
                line += (i ? ", " : ": ") + textAt(r, kName) + " (level " + std::to_string(r[kName]) + ")";
            }
            return line;
        }
        case 28:
            if (n < kName) break;
            return "create actor: \"" + textAt(b, kName) + "\"";
        case 29:
            if (n < kName) break;
            return "delete actor: \"" + textAt(b, kName) + "\" (password ciphered)";
        case 30:
            if (n < kName) break;
            return "enter game: \"" + textAt(b, kName) + "\"";
        case 31:
            if (n < 4) break;
            return "switch state " + std::to_string(u32At(b)) + " (" + stateName(u32At(b)) + ")";
        case 32:
            if (n < 8) break;
            return "queue order: position " + std::to_string(u32At(b)) + " of " + std::to_string(u32At(b + 4));
        case 39:
            return "matrix-card challenge";
        case 41:
            return "matrix-card answer (ciphered)";
        case 43:
            return "matrix-card result";
        case 47:
            return "force login";
        case 48:
            return "force login done";
        case 49:
            return "force login progress";
        default:
            break;
    }
    return "";
}

// Same convention as loginServer(): an empty result means there is nothing to say beyond the size.
std::string gateway(uint16_t action, const uint8_t* b, uint32_t n) {
    switch (action) {
        case 13:
            return "gateway ping";
        case 14:
            return "gateway ping reply";
        case 15:
            if (n < 3) break;
            return std::string("gateway NAT report: ") + (b[0] ? "behind NAT" : "not behind NAT") + ", UDP port " +
                   std::to_string(u16At(b + 1));
        case 16:
            return "gateway broadcast order";
        case 17:
            return "gateway relay request";
        case 20:
            return "gateway resume token";
        case 21:
            if (n < 1) return "";
            return std::string("gateway no-resume flag: ") + (b[0] ? "resume barred" : "resume allowed");
        case 23:
            return "gateway no-resume";
        case 24:
            return "gateway resume ok";
        default:
            break;
    }
    return "";
}

// Module 33. The requests' texts are secrets (the ID number, the card's
// code) and are never shown; the name goes with them.
std::string worldService(uint16_t action, const uint8_t* b, uint32_t n) {
    switch (action) {
        case 4:
            return "anti-addiction request (name and ID number not shown)";
        case 8:
            return "NPC activation card (code not shown)";
        case 5:
        case 9:
            // Exactly a 4-byte result and a 128-byte text field; any other size falls back to the
            // byte count.
            if (n != 132) return "";
            return std::string(action == 5 ? "anti-addiction answer" : "NPC activation card answer") + " (result " +
                   std::to_string(u32At(b)) + "): \"" + textAt(b + 4, 128) + "\"";
        default:
            return "";
    }
}
}  // namespace

// The mode matters only for the login request. The bytes are read during the call and no pointer
// to them is kept.
std::string describeMessage(const uint8_t* bytes, uint32_t length, Direction direction, uint8_t mode) {
    const char* arrow = direction == Direction::kSent      ? "-> sent    "
                        : direction == Direction::kRefused ? "-> refused "
                                                           : "<- received";
    // This check comes before any read, and it keeps the subtraction for the body length below
    // from wrapping round.
    if (!bytes || length < kHeader)
        return std::string(arrow) + " a message of " + std::to_string(length) + " bytes, shorter than a header";
    const uint16_t module = u16At(bytes + 2);
    const uint16_t action = u16At(bytes + 4);
    const uint8_t* body = bytes + kHeader;
    const uint32_t n = length - kHeader;
    std::string what;
    if (module == 12)
        what = loginServer(action, body, n, mode);
    else if (module == 5)
        what = gateway(action, body, n);
    else if (module == 33)
        what = worldService(action, body, n);
    else if (module == 1 && action == 1 && n >= 4)
        what = "map entry: map " + std::to_string(u32At(body));
    else if (module == 1 && action == 2)
        what = "map leave";
    // Catches unknown modules and actions as well as bodies too short for their decoder.
    if (what.empty()) what = std::to_string(n) + " bytes";
    // The longest head is 11 characters of arrow and 15 of " [65535/65535] ", which fits with room
    // to spare.
    char head[64];
    std::snprintf(head, sizeof head, "%s [%u/%u] ", arrow, module, action);
    return head + what;
}

bool WatchedConnection::connect(const char* address, uint16_t port) {
    say(std::string("-> connect to ") + (address ? address : "(none)") + ":" + std::to_string(port));
    // A mode learned on an earlier connection must not decide how this one's login request is
    // read. It is reset before the inner call, so an event raised during that call cannot have its
    // mode overwritten.
    mode_ = 0xFF;
    return inner_.connect(address, port);
}

bool WatchedConnection::send(const void* bytes, uint32_t length, uint32_t flags) {
    // Said after the connection answered, so that a refused send does not read as sent.
    const bool sent = inner_.send(bytes, length, flags);
    say(describeMessage(static_cast<const uint8_t*>(bytes), length, sent ? Direction::kSent : Direction::kRefused,
                        mode_));
    return sent;
}

void WatchedConnection::disconnect() {
    say("-> disconnect");
    inner_.disconnect();
}

void WatchedConnection::setEventHandler(qen::IConnectionEventHandler* handler) {
    // Stored before the wrapper is registered, so an event that comes at once already finds its
    // handler.
    handler_ = handler;
    // Nothing of ours stays registered with the host once the library lets go.
    inner_.setEventHandler(handler ? this : nullptr);
}

// Like the other events, this passes the wrapper instead of the inner connection, so what the
// handler does with the pointer also goes through the transcript. It is the one event without a
// line.
void WatchedConnection::OnAccept(INetConnection*, uint32_t value) {
    if (handler_) handler_->OnAccept(this, value);
}

void WatchedConnection::OnConnected(INetConnection*) {
    say("<- connected");
    if (handler_) handler_->OnConnected(this);
}

void WatchedConnection::OnDisconnected(INetConnection*, uint32_t reason) {
    say("<- disconnected (reason " + std::to_string(reason) + ")");
    if (handler_) handler_->OnDisconnected(this, reason);
}

void WatchedConnection::OnRecv(INetConnection*, const void* bytes, uint32_t length) {
    // Byte 6 is the first body byte, hence the minimum length of 7. The mode is taken before the
    // message is described or forwarded, so a login request sent from inside the handler is
    // already read with it.
    const auto* b = static_cast<const uint8_t*>(bytes);
    // The handshake's mode tells whether the login request can be read.
    if (b && length >= 7 && u16At(b + 2) == 12 && u16At(b + 4) == 18) mode_ = b[6];
    // Said before forwarding, so replies the handler sends appear below the message that caused
    // them.
    say(describeMessage(b, length, Direction::kReceived, mode_));
    if (handler_) handler_->OnRecv(this, bytes, length);
}

void WatchedConnection::OnError(INetConnection*, uint32_t errorCode) {
    say("<- connection error " + std::to_string(errorCode));
    if (handler_) handler_->OnError(this, errorCode);
}

}  // namespace headless
