// The loopback login server, driven by a small client written here from the message
// layouts (plain sockets, the same framing), so the server is checked on its own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "AccountStore.h"
#include "DropRc4.h"
#include "LoginServer.h"
#include "PasswordHash.h"
#include "UdpPeer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using loopback::LoginServer;
using loopback::LoginServerOptions;

// Fast hashes keep the tests quick; the iteration count is part of the stored hash, and
// this is the lowest one a hash may have.
constexpr uint32_t kTestIterations = loopback::PasswordHash::kMinIterations;

// ---------------------------------------------------------------- independent helpers

// Plain RC4, written here again so the server's cipher is checked against another one.
Bytes referenceKeystream(const Bytes& key, size_t skip, size_t n) {
    uint8_t s[256];
    for (int i = 0; i < 256; ++i) s[i] = uint8_t(i);
    // Key scheduling: the key is repeated over the 256 state bytes by the modulo, so it must not
    // be empty.
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[size_t(i) % key.size()]) % 256;
        std::swap(s[i], s[j]);
    }
    Bytes out;
    int i = 0, j = 0;
    // Skipped bytes still advance the state and are merely not returned. With a skip of 1024 and n
    // of 96 the loop runs 1120 rounds and returns the last 96 bytes.
    for (size_t k = 0; k < skip + n; ++k) {
        i = (i + 1) % 256;
        j = (j + s[i]) % 256;
        std::swap(s[i], s[j]);
        if (k >= skip) out.push_back(s[(s[i] + s[j]) % 256]);
    }
    return out;
}

// The stream must be at least as long as the data. Applying the same stream twice restores the
// input, so this serves both directions.
Bytes xorWith(Bytes data, const Bytes& stream) {
    for (size_t k = 0; k < data.size(); ++k) data[k] ^= stream[k];
    return data;
}

// Ciphers or deciphers one message with the first 1024 stream bytes dropped. Each call starts the
// stream anew, so messages under one key do not depend on each other's length or order.
Bytes dropCipher(const Bytes& key, const Bytes& data) {
    return xorWith(data, referenceKeystream(key, 1024, data.size()));
}

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string hex(const Bytes& b) {
    std::string s;
    char buf[3];
    for (uint8_t v : b) {
        std::snprintf(buf, sizeof buf, "%02x", v);
        s += buf;
    }
    return s;
}

void putU16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Low byte first, as in the message header; getU32 is the reverse.
void putU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Writes a fixed-width field: longer text is cut and shorter text padded with zeros. Text that
// fills the width has no terminator.
void putText(Bytes& b, const std::string& s, size_t width) {
    for (size_t i = 0; i < width; ++i) b.push_back(i < s.size() ? uint8_t(s[i]) : 0);
}
// at() throws on a message that is too short, so a truncated reply fails the test instead of being
// read past its end.
uint16_t getU16(const Bytes& b, size_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); }
uint32_t getU32(const Bytes& b, size_t at) {
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
           uint32_t(b.at(at + 3)) << 24;
}
// Stops at the first zero or at the full width, so a field without a terminator is read correctly
// too.
std::string getText(const Bytes& b, size_t at, size_t width) {
    std::string s;
    for (size_t i = 0; i < width && b.at(at + i); ++i) s.push_back(char(b[at + i]));
    return s;
}

// The 96-byte login body. The fields start at 0 for the version, 4 for the account, 36 for the
// password, 68 for the machine and 92 for the partner; other tests rely on the password lying in
// bytes 36 to 67.
Bytes loginBody(uint32_t version, const std::string& account, const std::string& password, const std::string& machine,
                uint32_t partner) {
    Bytes b;
    putU32(b, version);
    putText(b, account, 32);
    putText(b, password, 32);
    putText(b, machine, 24);
    putU32(b, partner);
    return b;
}

struct Msg {
    uint8_t source = 0, destination = 0;
    uint16_t module = 0, action = 0;
    Bytes body;
};

// The client: connects to 127.0.0.1, frames each message behind a u32 little-endian
// length, and reads with bounded waits only.
class TestClient {
public:
    bool connectTo(uint16_t port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            // errno is saved before close(), which may overwrite it.
            // RefusingKeepsThePortAndStopsConnects checks this value.
            error_ = errno;
            close(fd_);
            fd_ = -1;
            return false;
        }
        return true;
    }
    ~TestClient() {
        if (fd_ >= 0) close(fd_);
    }
    int error() const { return error_; }

    // MSG_NOSIGNAL turns a write to a closed connection into a failed check; without it the signal
    // could end the whole test program.
    void sendBytes(const Bytes& b) { ASSERT_EQ(send(fd_, b.data(), b.size(), MSG_NOSIGNAL), ssize_t(b.size())); }
    // The length counts the six header bytes and the body but not itself, so a 96-byte login
    // announces 102. The destination byte is 2 for module 5 and 3 for the rest.
    void sendMessage(uint16_t module, uint16_t action, const Bytes& body) {
        Bytes m;
        putU32(m, uint32_t(6 + body.size()));
        m.push_back(5);
        m.push_back(module == 5 ? 2 : 3);
        putU16(m, module);
        putU16(m, action);
        m.insert(m.end(), body.begin(), body.end());
        sendBytes(m);
    }

    // The next message, or none within the time (or at the end of the stream).
    std::optional<Msg> next(int timeoutMs = 3000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (int round = 0; round < 1000; ++round) {
            // The buffer is examined before the socket is read, because one read may have brought
            // several messages. The deadline therefore applies only when more bytes are needed.
            if (in_.size() >= 4) {
                uint32_t len = getU32(in_, 0);
                // A frame is taken only when all of it has arrived. With length 102 that is 106
                // buffered bytes: the length, source at 4, destination at 5, module at 6, action
                // at 8 and the body from 10.
                if (len >= 6 && in_.size() >= 4 + len) {
                    Msg m;
                    m.source = in_[4];
                    m.destination = in_[5];
                    m.module = getU16(in_, 6);
                    m.action = getU16(in_, 8);
                    m.body.assign(in_.begin() + 10, in_.begin() + 4 + len);
                    // Removes just this message; bytes of the following one stay for the next
                    // call.
                    in_.erase(in_.begin(), in_.begin() + 4 + len);
                    return m;
                }
            }
            if (!fill(deadline)) return std::nullopt;
        }
        return std::nullopt;
    }
    // The next message of that module and action, skipping others.
    std::optional<Msg> expect(uint16_t module, uint16_t action, int timeoutMs = 3000) {
        // Messages skipped here are lost to later calls, so tests ask for them in the order they
        // are sent. The time limit applies to each message anew, not to the whole search.
        for (int k = 0; k < 64; ++k) {
            auto m = next(timeoutMs);
            if (!m) return std::nullopt;
            if (m->module == module && m->action == action) return m;
        }
        return std::nullopt;
    }
    // Raw bytes, without unframing.
    Bytes rawBytes(size_t n, int timeoutMs = 3000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (int round = 0; round < 1000 && in_.size() < n; ++round)
            if (!fill(deadline)) break;
        // Returns what there is when the time runs out, possibly fewer than n bytes. Surplus bytes
        // stay buffered, so framed reading can go on after raw bytes.
        size_t take = std::min(n, in_.size());
        Bytes out(in_.begin(), in_.begin() + long(take));
        in_.erase(in_.begin(), in_.begin() + long(take));
        return out;
    }
    // True when the server closed the stream within the time.
    bool closedByPeer(int timeoutMs = 3000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (int round = 0; round < 1000; ++round) {
            // fill() fails on a timeout as well as at the end of the stream, and eof_ tells the
            // two apart. Data that arrives before the close is buffered, not treated as an error.
            if (!fill(deadline)) return eof_;
        }
        return false;
    }

