// The headless host's connection as the transcript sees it: a send that the
// connection refused reads as refused, and the peer's address passes through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/app/WatchedConnection.h"
#include "host/sim/RecordingConnection.h"
#include "host/sim/TcpConnection.h"

namespace {
// A login request: the header (module 12, action 25) and a 96-byte body.
std::vector<uint8_t> loginRequest() {
    // The message is 102 bytes in all. The transcript's "96 bytes" leaves out these six header
    // bytes, and its [12/25] comes from the pairs 12,0 and 25,0.
    std::vector<uint8_t> m = {5, 3, 12, 0, 25, 0};
    m.resize(6 + 96, 0);
    return m;
}

TEST(StandInTranscript, ASendTheConnectionRefusedReadsAsRefused) {
    struct Case {
        const char* name;
        bool connected;
        std::string line;
    };
    const Case cases[] = {
        {"closed connection", false,
         "-> refused  [12/25] login request: 96 bytes, ciphered whole with the handshake's key"},
        {"open connection", true,
         "-> sent     [12/25] login request: 96 bytes, ciphered whole with the handshake's key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither object is connected first: the TCP one therefore refuses the send, while the
        // recording one accepts it anyway.
        standin::TcpConnection closed;
        standin::RecordingConnection open;
        // The cast gives both arms a common type, so the reference binds to the chosen object
        // itself and nothing is copied.
        INetConnection& inner = c.connected ? static_cast<INetConnection&>(open) : closed;
        std::vector<std::string> lines;
        headless::WatchedConnection watched(inner, [&](const std::string& l) { lines.push_back(l); });
        const std::vector<uint8_t> m = loginRequest();
        // The wrapper has to hand on the inner connection's answer and also write exactly one line
        // about it.
        EXPECT_EQ(watched.send(m.data(), static_cast<uint32_t>(m.size()), 0), c.connected);
        EXPECT_EQ(lines, std::vector<std::string>{c.line});
    }
}

TEST(StandInTranscript, ThePeersAddressPassesThrough) {
    standin::RecordingConnection inner;
    // There is no line callback here, so the wrapper must work without anyone listening.
    headless::WatchedConnection watched(inner, nullptr);
    std::string address;
    uint16_t port = 0;
    EXPECT_FALSE(watched.getRemoteAddress(address, port));
    ASSERT_TRUE(watched.connect("127.0.0.1", 17000));
    EXPECT_FALSE(watched.getRemoteAddress(address, port));  // not up yet
    inner.raiseConnected();
    ASSERT_TRUE(watched.getRemoteAddress(address, port));
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(port, 17000);
    inner.raiseError(104);
    EXPECT_TRUE(watched.getRemoteAddress(address, port));  // kept for a resume
    // The recorded address can be replaced after the error without a new connect, and the wrapper
    // asks the inner connection again instead of keeping the first answer.
    inner.setRemoteAddress("10.0.0.7", 9000);
    ASSERT_TRUE(watched.getRemoteAddress(address, port));
    EXPECT_EQ(address, "10.0.0.7");
    EXPECT_EQ(port, 9000);
    inner.clearRemoteAddress();
    EXPECT_FALSE(watched.getRemoteAddress(address, port));
}
}  // namespace
