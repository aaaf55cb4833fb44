// The loopback server's receive path without sockets: RequestRouter::onMessage
// on arbitrary frames of every module (12 login, 5 gateway, 1 map entry, 33 world
// service, any other) from two connections in any session phase, with closes,
// loop rounds and keep-alives between them. This target stands in for the
// transport: it accepts (the handshake), hands each frame over and wipes it, runs
// the finished password checks on its own thread, and ends a connection that the
// handlers marked closing or dead.
//
// What must hold: nothing read past a frame or a datagram (ASan); every byte the server queued
// for a client is a whole frame of a module it speaks; and the request log keeps
// no secret: the bytes where a request carries a password, matrix answer, ID
// number or card code are zero in its body and its deciphered copy, whatever the
// request's size or the phase it came in.
//
// The transport that a password check answers to knows only the connections it
// accepted on a socket, so a check's answer finds the connection gone (the
// handler's "connection gone" path). To reach the later phases, an input starts
// its first connection in the phase and account of its choice, as a passed
// check (and a matrix challenge) would have left it. Queue steps after the first
// wait on the transport's timers, which this target does not run.
//
// Input: byte 0 sets up the first connection and the server:
//   bits 0-2 phase (login, matrix card, actor selection, unlock, queue, game;
//   6 and 7: login), bits 3-4 account (none, "demo", "carded", "locked"), bit 5
//   handshake mode 0 (else 2), bit 6 every resume accepted, bit 7 a resume token
//   after each NAT report;
// then steps {u8 kind; u16 length (little-endian); length bytes}; bit 3 of kind
// picks the connection:
//   kind % 8 in 0..2: a message: first byte % 5 picks the module (12, 5, 1, 33,
//                     else the next two bytes), then u16 action, then the body
//   kind % 8 == 3:    a whole login request made here (first byte: the account,
//                     the rest the password), ciphered as the session says
//   kind % 8 == 4:    the answer to the session's matrix challenge, right (first
//                     byte even) or with one wrong value
//   kind % 8 == 5:    the connection closes; a new one is accepted in its place
//   kind % 8 == 6:    a loop round (first byte x 100 ms later) and a keep-alive
//   kind % 8 == 7:    a delete-actor request made here with the password
//                     ciphered by the actor's record as the last list sent it
//   kind >= 0xF0:     the bytes as a datagram that reaches a client peer of the
//                     gateway's broadcasts (UdpPeer's reading of it)
// A frame shorter than a header comes from module byte 4 with fewer bytes.
//
// Everything but the password checking thread is made anew per input. The
// handshake key is fixed here; a new matrix challenge after a wrong answer is
// the server's own random draw, and the answers made here read it from the
// session, so an input takes the same paths on every run.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AccountStore.h"
#include "Connection.h"
#include "DropRc4.h"
#include "FuzzSteps.h"
#include "LoginFraming.h"
#include "LoginProtocol.h"
#include "LoginServerOptions.h"
#include "PasswordWorkers.h"
#include "RequestLog.h"
#include "RequestRouter.h"
#include "ServerContext.h"
#include "ServerHooks.h"
#include "Transport.h"
#include "UdpPeer.h"