private:
    // Waits for and reads one chunk. False means the deadline has passed, nothing came, or the
    // stream has ended; once ended, it stays ended.
    bool fill(std::chrono::steady_clock::time_point deadline) {
        if (eof_) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0) return false;
        uint8_t buf[4096];
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        // A receive error, such as a reset connection, counts as the end of the stream like an
        // orderly close.
        if (n <= 0) {
            eof_ = true;
            return false;
        }
        in_.insert(in_.end(), buf, buf + n);
        return true;
    }
    int fd_ = -1;
    int error_ = 0;
    bool eof_ = false;
    Bytes in_;
};

// Account options with the cheapest hash the store accepts; tests add locks, cards, queues and
// actors on top.
loopback::AccountOptions quick() {
    loopback::AccountOptions o;
    o.hashIterations = kTestIterations;
    return o;
}

// The appearance bytes are left at their default; tests that check them set them afterwards.
loopback::ActorInfo actor(const std::string& name, uint8_t level, uint8_t sex, uint8_t nation, uint8_t profession,
                          uint32_t face, uint32_t map = 1) {
    loopback::ActorInfo a;
    a.name = name;
    a.level = level;
    a.sex = sex;
    a.nation = nation;
    a.profession = profession;
    a.faceId = face;
    a.mapId = map;
    return a;
}

// The handshake, then a login; returns the handshake's body.
Bytes handshakeAndLogin(TestClient& c, const std::string& account, const std::string& password) {
    auto hs = c.expect(12, 18);
    EXPECT_TRUE(hs.has_value());
    if (!hs) return {};
    // The version 555 and the machine name are fixed here, and several tests expect exactly these
    // values in the server's log.
    Bytes body = loginBody(555, account, password, "MACHINE-1", 0);
    uint8_t mode = hs->body.at(0);
    // The handshake body is the mode, the key length and then the key. With 16 key bytes it has 18
    // bytes and the key is bytes 2 to 17.
    Bytes key(hs->body.begin() + 2, hs->body.begin() + 2 + hs->body.at(1));
    // Only mode 2 ciphers the login; in the other modes the body goes out as it is.
    c.sendMessage(12, 25, mode == 2 ? dropCipher(key, body) : body);
    return hs->body;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
}

// ---------------------------------------------------------------- cipher and hashes

TEST(LoopbackCipher, ReferenceRc4MatchesPublishedVectors) {
    // Nothing is skipped here, so this checks the plain cipher itself. The other tests can then
    // use the helper as a yardstick for the server.
    EXPECT_EQ(hex(xorWith(bytesOf("Plaintext"), referenceKeystream(bytesOf("Key"), 0, 9))), "bbf316e8d940af0ad3");
    EXPECT_EQ(hex(xorWith(bytesOf("pedia"), referenceKeystream(bytesOf("Wiki"), 0, 5))), "1021bf0420");
    EXPECT_EQ(hex(xorWith(bytesOf("Attack at dawn"), referenceKeystream(bytesOf("Secret"), 0, 14))),
              "45a01f645fc35b383552544b9bf5");
}

TEST(LoopbackCipher, ServerStreamStartsAfterTheFirst1024Bytes) {
    struct Case {
        Bytes key;
        size_t length;
    };
    // 256 bytes is the size of the cipher's state, so each key byte is used exactly once in the
    // key scheduling.
    Bytes longKey(256);
    for (size_t i = 0; i < longKey.size(); ++i) longKey[i] = uint8_t(i * 7 + 3);
    const Case cases[] = {{{0x42}, 40}, {bytesOf("Key"), 96}, {{1, 2, 3, 4}, 14}, {longKey, 300}};
    for (const auto& c : cases) {
        // Zero bytes turn into the key stream itself when ciphered, which allows a direct
        // comparison with the reference.
        Bytes data(c.length, 0);
        ASSERT_TRUE(loopback::DropRc4::crypt(c.key.data(), c.key.size(), data.data(), data.size()));
        EXPECT_EQ(data, referenceKeystream(c.key, 1024, c.length)) << "key of " << c.key.size();
    }
    // One stream continues across calls.
    loopback::DropRc4 stream(bytesOf("Key").data(), 3);
    Bytes a(10, 0), b(10, 0);
    // Two calls of ten bytes must equal one run of twenty; a stream that restarted would repeat
    // the first ten.
    stream.apply(a.data(), a.size());
    stream.apply(b.data(), b.size());
    a.insert(a.end(), b.begin(), b.end());
    EXPECT_EQ(a, referenceKeystream(bytesOf("Key"), 1024, 20));
    // An empty key leaves the data alone and reports failure.
    Bytes d{1, 2, 3};
    EXPECT_FALSE(loopback::DropRc4::crypt(nullptr, 0, d.data(), d.size()));
    EXPECT_EQ(d, (Bytes{1, 2, 3}));
}

TEST(LoopbackPasswords, Pbkdf2MatchesPublishedVectors) {
    Bytes salt = bytesOf("salt");
    // Counts 1 and 2 separate the first round from the chaining of rounds. The bare function takes
    // such low counts; the floor of 1000 belongs to the stored hashes.
    EXPECT_EQ(hex(loopback::pbkdf2HmacSha256("password", salt, 1, 32)),
              "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
    EXPECT_EQ(hex(loopback::pbkdf2HmacSha256("password", salt, 2, 32)),
              "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
    EXPECT_EQ(hex(loopback::pbkdf2HmacSha256("password", salt, 4096, 32)),
              "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
}

TEST(LoopbackPasswords, SaltedHashVerifiesAndRoundTrips) {
    auto h = loopback::PasswordHash::make("s3cret!", kTestIterations);
    ASSERT_TRUE(h.valid());
    EXPECT_TRUE(h.verify("s3cret!"));
    EXPECT_FALSE(h.verify("s3cret"));
    EXPECT_FALSE(h.verify(""));
    auto again = loopback::PasswordHash::make("s3cret!", kTestIterations);
    // With a fresh salt, the same password hashes differently each time, so equal passwords cannot
    // be spotted by comparing stored hashes.
    EXPECT_NE(h.salt, again.salt);  // a fresh salt each time
    EXPECT_NE(h.hash, again.hash);
    std::string text = h.format();
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    loopback::PasswordHash parsed;
    ASSERT_TRUE(loopback::PasswordHash::parse(text, parsed));
    EXPECT_TRUE(parsed.verify("s3cret!"));
    // Apart from the empty text, these break several rules at once.
    // TheLoaderRefusesWeakHashesButKeepsFilesWrittenWithTenThousand changes one part at a time.
    for (const char* bad :
         {"", "pbkdf2-sha256$0$00$00", "md5$1$00$00", "pbkdf2-sha256$10$zz$00", "pbkdf2-sha256$10$0011$0011"}) {
        loopback::PasswordHash p;
        EXPECT_FALSE(loopback::PasswordHash::parse(bad, p)) << bad;
    }
}

TEST(LoopbackPasswords, NewAccountsGetTheStrongCountAndLowerCountsAreRaisedToTheFloor) {
    loopback::AccountStore store;
    // Default options, so the count checked next is the one an account gets when nobody chooses.
    ASSERT_TRUE(store.add("strong", "pw", loopback::AccountOptions()));
    EXPECT_EQ(store.find("strong")->password.iterations, 600000u);
    EXPECT_NE(store.format().find("pbkdf2-sha256$600000$"), std::string::npos);
    // A test may state a cheaper count, but never one the loader would refuse.
    loopback::AccountOptions cheap;
    cheap.hashIterations = 50;
    ASSERT_TRUE(store.add("cheap", "pw", cheap));
    EXPECT_EQ(store.find("cheap")->password.iterations, 1000u);
    loopback::AccountStore back;
    std::string error;
    // What format() writes must be accepted by parse(). Without the raise to 1000, the account
    // asked for with 50 rounds would make its own file unreadable.
    ASSERT_TRUE(back.parse(store.format(), &error)) << error;
    EXPECT_TRUE(back.find("cheap")->password.verify("pw"));
    EXPECT_TRUE(back.find("strong")->password.verify("pw"));
}

TEST(LoopbackPasswords, TheLoaderRefusesWeakHashesButKeepsFilesWrittenWithTenThousand) {
    // What the server wrote until now: 10,000 iterations, a 16-byte salt.
    const std::string today = loopback::PasswordHash::make("old-password", 10000).format();
    // rfind with position 0 matches only at the start, so this is a prefix check.
    ASSERT_EQ(today.rfind("pbkdf2-sha256$10000$", 0), 0u);
    loopback::AccountStore store;
    std::string error;
    ASSERT_TRUE(store.parse("account old " + today + "\n", &error)) << error;
    EXPECT_TRUE(store.find("old")->password.verify("old-password"));
    EXPECT_EQ(store.find("old")->password.iterations, 10000u);

    // The texts are hexadecimal, two digits per byte: 32 digits make a 16-byte salt, 16 digits an
    // 8-byte salt and 64 digits a 32-byte hash.
    const std::string salt16 = std::string(32, 'a'), salt8 = std::string(16, 'a'), hash32 = std::string(64, 'b');
    const std::string refused[] = {
        "pbkdf2-sha256$1$" + salt16 + "$" + hash32,         // one round
        "pbkdf2-sha256$999$" + salt16 + "$" + hash32,       // just below the floor
        "pbkdf2-sha256$0$" + salt16 + "$" + hash32,         //
        "pbkdf2-sha256$10000001$" + salt16 + "$" + hash32,  // a login would take seconds
        "pbkdf2-sha256$10000$" + salt8 + "$" + hash32,      // a short salt
        "pbkdf2-sha256$10000$$" + hash32,                   // no salt
        "pbkdf2-sha256$10000$" + salt16 + "$" + std::string(62, 'b'),
        "pbkdf2-sha1$10000$" + salt16 + "$" + hash32,
        "$1$saltsalt$qjXMvbEw8oaL.CzflDugX/",  // MD5-crypt
        "$6$saltsalt$" + hash32,
        "plain-password",
    };
    for (const std::string& hash : refused) {
        loopback::AccountStore s;
        std::string why;
        EXPECT_FALSE(s.parse("# accounts\naccount a " + hash + "\n", &why)) << hash;
        EXPECT_EQ(why, "line 2: bad password hash") << hash;
    }
    // The floor itself loads.
    loopback::PasswordHash atFloor;
    // Together with the refused 999 this pins the limit: 1000 is the lowest count that loads.
    EXPECT_TRUE(loopback::PasswordHash::parse("pbkdf2-sha256$1000$" + salt16 + "$" + hash32, atFloor));
    EXPECT_EQ(atFloor.iterations, 1000u);
}

// ---------------------------------------------------------------- account file

TEST(LoopbackAccounts, FileRoundTripsWithoutThePassword) {
    loopback::AccountStore store;
    auto o = quick();
    o.locked = true;
    o.queueSteps = 2;
    // Two rows of three values, stored row by row. at(1, 2) is therefore index 1 * 3 + 2 = 5, the
    // value 23 checked below.
    o.matrixCard = loopback::MatrixCard{2, 3, {11, 12, 13, 21, 22, 23}};
    o.actors = {actor("Hero", 12, 1, 2, 3, 777, 9)};
    o.actors[0].appearance[5] = 0xAB;
    ASSERT_TRUE(store.add("alice", "Wonder-Land", o));
    EXPECT_FALSE(store.add("alice", "x", quick()));     // taken
    EXPECT_FALSE(store.add("bad name", "x", quick()));  // blank
    auto other = quick();
    other.actors = {actor("Hero", 1, 0, 0, 0, 0)};
    // Actor names are unique across accounts, so the whole account is refused although the name
    // bob is free.
    EXPECT_FALSE(store.add("bob", "x", other));  // actor name taken by alice

    std::string text = store.format();
    // The file holds only the salted hash, so the password must not be found anywhere in it.
    EXPECT_EQ(text.find("Wonder-Land"), std::string::npos);
    loopback::AccountStore back;
    std::string error;
    ASSERT_TRUE(back.parse(text, &error)) << error;
    const auto* a = back.find("alice");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->password.verify("Wonder-Land"));
    EXPECT_TRUE(a->locked);
    EXPECT_EQ(a->queueSteps, 2u);
    ASSERT_TRUE(a->matrixCard.has_value());
    EXPECT_EQ(a->matrixCard->at(1, 2), 23);
    ASSERT_EQ(a->actors.size(), 1u);
    EXPECT_EQ(a->actors[0].record(), o.actors[0].record());
    // The map is compared on its own: the 105 bytes of an actor list entry are used up by name,
    // level, sex, nation, profession, face and appearance.
    EXPECT_EQ(a->actors[0].mapId, 9u);
}

TEST(LoopbackAccounts, ParseErrorsNameTheLineAndKeepTheStore) {
    loopback::AccountStore store;
    ASSERT_TRUE(store.add("keep", "pw", quick()));
    std::string hash = loopback::PasswordHash::make("pw", kTestIterations).format();
    const std::pair<std::string, std::string> cases[] = {
        {"locked\n", "line 1"},
        {"account a " + hash + "\nmatrix 2 2 1 2 3\n", "line 2"},
        {"account a " + hash + "\nactor X level=300\n", "line 2"},
        {"account a " + hash + "\naccount a " + hash + "\n", "line 2"},
        {"# c\naccount a notahash\n", "line 2"},
        {"account a " + hash + "\nfly away\n", "line 2"},
        {"account a " + hash + "\nactor A\nactor B\nactor C\nactor D\n", "line 5"},
    };
    for (const auto& [text, where] : cases) {
        std::string error;
        EXPECT_FALSE(store.parse(text, &error)) << text;
        EXPECT_EQ(error.rfind(where, 0), 0u) << error;
        // A failed parse leaves the earlier contents in place, even when the lines before the
        // fault were good.
        EXPECT_NE(store.find("keep"), nullptr);
    }
}

// ---------------------------------------------------------------- the server

class LoginServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoginServerOptions o;
        // Ten milliseconds between queue steps keeps the queue tests short, and
        // ReenteringFromTheQueueRunsOneQueue relies on this being far below its 200 millisecond
        // wait.
        o.queueIntervalMs = 10;
        server_ = std::make_unique<LoginServer>(o);
        ASSERT_TRUE(server_->running()) << server_->lastError();
        auto a = quick();
        a.actors = {actor("Alpha", 10, 0, 1, 2, 301, 7), actor("Beta", 20, 1, 2, 3, 302)};
        // Marks the first and last of the 65 appearance bytes, so ActorListLayout can tell that
        // the block is neither shifted nor cut.
        a.actors[1].appearance[0] = 0x99;
        a.actors[1].appearance[64] = 0x77;
        ASSERT_TRUE(server_->addAccount("demo", "pa55word", a));
    }
    LoginServer& server() { return *server_; }
    std::unique_ptr<LoginServer> server_;
};