namespace {
using namespace loopback;

constexpr uint32_t kIterations = 1000;  // the least the accounts take: checks stay cheap
const char* const kAccounts[] = {"", "demo", "carded", "locked"};
const char kCardCode[] = "FUZZCARD";

std::mutex gDoneMutex;
std::condition_variable gDone;
uint64_t gAnswers = 0;  // checks answered so far (under gDoneMutex)
PasswordWorkers* gWorkers = nullptr;
AccountStore* gAccounts = nullptr;

ActorInfo actor(const char* name, uint32_t map) {
    ActorInfo a;
    a.name = name;
    a.level = 12;
    a.mapId = map;
    return a;
}

void addAccount(const char* name, AccountOptions options) {
    options.hashIterations = kIterations;
    if (!gAccounts->add(name, std::string(name) + "-password", options)) std::abort();
}

Bytes message(uint16_t module, uint16_t action, const Bytes& body) {
    Bytes m{proto::kEndClient,
            proto::kEndLoginServer,
            static_cast<uint8_t>(module),
            static_cast<uint8_t>(module >> 8),
            static_cast<uint8_t>(action),
            static_cast<uint8_t>(action >> 8)};
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

bool allZero(const Bytes& b, size_t from, size_t to) {
    for (size_t i = from; i < to && i < b.size(); ++i)
        if (b[i] != 0) return false;
    return true;
}

// One server: what LoginServer owns, without its transport's sockets and thread.
struct Server {
    LoginServerOptions options;
    AccountStore accounts = *gAccounts;
    RequestLog log{options.maxLogEntries, options.maxLogBytes};
    ServerHooks hooks;
    std::mutex mu;
    std::condition_variable changed;
    std::string lastError;
    std::unique_ptr<Transport> transport;
    std::unique_ptr<ServerContext> context;
    std::unique_ptr<RequestRouter> router;
    std::unique_ptr<Connection> connections[2];
    uint64_t nextId = 1;
    uint64_t nowMs = 1000;

    explicit Server(uint8_t setup) {
        options.cryptMode = (setup & 0x20) ? 0 : 2;
        options.resumeAnswer = (setup & 0x40) ? ResumeAnswer::Accept : ResumeAnswer::Auto;
        options.resumeTokenOnNat = (setup & 0x80) ? 0x5EED : 0;
        hooks.setFixedKey({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
        transport = std::make_unique<Transport>(mu, changed, options);
        context = std::make_unique<ServerContext>(options, accounts, log, hooks, *transport, *gWorkers, lastError);
        router = std::make_unique<RequestRouter>(*context, *gWorkers);
        transport->setHandler(*router);
        router->world().addNpcActiveCard(kCardCode);
        accept(0);
        accept(1);
    }

    void accept(int k) {
        connections[k] = std::make_unique<Connection>();
        connections[k]->id = nextId++;
        connections[k]->acceptedMs = connections[k]->lastInputMs = connections[k]->lastKeepAliveMs = nowMs;
        router->onAccepted(*connections[k]);
    }

    // What the transport does with a connection the handlers ended: the modules
    // hear of it, and a new client comes in its place.
    void close(int k) {
        checkOutput(*connections[k]);
        router->onClosing(*connections[k]);
        accept(k);
    }

    // A check's answer comes back on the loop; the transport lets the input go on.
    void finishChecks(Connection& c) {
        if (!c.checking) return;
        for (;;) {
            std::unique_lock<std::mutex> lock(gDoneMutex);
            const uint64_t seen = gAnswers;
            std::vector<std::pair<PasswordWorkers::Done, bool>> done = gWorkers->takeFinished();
            if (done.empty()) {
                gDone.wait(lock, [&] { return gAnswers != seen; });
                continue;
            }
            lock.unlock();
            for (auto& [run, ok] : done) run(ok);
            break;
        }
        c.checking = false;
    }

    void deliver(int k, Bytes frame) {
        Connection& c = *connections[k];
        c.lastInputMs = nowMs;
        router->onMessage(c, frame);
        wipe(frame);
        finishChecks(c);
        if (c.dead || c.closing) close(k);
    }

    // Every byte queued for the client is a whole frame of a module the server speaks.
    static void checkOutput(const Connection& c) {
        FrameCutter cutter;
        cutter.feed(c.out.data(), c.out.size());
        for (;;) {
            Bytes m;
            const FrameStatus st = cutter.next(m);
            if (st == FrameStatus::Invalid) std::abort();
            if (st == FrameStatus::Incomplete) break;
            if (m.size() < proto::kHeaderSize || m[1] != proto::kEndClient) std::abort();
            const uint16_t module = FuzzSteps::read16(m.data() + 2);
            if (module != proto::kModuleLogin && module != proto::kModuleGateway && module != proto::kModuleMapEntry &&
                module != proto::kModuleWorld)
                std::abort();
        }
        if (cutter.buffered() != 0) std::abort();
    }

    // No secret stays in the request log.
    void checkLog() const {
        for (const ReceivedRequest& r : log.requests()) {
            size_t from = 0, to = 0;
            if (r.module == proto::kModuleLogin && r.action == proto::kLoginLogin) from = 36, to = 68;
            if (r.module == proto::kModuleLogin && r.action == proto::kLoginDeleteActor) from = 32, to = 64;
            if (r.module == proto::kModuleLogin && r.action == proto::kLoginMatrixAnswer) from = 8, to = 14;
            if (r.module == proto::kModuleWorld && r.action == proto::kWorldAntiAddict) from = 32, to = 64;
            if (r.module == proto::kModuleWorld && r.action == proto::kWorldNpcActiveCard) from = 4, to = 36;
            if (!allZero(r.body, from, to) || !allZero(r.plain, from, to)) std::abort();
            for (const char* secret : {"password", "values", "idNumber", "code"})
                if (r.fields.count(secret)) std::abort();
        }
    }
};

void startPhase(Connection& c, const Server& server, uint8_t setup) {
    static const Phase kPhases[] = {Phase::AwaitLogin, Phase::MatrixCard, Phase::SelectActor, Phase::Unlock,
                                    Phase::Queue,      Phase::Game,       Phase::AwaitLogin,  Phase::AwaitLogin};
    Session& s = c.session;
    s.phase = kPhases[setup & 7];
    s.account = kAccounts[(setup >> 3) & 3];
    if (s.phase == Phase::AwaitLogin) return;
    c.authenticated = true;
    const Account* acc = server.accounts.find(s.account);
    if (!acc) return;
    for (const ActorInfo& a : acc->actors) s.sentRecords[a.name] = a.record();
    if (!acc->actors.empty()) s.enteringActor = acc->actors.front().name;
    if (s.phase == Phase::MatrixCard) {
        // A challenge as the server would have sent it.
        const uint8_t key[4] = {9, 8, 7, 6};
        std::memcpy(s.matrixKey, key, sizeof key);
        s.matrixToken = 0x1234;
        for (uint8_t i = 0; i < 3; ++i) {
            s.matrixRows[i] = i % 2;
            s.matrixColumns[i] = i;
        }
    }
    if (s.phase == Phase::Queue) s.queueTotal = s.queueLeft = acc->queueSteps;
}

Bytes loginRequest(const Session& s, const Bytes& step) {
    Bytes body(proto::kLoginRequestSize, 0);
    body[0] = 1;  // version
    const char* account = step.empty() ? "" : kAccounts[step[0] % 4];
    std::memcpy(body.data() + 4, account, std::strlen(account));
    const size_t n = std::min<size_t>(step.size() > 1 ? step.size() - 1 : 0, 31);
    if (n) std::memcpy(body.data() + 36, step.data() + 1, n);
    std::memcpy(body.data() + 68, "FUZZ-MACHINE", 12);
    if (s.mode == 2) DropRc4::crypt(s.key.data(), s.key.size(), body.data(), body.size());
    return message(proto::kModuleLogin, proto::kLoginLogin, body);
}

Bytes matrixAnswer(const Session& s, const AccountStore& accounts, const Bytes& step) {
    Bytes body;
    body.push_back(static_cast<uint8_t>(s.matrixToken));
    body.push_back(static_cast<uint8_t>(s.matrixToken >> 8));
    body.insert(body.end(), s.matrixRows, s.matrixRows + 3);
    body.insert(body.end(), s.matrixColumns, s.matrixColumns + 3);
    const Account* acc = accounts.find(s.account);
    for (int i = 0; i < 3; ++i) {
        uint16_t v = 0;
        if (acc && acc->matrixCard && s.matrixRows[i] < acc->matrixCard->rows &&
            s.matrixColumns[i] < acc->matrixCard->columns)
            v = acc->matrixCard->at(s.matrixRows[i], s.matrixColumns[i]);
        if (i == 2 && !step.empty() && (step[0] & 1)) v ^= 1;
        body.push_back(static_cast<uint8_t>(v));
        body.push_back(static_cast<uint8_t>(v >> 8));
    }
    DropRc4::crypt(s.matrixKey, 4, body.data(), body.size());
    return message(proto::kModuleLogin, proto::kLoginMatrixAnswer, body);
}

Bytes deleteRequest(const Session& s, const Bytes& step) {
    Bytes body(proto::kDeleteActorSize, 0);
    auto rec = s.sentRecords.begin();
    for (size_t i = 0; rec != s.sentRecords.end() && !step.empty() && i < step[0] % 3u; ++i) ++rec;
    if (rec != s.sentRecords.end()) {
        std::memcpy(body.data(), rec->first.data(), std::min<size_t>(rec->first.size(), 31));
        const size_t n = std::min<size_t>(step.size() > 1 ? step.size() - 1 : 0, 31);
        if (n) std::memcpy(body.data() + 32, step.data() + 1, n);
        DropRc4::crypt(rec->second.data(), rec->second.size(), body.data() + 32, 32);
    }
    return message(proto::kModuleLogin, proto::kLoginDeleteActor, body);
}

// A datagram reaching a client peer of the gateway's broadcasts: the peer's
// reading of it keeps to its bytes and to the layout of its type.
void peerDatagram(const Bytes& step) {
    const PeerDatagram d = UdpPeer::decode(step.empty() ? nullptr : step.data(), step.size());
    if (d.raw != step) std::abort();
    if (d.wellFormed && d.type == kP2pData &&
        (d.payload.size() != d.payloadLength || step.size() != 11u + d.payloadLength))
        std::abort();
    if (d.wellFormed && d.type == kP2pAck && step.size() < 9) std::abort();
    if (d.wellFormed && d.type != kP2pData && d.type != kP2pAck) std::abort();
}

Bytes anyMessage(const Bytes& step) {
    static const uint16_t kModules[] = {proto::kModuleLogin, proto::kModuleGateway, proto::kModuleMapEntry,
                                        proto::kModuleWorld};
    if (step.empty()) return {};
    const uint8_t pick = step[0] % 5;
    if (pick == 4) return Bytes(step.begin() + 1, step.end());  // a frame of any bytes, short ones too
    Bytes m{proto::kEndClient, proto::kEndLoginServer, static_cast<uint8_t>(kModules[pick]),
            static_cast<uint8_t>(kModules[pick] >> 8)};
    m.insert(m.end(), step.begin() + 1, step.end());
    // A short step still makes a whole header: the action's missing bytes are 0.
    while (m.size() < proto::kHeaderSize) m.push_back(0);
    return m;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Lives for the whole run: the one thread this target keeps.
    gWorkers = new PasswordWorkers(1, [] {
        std::lock_guard<std::mutex> lock(gDoneMutex);
        ++gAnswers;
        gDone.notify_all();
    });
    gAccounts = new AccountStore;
    AccountOptions demo;
    demo.queueSteps = 2;
    demo.actors = {actor("Hero", 9), actor("Mage", 1)};
    addAccount("demo", demo);
    AccountOptions carded;
    MatrixCard card;
    card.rows = 2;
    card.columns = 3;
    card.values = {11, 12, 13, 21, 22, 23};
    carded.matrixCard = card;
    carded.actors = {actor("Carded", 2)};
    addAccount("carded", carded);
    AccountOptions locked;
    locked.locked = true;
    locked.actors = {actor("Held", 3)};
    addAccount("locked", locked);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Server server(data[0]);
    startPhase(*server.connections[0], server, data[0]);

    FuzzSteps steps(data, size, 1);
    FuzzSteps::Step next;
    while (steps.next(next)) {
        const uint8_t kind = next.kind;
        const Bytes& step = next.bytes;
        if (kind >= 0xF0) {
            peerDatagram(step);
            continue;
        }
        const int k = (kind >> 3) & 1;
        Connection& c = *server.connections[k];
        switch (kind % 8) {
            case 3:
                server.deliver(k, loginRequest(c.session, step));
                break;
            case 4:
                server.deliver(k, matrixAnswer(c.session, server.accounts, step));
                break;
            case 5:
                server.close(k);
                break;
            case 6:
                server.nowMs += (step.empty() ? 1u : step[0]) * 100u;
                server.router->onRound(server.nowMs);
                server.router->onKeepAlive(c);
                break;
            case 7:
                server.deliver(k, deleteRequest(c.session, step));
                break;
            default:
                server.deliver(k, anyMessage(step));
                break;
        }
    }
    for (int k = 0; k < 2; ++k) Server::checkOutput(*server.connections[k]);
    server.checkLog();
    return 0;
}