TEST_F(LoginServerTest, HandshakeBytesInModeZeroAndTwo) {
    server().setMode(0);
    TestClient plain;
    ASSERT_TRUE(plain.connectTo(server().port()));
    auto hs = plain.next();
    ASSERT_TRUE(hs);
    EXPECT_EQ(hs->source, 3);
    EXPECT_EQ(hs->destination, 5);
    EXPECT_EQ(hs->module, 12);
    EXPECT_EQ(hs->action, 18);
    // In mode 0 there is no key: the body is just the mode and a key length of zero.
    EXPECT_EQ(hs->body, (Bytes{0, 0}));

    server().setMode(2);
    server().setKeyLength(16);
    TestClient first, second;
    ASSERT_TRUE(first.connectTo(server().port()));
    auto h1 = first.next();
    // The second client connects only after the first has its handshake. That fixes the numbering,
    // so the latest connection minus one is the first client.
    ASSERT_TRUE(second.connectTo(server().port()));
    auto h2 = second.next();
    ASSERT_TRUE(h1 && h2);
    ASSERT_EQ(h1->body.size(), 18u);
    EXPECT_EQ(h1->body[0], 2);
    EXPECT_EQ(h1->body[1], 16);
    EXPECT_NE(h1->body, h2->body);  // a fresh key per connection
    Bytes key(h1->body.begin() + 2, h1->body.end());
    EXPECT_EQ(server().handshakeKey(server().latestConnection() - 1), key);
}

TEST_F(LoginServerTest, HandshakeSettingsAreSentAsTold) {
    struct Case {
        uint8_t mode, keyLength;
        size_t bodySize;
    };
    // The body is two bytes plus the key. Mode 0 sends no key even with a length of 16 set, while
    // mode 1 does send its 8 bytes.
    const Case cases[] = {{2, 0, 2}, {2, 255, 257}, {1, 8, 10}, {0, 16, 2}};
    for (const auto& k : cases) {
        server().setMode(k.mode);
        server().setKeyLength(k.keyLength);
        TestClient c;
        ASSERT_TRUE(c.connectTo(server().port()));
        auto hs = c.expect(12, 18);
        ASSERT_TRUE(hs);
        EXPECT_EQ(hs->body.size(), k.bodySize) << int(k.mode) << "/" << int(k.keyLength);
        EXPECT_EQ(hs->body[0], k.mode);
        EXPECT_EQ(hs->body[1], k.bodySize - 2);
        if (k.mode == 0 || k.mode == 2) continue;
        // No login is served over a handshake the client could not follow.
        c.sendMessage(12, 25, loginBody(555, "demo", "pa55word", "M", 0));
        auto m = c.next();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->action, 1);
    }
}

TEST_F(LoginServerTest, RequiredVersionRefusesOtherClients) {
    // The helper logs in with version 555, one below what is required, so the correct password
    // does not help.
    server().setRequiredVersion(556);
    TestClient c;
    ASSERT_TRUE(c.connectTo(server().port()));
    handshakeAndLogin(c, "demo", "pa55word");  // version 555
    auto m = c.next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->action, 1);
    auto r = server().waitForRequest(12, 25, 2000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outcome, "refused: version");
}

TEST_F(LoginServerTest, CorrectLoginInModeTwoIsDecipheredAndAccepted) {
    // Without this the server blanks the password in its log, as PlainLoginInModeZero shows, and
    // the full comparison with the sent body would fail.
    server().setRecordSecrets(true);
    TestClient c;
    ASSERT_TRUE(c.connectTo(server().port()));
    handshakeAndLogin(c, "demo", "pa55word");
    auto state = c.expect(12, 31);
    ASSERT_TRUE(state);
    // State 1 as a four-byte number, low byte first: the switch to actor selection. The actor list
    // follows it.
    EXPECT_EQ(state->body, (Bytes{1, 0, 0, 0}));
    ASSERT_TRUE(c.expect(12, 27));

    auto r = server().waitForRequest(12, 25, 2000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->plain, loginBody(555, "demo", "pa55word", "MACHINE-1", 0));
    EXPECT_NE(r->body, r->plain);  // it travelled ciphered
    EXPECT_EQ(r->outcome, "accepted");
    EXPECT_EQ(r->field("account"), "demo");
    EXPECT_EQ(r->field("version"), "555");
    EXPECT_EQ(r->field("machine"), "MACHINE-1");
    EXPECT_EQ(r->field("mode"), "2");
}

TEST_F(LoginServerTest, PlainLoginInModeZero) {
    server().setMode(0);
    TestClient c;
    ASSERT_TRUE(c.connectTo(server().port()));
    handshakeAndLogin(c, "demo", "pa55word");
    auto state = c.expect(12, 31);
    ASSERT_TRUE(state);
    EXPECT_EQ(getU32(state->body, 0), 1u);
    auto r = server().waitForRequest(12, 25, 2000);
    ASSERT_TRUE(r);
    // Nothing was ciphered, so both copies agree. The password is blanked in the raw copy too,
    // since in mode 0 that copy would reveal it.
    EXPECT_EQ(r->body, r->plain);
    Bytes expected = loginBody(555, "demo", "pa55word", "MACHINE-1", 0);
    std::fill(expected.begin() + 36, expected.begin() + 68, 0);  // the password is not kept
    EXPECT_EQ(r->plain, expected);
}

TEST_F(LoginServerTest, WrongLoginsAreRefusedAndTheirPasswordsKeptNowhere) {
    // A wrong password, an unknown account and an empty password. All three must give the same
    // outcome, so a client cannot learn which accounts exist.
    const std::pair<std::string, std::string> cases[] = {{"demo", "pa55wordX"}, {"nobody", "pa55word"}, {"demo", ""}};
    for (const auto& [account, password] : cases) {
        TestClient c;
        ASSERT_TRUE(c.connectTo(server().port()));
        handshakeAndLogin(c, account, password);
        // next() instead of expect(), so a state switch sent before the text would be caught and
        // not skipped.
        auto m = c.next();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->action, 1) << "a text, not a state switch";
        EXPECT_NE(getU32(m->body, 0), 0u);
        // A text message holds a four-byte number, a two-byte length and the text, so the body is
        // 6 bytes plus the length.
        uint16_t len = getU16(m->body, 4);
        EXPECT_EQ(m->body.size(), 6u + len);
    }
    auto reqs = server().requests();
    size_t logins = 0;
    for (const auto& r : reqs) {
        if (r.action != 25) continue;
        ++logins;
        EXPECT_EQ(r.outcome, "refused: account or password");
        EXPECT_EQ(r.field("password"), "");
        EXPECT_EQ(Bytes(r.plain.begin() + 36, r.plain.begin() + 68), Bytes(32, 0));
    }
    EXPECT_EQ(logins, 3u);
    std::string all = joined(server().transcript());
    // The search also covers the longer wrong password, which contains the right one.
    EXPECT_EQ(all.find("pa55word"), std::string::npos);
}

TEST_F(LoginServerTest, ActorListLayout) {
    TestClient c;
    ASSERT_TRUE(c.connectTo(server().port()));
    handshakeAndLogin(c, "demo", "pa55word");
    auto list = c.expect(12, 27);
    ASSERT_TRUE(list);
    // A two-byte count, then 105 bytes per actor: 212 bytes for two. Within a record the name
    // takes 32 bytes, followed by level, sex, nation, profession, the face at 36 and the
    // appearance from 40 to 104.
    ASSERT_EQ(list->body.size(), 2u + 2 * 105);
    EXPECT_EQ(getU16(list->body, 0), 2);
    const uint8_t* r0 = list->body.data() + 2;
    EXPECT_EQ(getText(list->body, 2, 32), "Alpha");
    EXPECT_EQ(Bytes(r0 + 5, r0 + 32), Bytes(27, 0));  // zero-padded name
    EXPECT_EQ(r0[32], 10);
    EXPECT_EQ(r0[33], 0);
    EXPECT_EQ(r0[34], 1);
    EXPECT_EQ(r0[35], 2);
    EXPECT_EQ(getU32(list->body, 2 + 36), 301u);
    // The second record starts after the count and one full record, at byte 107.
    size_t r1 = 2 + 105;
    EXPECT_EQ(getText(list->body, r1, 32), "Beta");
    EXPECT_EQ(list->body[r1 + 32], 20);
    EXPECT_EQ(list->body[r1 + 33], 1);
    EXPECT_EQ(getU32(list->body, r1 + 36), 302u);
    EXPECT_EQ(list->body[r1 + 40], 0x99);
    EXPECT_EQ(list->body[r1 + 104], 0x77);
}

TEST_F(LoginServerTest, RefusingKeepsThePortAndStopsConnects) {
    uint16_t port = server().port();
    server().setRefuse(true);
    TestClient refused;
    EXPECT_FALSE(refused.connectTo(port));
    // The connect itself must fail. CloseOnAccept below is the other kind of refusal, where the
    // connect succeeds and the stream then ends at once.
    EXPECT_EQ(refused.error(), ECONNREFUSED);

    server().setRefuse(false);
    TestClient served;
    ASSERT_TRUE(served.connectTo(port));
    EXPECT_TRUE(served.expect(12, 18));

    server().setRefuse(loopback::Refusal::CloseOnAccept);
    TestClient closed;
    ASSERT_TRUE(closed.connectTo(port));
    EXPECT_TRUE(closed.closedByPeer());
    EXPECT_EQ(server().port(), port);
}

TEST(LoginServerStart, ServersRunSideBySideAndRefuseFromTheStart) {
    LoginServerOptions refusing;
    refusing.refusal = loopback::Refusal::NotListening;
    LoginServer a, b(refusing);
    ASSERT_TRUE(a.running());
    // A server that refuses from the start still counts as running and has its own port, so a test
    // can hand that port to a client.
    ASSERT_TRUE(b.running());
    EXPECT_NE(a.port(), b.port());
    TestClient ca, cb;
    EXPECT_TRUE(ca.connectTo(a.port()));
    EXPECT_FALSE(cb.connectTo(b.port()));
}

TEST_F(LoginServerTest, ScriptedRawAndShortMessagesReachTheClientAsTheyAre) {
    server().setAutoHandshake(false);
    TestClient c;
    ASSERT_TRUE(c.connectTo(server().port()));
    // With the handshake off, the client gets no sign that it has been accepted. The server can
    // send only once it knows the connection, hence the wait.
    ASSERT_TRUE(server().waitForConnections(1, 2000));
    ASSERT_TRUE(server().sendRaw({0xDE, 0xAD}));
    // Takes exactly the two unframed bytes out of the buffer; left there, they would be read as
    // part of the next length.
    EXPECT_EQ(c.rawBytes(2), (Bytes{0xDE, 0xAD}));
    // The scripted body is sent unchecked: one byte, with the key length missing. The frame around
    // it is still correct, so the client can read it.
    ASSERT_TRUE(server().sendMessage(12, 18, {2}));  // a handshake cut short
    auto m = c.next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->action, 18);
    EXPECT_EQ(m->body, (Bytes{2}));
    ASSERT_TRUE(server().sendHandshake(2, {}));  // mode 2 with an empty key
    m = c.next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->body, (Bytes{2, 0}));
}

TEST_F(LoginServerTest, MalformedClientFramesAreRefusedOrDropped) {
    TestClient c;
    ASSERT_TRUE(c.connectTo(server().port()));
    ASSERT_TRUE(c.expect(12, 18));
    // The body must be exactly 96 bytes. A login of 95 gets a text and is logged, and the
    // connection stays open for the next step.
    c.sendMessage(12, 25, Bytes(95, 0));  // one byte short
    auto m = c.expect(12, 1);
    ASSERT_TRUE(m);
    EXPECT_EQ(getU32(m->body, 0), 1u);
    auto r = server().waitForRequest(12, 25, 2000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outcome, "refused: body of 95 bytes");

    Bytes huge;
    // Only the length is sent. The server must close on the number itself instead of waiting for
    // two gigabytes.
    putU32(huge, 0x7FFFFFFF);  // a length no message has
    c.sendBytes(huge);
    EXPECT_TRUE(c.closedByPeer());
}

TEST_F(LoginServerTest, FramesSplitAcrossWritesAndFramesShorterThanAHeader) {
    server().setMode(0);
    TestClient c;
    ASSERT_TRUE(c.connectTo(server().port()));
    ASSERT_TRUE(c.expect(12, 18));
    Bytes tiny;
    // The announced length of 3 is honest but too small for the six-byte header. The server logs
    // the frame and drops it, and the login after it must still be read from the right position.
    putU32(tiny, 3);
    tiny.insert(tiny.end(), {5, 3, 12});
    c.sendBytes(tiny);
    // A whole login, one byte per write.
    Bytes frame;
    Bytes body = loginBody(555, "demo", "pa55word", "M", 0);
    putU32(frame, uint32_t(6 + body.size()));
    frame.insert(frame.end(), {5, 3, 12, 0, 25, 0});
    frame.insert(frame.end(), body.begin(), body.end());
    // 106 separate writes: four length bytes, six header bytes and the 96-byte body. The server
    // has to collect them until the frame is complete.
    for (uint8_t b : frame) c.sendBytes({b});
    auto state = c.expect(12, 31);
    ASSERT_TRUE(state);
    EXPECT_EQ(getU32(state->body, 0), 1u);
    auto reqs = server().requests();
    ASSERT_GE(reqs.size(), 2u);
    // Requests are logged in order of arrival, so the dropped frame comes first and the login
    // second.
    EXPECT_EQ(reqs[0].outcome, "malformed: shorter than a header");
    EXPECT_EQ(reqs[0].body, (Bytes{5, 3, 12}));
    EXPECT_EQ(reqs[1].action, 25);
    EXPECT_EQ(reqs[1].source, 5);
    EXPECT_EQ(reqs[1].destination, 3);
}

TEST_F(LoginServerTest, RequestHookAnswersInPlaceOfTheServer) {
    // Returning false leaves a request to the server, and returning true replaces its answer. The
    // queued message, raw byte and close must reach the client in that order.
    server().setRequestHook([](const loopback::ReceivedRequest& r, loopback::Reply& reply) {
        if (r.module != 12 || r.action != 25) return false;
        reply.message(12, 31, {2, 0, 0, 0});  // an order the login screen must refuse
        reply.raw({0x01});
        reply.close();
        return true;
    });
    TestClient c;
    ASSERT_TRUE(c.connectTo(server().port()));
    handshakeAndLogin(c, "demo", "pa55word");
    auto m = c.next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->action, 31);
    EXPECT_EQ(m->body, (Bytes{2, 0, 0, 0}));
    EXPECT_EQ(c.rawBytes(1), (Bytes{0x01}));
    EXPECT_TRUE(c.closedByPeer());
    auto r = server().waitForRequest(12, 25, 2000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outcome, "handled by the hook");
}

TEST_F(LoginServerTest, DropOnARequestClosesTheConnection) {
    server().dropOn(12, 25);
    TestClient c;
    ASSERT_TRUE(c.connectTo(server().port()));
    handshakeAndLogin(c, "demo", "pa55word");
    EXPECT_TRUE(c.closedByPeer());
    auto r = server().waitForRequest(12, 25, 2000);
    // The request is logged although it was not answered, so a test can prove that it arrived
    // before the connection ended.
    ASSERT_TRUE(r);  // logged before the drop

    server().clearDrops();
    TestClient again;
    ASSERT_TRUE(again.connectTo(server().port()));
    ASSERT_TRUE(again.expect(12, 18));
    // Closes connections that are already open, without any request to trigger it.
    server().dropConnections();
    EXPECT_TRUE(again.closedByPeer());
}

// ---------------------------------------------------------------- the road after login

class AccountRoadTest : public LoginServerTest {
protected:
    void login(TestClient& c, const std::string& account, const std::string& password) {
        ASSERT_TRUE(c.connectTo(server().port()));
        handshakeAndLogin(c, account, password);
    }
    // A 64-byte body: the name in clear, then the password field ciphered with the actor's
    // 105-byte list record as key. The caller must pass the record exactly as the server sent it.
    static Bytes deleteBody(const std::string& name, const std::string& password, const Bytes& record) {
        Bytes body;
        putText(body, name, 32);
        Bytes pw;
        putText(pw, password, 32);
        pw = dropCipher(record, pw);
        body.insert(body.end(), pw.begin(), pw.end());
        return body;
    }
    // A 43-byte body: name 32, face 4, one byte each for sex, nation and profession, and a last
    // four-byte number.
    static Bytes createBody(const std::string& name, uint32_t face, uint8_t sex, uint8_t nation, uint8_t profession) {
        Bytes b;
        putText(b, name, 32);
        putU32(b, face);
        b.push_back(sex);
        b.push_back(nation);
        b.push_back(profession);
        putU32(b, 0xCAFE);
        return b;
    }
};

TEST_F(AccountRoadTest, MatrixCardChallengeAndAnswers) {
    auto o = quick();
    o.matrixCard = loopback::MatrixCard{4, 5, {}};
    // Each value follows from its place: 100 plus three times the index, counted row by row. Row
    // 2, column 3 is index 13 and holds 139, so the answer can be worked out from the challenge
    // alone.
    for (uint16_t v = 0; v < 20; ++v) o.matrixCard->values.push_back(uint16_t(100 + v * 3));
    ASSERT_TRUE(server().addAccount("carded", "pw", o));
    TestClient c;
    login(c, "carded", "pw");
    auto state = c.expect(12, 31);
    ASSERT_TRUE(state);
    // State 4 asks for the card instead of opening actor selection; the password alone is not
    // enough for this account.
    EXPECT_EQ(getU32(state->body, 0), 4u);

    auto answer = [&](bool right) {
        auto ch = c.expect(12, 39);
        EXPECT_TRUE(ch);
        if (!ch) return;
        EXPECT_EQ(ch->body.size(), 12u);
        // The key is made of the first two and last two bytes of the 12-byte challenge, and the
        // eight bytes between them are ciphered with it.
        Bytes key{ch->body[0], ch->body[1], ch->body[10], ch->body[11]};
        Bytes mid = dropCipher(key, Bytes(ch->body.begin() + 2, ch->body.begin() + 10));
        Bytes a(mid.begin(), mid.end());  // token, rows, columns as deciphered
        for (int i = 0; i < 3; ++i) {
            // After deciphering, bytes 0 and 1 are the token, 2 to 4 the rows and 5 to 7 the
            // columns. Each pair of row and column names one card value.
            uint8_t row = mid[2 + i], col = mid[5 + i];
            EXPECT_LT(row, 4);
            EXPECT_LT(col, 5);
            uint16_t v = uint16_t(100 + (row * 5 + col) * 3);
            putU16(a, right ? v : uint16_t(v + 1));
        }
        // The answer has 14 bytes: the eight deciphered ones repeated and three two-byte values.
        // It is ciphered with the challenge's key from the start of the stream.
        c.sendMessage(12, 41, dropCipher(key, a));
    };
    answer(false);
    auto resp = c.expect(12, 43);
    ASSERT_TRUE(resp);
    // A result of 1 refuses the answer and 0 accepts it.
    EXPECT_EQ(getU32(resp->body, 0), 1u);
    answer(true);  // a new challenge followed the refusal
    resp = c.expect(12, 43);
    ASSERT_TRUE(resp);
    EXPECT_EQ(getU32(resp->body, 0), 0u);
    state = c.expect(12, 31);
    ASSERT_TRUE(state);
    EXPECT_EQ(getU32(state->body, 0), 1u);
    EXPECT_TRUE(c.expect(12, 27));
    // The last argument counts from zero, so this is the second answer, the one accepted.
    auto r = server().waitForRequest(12, 41, 1000, 1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->field("values"), "");  // no card value kept
    // The six value bytes at the end are blanked in the log, as passwords are.
    EXPECT_EQ(Bytes(r->plain.begin() + 8, r->plain.end()), Bytes(6, 0));
}

TEST_F(AccountRoadTest, TooManyWrongMatrixAnswersSendBackToLogin) {
    auto o = quick();
    o.matrixCard = loopback::MatrixCard{1, 3, {1, 2, 3}};
    ASSERT_TRUE(server().addAccount("carded", "pw", o));
    TestClient c;
    login(c, "carded", "pw");
    for (int k = 0; k < 3; ++k) {
        auto ch = c.expect(12, 39);
        ASSERT_TRUE(ch);
        // The size is right but the content is not, so this counts as a wrong answer and not as a
        // malformed message. The third one ends the attempt with state 0, the login screen.
        c.sendMessage(12, 41, Bytes(14, 0xEE));
        ASSERT_TRUE(c.expect(12, 43));
    }
    auto state = c.expect(12, 31);
    ASSERT_TRUE(state);
    EXPECT_EQ(getU32(state->body, 0), 0u);
}

TEST_F(AccountRoadTest, CreateActorRefusesATakenNameThenAddsIt) {
    // This test uses its own server with an account file. A leftover from an earlier run is
    // removed first, since its accounts could clash with the ones added here.
    std::string file = ::testing::TempDir() + "loopback_accounts_create.txt";
    std::remove(file.c_str());
    LoginServerOptions opts;
    opts.accountFile = file;
    LoginServer persisted(opts);
    ASSERT_TRUE(persisted.running()) << persisted.lastError();
    auto o = quick();
    o.actors = {actor("Alpha", 1, 0, 0, 0, 0)};
    ASSERT_TRUE(persisted.addAccount("maker", "pw", o));
    TestClient c;
    ASSERT_TRUE(c.connectTo(persisted.port()));
    handshakeAndLogin(c, "maker", "pw");
    ASSERT_TRUE(c.expect(12, 27));

    c.sendMessage(12, 28, createBody("Alpha", 5, 1, 2, 3));
    auto text = c.expect(12, 1);
    ASSERT_TRUE(text);
    EXPECT_NE(getU32(text->body, 0), 0u);
    c.sendMessage(12, 28, createBody("Gamma", 5, 1, 2, 3));
    auto list = c.expect(12, 27);
    ASSERT_TRUE(list);
    ASSERT_EQ(getU16(list->body, 0), 2);
    size_t r1 = 2 + 105;
    EXPECT_EQ(getText(list->body, r1, 32), "Gamma");
    // The request carries no level; a new actor starts at 1.
    EXPECT_EQ(list->body[r1 + 32], 1);  // level
    EXPECT_EQ(list->body[r1 + 33], 1);  // sex
    EXPECT_EQ(list->body[r1 + 34], 2);  // nation
    EXPECT_EQ(list->body[r1 + 35], 3);  // profession
    EXPECT_EQ(getU32(list->body, r1 + 36), 5u);

    // The file is read as soon as the list has arrived, so the server must have saved the account
    // before it answers.
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_NE(all.str().find("actor Gamma"), std::string::npos);
    EXPECT_EQ(all.str().find(" pw\n"), std::string::npos);
    loopback::AccountStore reread;
    ASSERT_TRUE(reread.parse(all.str()));
    ASSERT_NE(reread.find("maker"), nullptr);
    EXPECT_EQ(reread.find("maker")->actors.size(), 2u);
    std::remove(file.c_str());
}

TEST_F(AccountRoadTest, CreateActorNameRulesAndRoom) {
    auto o = quick();
    o.actors = {actor("One", 1, 0, 0, 0, 0), actor("Two", 1, 0, 0, 0, 0)};
    ASSERT_TRUE(server().addAccount("full", "pw", o));
    TestClient c;
    login(c, "full", "pw");
    ASSERT_TRUE(c.expect(12, 27));
    Bytes longName = createBody("", 0, 0, 0, 0);
    // All 32 bytes are filled, so no zero ends the name. The server must refuse it and not read on
    // into the face field.
    std::fill(longName.begin(), longName.begin() + 32, 'x');  // no terminator in the field
    const std::pair<Bytes, std::string> refused[] = {
        {createBody("two words", 0, 0, 0, 0), "refused: Invalid actor name."},
        {createBody("", 0, 0, 0, 0), "refused: Invalid actor name."},
        {longName, "refused: Invalid actor name."},
        {createBody("Alpha", 0, 0, 0, 0), "refused: Actor name already taken."},  // another account's
    };
    size_t n = 0;
    for (const auto& [body, outcome] : refused) {
        c.sendMessage(12, 28, body);
        auto m = c.next();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->action, 1);
        // The request index grows with each refusal, so each outcome is matched to its own
        // request.
        auto r = server().waitForRequest(12, 28, 2000, n++);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->outcome, outcome);
    }
    // The four refusals must not have used up room: two actors plus this one make three, and only
    // the next is one too many.
    c.sendMessage(12, 28, createBody("Three", 0, 0, 0, 0));
    auto list = c.expect(12, 27);
    ASSERT_TRUE(list);
    EXPECT_EQ(getU16(list->body, 0), 3);
    c.sendMessage(12, 28, createBody("Four", 0, 0, 0, 0));
    auto m = c.next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->action, 1);  // three actors at most
}

TEST(LoginServerStop, DestructionClosesTheClientsPromptly) {
    auto server = std::make_unique<LoginServer>();
    ASSERT_TRUE(server->running());
    TestClient c;
    ASSERT_TRUE(c.connectTo(server->port()));
    ASSERT_TRUE(c.expect(12, 18));
    auto start = std::chrono::steady_clock::now();
    // The client is still connected and idle, so destruction must not wait for it to leave or send
    // something.
    server.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(c.closedByPeer(1000));
}

TEST_F(AccountRoadTest, DeleteActorChecksThePasswordCipheredWithTheRecord) {
    TestClient c;
    login(c, "demo", "pa55word");
    auto list = c.expect(12, 27);
    ASSERT_TRUE(list);
    // Beta's record as sent, bytes 107 to 211 of the list. It is the key for the password in the
    // requests below.
    Bytes beta(list->body.begin() + 2 + 105, list->body.begin() + 2 + 210);

    c.sendMessage(12, 29, deleteBody("Beta", "wrong", beta));
    auto text = c.expect(12, 1);
    ASSERT_TRUE(text);
    EXPECT_NE(getU32(text->body, 0), 0u);

    c.sendMessage(12, 29, deleteBody("Beta", "pa55word", beta));
    list = c.expect(12, 27);
    ASSERT_TRUE(list);
    // The failed attempt must have left both actors in place, and this one removes only Beta.
    EXPECT_EQ(getU16(list->body, 0), 1);
    EXPECT_EQ(getText(list->body, 2, 32), "Alpha");
    auto acc = server().account("demo");
    ASSERT_TRUE(acc);
    EXPECT_EQ(acc->actors.size(), 1u);
    auto r = server().waitForRequest(12, 29, 1000, 1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outcome, "accepted");
    EXPECT_EQ(joined(server().transcript()).find("pa55word"), std::string::npos);
}

TEST_F(AccountRoadTest, EnterGameQueuesThenSendsTheMapEntry) {
    auto o = quick();
    o.queueSteps = 2;
    o.actors = {actor("Queued", 3, 0, 0, 1, 0, 42)};
    ASSERT_TRUE(server().addAccount("waiter", "pw", o));
    TestClient c;
    login(c, "waiter", "pw");
    ASSERT_TRUE(c.expect(12, 27));
    Bytes name;
    putText(name, "Queued", 32);
    c.sendMessage(12, 30, name);
    std::vector<std::pair<int, std::string>> seen;
    for (int k = 0; k < 5; ++k) {
        auto m = c.next();
        ASSERT_TRUE(m) << k;
        // Module and action are folded into one number for comparison: module 12, action 31
        // becomes 1231, and module 1, action 1 becomes 101.
        seen.push_back({m->module * 100 + m->action, hex(m->body)});
    }
    EXPECT_EQ(seen[0], (std::pair<int, std::string>{1231, "02000000"}));
    // The queue message holds the position and the total, four bytes each. With two steps the
    // client sees 2 of 2, then 1 of 2, and then state 3.
    EXPECT_EQ(seen[1], (std::pair<int, std::string>{1232, "0200000002000000"}));
    EXPECT_EQ(seen[2], (std::pair<int, std::string>{1232, "0100000002000000"}));
    EXPECT_EQ(seen[3], (std::pair<int, std::string>{1231, "03000000"}));
    EXPECT_EQ(seen[4].first, 101);
    // The map entry starts with the actor's map, 42 or 2a, low byte first. The 32 zero digits
    // after it stand for 16 zero bytes.
    EXPECT_EQ(seen[4].second, "2a000000" + std::string(32, '0'));
}

// Leaving the queue for actor selection and entering again must not leave the first
// queue stepping the session beside the new one.
TEST_F(AccountRoadTest, ReenteringFromTheQueueRunsOneQueue) {
    auto o = quick();
    // Three steps leave the first queue unfinished when the client walks out after the first
    // position, so a leftover timer would still have steps to deliver.
    o.queueSteps = 3;
    o.actors = {actor("Queued", 3, 0, 0, 1, 0, 42)};
    ASSERT_TRUE(server().addAccount("waiter", "pw", o));
    TestClient c;
    login(c, "waiter", "pw");
    ASSERT_TRUE(c.expect(12, 27));
    Bytes name;
    putText(name, "Queued", 32);
    c.sendMessage(12, 30, name);
    auto first = c.expect(12, 32);
    ASSERT_TRUE(first);
    EXPECT_EQ(hex(first->body), "0300000003000000");
    Bytes one;
    putU32(one, 1);
    // The client asks for state 1, actor selection. expect() below passes over queue messages that
    // were already on their way.
    c.sendMessage(12, 31, one);
    auto back = c.expect(12, 31);
    ASSERT_TRUE(back);
    EXPECT_EQ(getU32(back->body, 0), 1u);
    ASSERT_TRUE(c.expect(12, 27));

    c.sendMessage(12, 30, name);
    std::vector<std::pair<int, std::string>> seen;
    for (int k = 0; k < 6; ++k) {
        // Reads without skipping, so a step from the old queue would appear between the expected
        // messages and break the comparison.
        auto m = c.next();
        ASSERT_TRUE(m) << k;
        seen.push_back({m->module * 100 + m->action, hex(m->body)});
    }
    const std::vector<std::pair<int, std::string>> want = {
        {1231, "02000000"},         {1232, "0300000003000000"}, {1232, "0200000003000000"},
        {1232, "0100000003000000"}, {1231, "03000000"},         {101, "2a000000" + std::string(32, '0')},
    };
    EXPECT_EQ(seen, want);
    // The first queue's next step was due one interval after its first position.
    EXPECT_FALSE(c.next(200)) << "a second queue stepped the session";
}

TEST_F(AccountRoadTest, EnterGameWithAnUnknownActorIsRefused) {
    TestClient c;
    login(c, "demo", "pa55word");
    ASSERT_TRUE(c.expect(12, 27));
    Bytes name;
    putText(name, "Nobody", 32);
    c.sendMessage(12, 30, name);
    auto m = c.next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->action, 1);
    EXPECT_NE(getU32(m->body, 0), 0u);
}

TEST_F(AccountRoadTest, LockedAccountGoesThroughTheForcedLogin) {
    auto o = quick();
    o.locked = true;
    o.actors = {actor("Held", 1, 0, 0, 0, 0)};
    ASSERT_TRUE(server().addAccount("held", "pw", o));
    TestClient c;
    login(c, "held", "pw");
    auto s1 = c.expect(12, 31);
    ASSERT_TRUE(s1);
    EXPECT_EQ(getU32(s1->body, 0), 1u);
    ASSERT_TRUE(c.expect(12, 27));
    // The order matters: a locked account is first let into actor selection with its list, and
    // only then sent to state 5.
    auto s5 = c.expect(12, 31);
    ASSERT_TRUE(s5);
    EXPECT_EQ(getU32(s5->body, 0), 5u);

    c.sendMessage(12, 47, {0});
    auto p = c.next();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->action, 49);
    ASSERT_EQ(p->body.size(), 130u);
    EXPECT_EQ(getU16(p->body, 0), 50);
    EXPECT_EQ(p->body[129], 0);
    // The closing message has an empty body and comes after the 130-byte one. Only then does the
    // server return the client to actor selection with a fresh list.
    auto end = c.expect(12, 48);
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->body.empty());
    auto back = c.expect(12, 31);
    ASSERT_TRUE(back);
    EXPECT_EQ(getU32(back->body, 0), 1u);
    ASSERT_TRUE(c.expect(12, 27));
    EXPECT_FALSE(c.next(200)) << "no second unlock order";
}

TEST_F(AccountRoadTest, ClientSwitchToLoginIsAnsweredAndAllowsANewLogin) {
    TestClient c;
    login(c, "demo", "pa55word");
    ASSERT_TRUE(c.expect(12, 27));
    Bytes zero;
    putU32(zero, 0);
    c.sendMessage(12, 31, zero);
    auto s = c.expect(12, 31);
    ASSERT_TRUE(s);
    EXPECT_EQ(getU32(s->body, 0), 0u);
    // The same connection and key serve the next login.
    Bytes key = server().handshakeKey();
    // dropCipher starts the stream from the beginning again, so this works only if the server
    // restarts its cipher for each login as well.
    c.sendMessage(12, 25, dropCipher(key, loginBody(555, "demo", "pa55word", "M", 0)));
    s = c.expect(12, 31);
    ASSERT_TRUE(s);
    EXPECT_EQ(getU32(s->body, 0), 1u);
}

// ---------------------------------------------------------------- gateway

TEST_F(LoginServerTest, GatewayReportsAndOrders) {
    server().setResumeTokenOnNat(0x01020304);
    TestClient c;
    ASSERT_TRUE(c.connectTo(server().port()));
    ASSERT_TRUE(c.expect(12, 18));
    // The 31-byte report: a flag, the port, 24 bytes of machine name and the resume token. With
    // the header it makes the 37 bytes that the gateway client's test expects.
    Bytes nat{1};
    putU16(nat, 7278);
    putText(nat, "MACHINE-1", 24);
    putU32(nat, 99);
    c.sendMessage(5, 15, nat);
    auto token = c.expect(5, 20);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->source, 2);
    EXPECT_EQ(token->body, (Bytes{4, 3, 2, 1}));
    auto r = server().waitForRequest(5, 15, 2000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->field("isNated"), "1");
    EXPECT_EQ(r->field("udpPort"), "7278");
    EXPECT_EQ(r->field("machine"), "MACHINE-1");
    EXPECT_EQ(r->field("resumeToken"), "99");

    ASSERT_TRUE(server().sendPing(0x11223344, 7));
    auto ping = c.expect(5, 13);
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->body, (Bytes{0x44, 0x33, 0x22, 0x11, 7}));
    Bytes reply;
    putU32(reply, 1234);
    c.sendMessage(5, 14, reply);
    r = server().waitForRequest(5, 14, 2000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->field("clock"), "1234");

    // Addresses go low byte first and ports high byte first: 0x7F000001 becomes 0100007f and
    // 0x1C6E becomes 1c6e. The payload follows the last peer without a length.
    ASSERT_TRUE(server().sendBroadcast(77, {{5, 0x7F000001, 0x1C6E}, {6, 0x0A000002, 80}}, {9, 8, 7}));
    auto bc = c.expect(5, 16);
    ASSERT_TRUE(bc);
    EXPECT_EQ(hex(bc->body),
              "4d000000"
              "02"
              "05000000"
              "0100007f"
              "1c6e"
              "06000000"
              "0200000a"
              "0050"
              "090807");

    // Here the address goes high byte first as well, unlike in the broadcast; 9001 is 0x2329.
    ASSERT_TRUE(server().sendRedirect(0x7F000001, 9001));
    auto red = c.expect(5, 22);
    ASSERT_TRUE(red);
    EXPECT_EQ(hex(red->body),
              "7f000001"
              "2329");

    // The client's report of peers it could not reach: packet id, count, one id per peer, then the
    // payload up to the end.
    Bytes relay;
    putU32(relay, 77);
    relay.push_back(1);
    putU32(relay, 6);
    relay.insert(relay.end(), {9, 8, 7});
    c.sendMessage(5, 17, relay);
    r = server().waitForRequest(5, 17, 2000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->field("packetId"), "77");
    EXPECT_EQ(r->field("peers"), "6");
    EXPECT_EQ(r->field("payload"), "090807");

    Bytes cut;
    putU32(cut, 78);
    // The count must be checked against the bytes that are there, and the request is logged as
    // refused instead of being read past its end.
    cut.push_back(3);  // three peers announced, none there
    c.sendMessage(5, 17, cut);
    r = server().waitForRequest(5, 17, 2000, 1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outcome, "refused: short");
}

// ---------------------------------------------------------------- UDP peers

TEST(LoopbackUdpPeer, DataIsAcknowledgedWhenAskedAndLoggedAsItCame) {
    loopback::UdpPeer sender(false), acking(true), silent(false);
    ASSERT_TRUE(sender.running() && acking.running() && silent.running());
    ASSERT_TRUE(sender.sendData(acking.port(), 0x0A0B0C0D, 0x7F000001, {5, 0, 1, 2, 3, 4}));
    auto got = acking.waitForDatagram(0, 2000);
    ASSERT_TRUE(got);
    // A data datagram is the type, packet id, recipient address, a two-byte payload length and the
    // payload. The numbers go low byte first.
    EXPECT_EQ(hex(got->raw),
              "12"
              "0d0c0b0a"
              "0100007f"
              "0600"
              "050001020304");
    EXPECT_TRUE(got->wellFormed);
    EXPECT_EQ(got->fromPort, sender.port());
    auto ack = sender.waitForDatagram(0, 2000);
    ASSERT_TRUE(ack);
    // The acknowledgement is the type 13 with the same id and address, nine bytes in all, without
    // length or payload.
    EXPECT_EQ(hex(ack->raw),
              "13"
              "0d0c0b0a"
              "0100007f");
    EXPECT_EQ(ack->type, loopback::kP2pAck);

    ASSERT_TRUE(sender.sendData(silent.port(), 1, 2, {9}));
    ASSERT_TRUE(silent.waitForDatagram(0, 2000));
    // Index 1 would be a second datagram; the sender has received only the acknowledgement from
    // the other peer so far.
    EXPECT_FALSE(sender.waitForDatagram(1, 200)) << "no ack from a silent peer";

    // Forged and cut datagrams arrive as they are, marked not well formed.
    ASSERT_TRUE(sender.sendRaw(acking.port(), {0x12, 1, 0, 0, 0, 2, 0, 0, 0, 9, 0, 1}));
    auto cut = acking.waitForDatagram(1, 2000);
    ASSERT_TRUE(cut);
    EXPECT_FALSE(cut->wellFormed);
    EXPECT_FALSE(sender.waitForDatagram(1, 200)) << "a bad datagram is not acknowledged";
    // Decoding three bytes of an acknowledgement that needs nine must be answered with a mark and
    // not by reading further.
    EXPECT_FALSE(loopback::UdpPeer::decode(Bytes{0x13, 1, 2}.data(), 3).wellFormed);
}

}  // namespace
