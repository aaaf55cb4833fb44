// The gateway client's receive paths on any input: module-5 messages from the
// server, datagrams from peers, and timer ticks between them, in any order.
// Nothing is read past its bytes, and an unload leaves nothing registered.
//
// Input: a run of steps {u8 kind; u16 length (little-endian); length bytes}.
//   kind % 3 == 0: a module-5 message: u16 action, then the body
//   kind % 3 == 1: a datagram from a peer
//   kind % 3 == 2: the clock moves by (first byte + 1) * 10 ms
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSteps.h"
#include "GatewayClient.h"
#include "PingReplyer.h"
#include "ProcessState.h"
#include "ScratchFolder.h"
#include "client/IClientGlobal.h"
#include "host/morvek/StandIn.h"
#include "host/sim/StandInHost.h"
#include "morvek/Connection.h"

namespace {
// Peers' sockets that only count what they send.
class QuietSocket final : public qen::IUDPSocket {
public:
    bool sendTo(const char* address, uint16_t, const void* bytes, uint32_t length, uint32_t) override {
        // The address is a text the client made: read it to its end.
        for (const volatile char* a = address; a && *a; ++a) checksum += static_cast<unsigned char>(*a);
        // Touch every byte: a send of bytes that are not there shows up here.
        const auto* p = static_cast<const volatile uint8_t*>(bytes);
        uint8_t sum = 0;
        for (uint32_t k = 0; k < length; ++k) sum = static_cast<uint8_t>(sum + p[k]);
        checksum += sum;
        return true;
    }
    uint16_t getPort() override { return 7278; }
    void close() override {
        --live;
        delete this;
    }
    static inline int live = 0;
    static inline unsigned checksum = 0;
};

qen::IUDPHandler* gUdpHandler = nullptr;
qen::IUDPSocket* gUdpSocket = nullptr;

// Reads every byte of what it is handed (the payloads the client dispatches).
class ReadingHandler final : public IMessageHandler {
public:
    void onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) override {
        const auto* p = static_cast<const volatile uint8_t*>(body);
        for (uint32_t k = 0; k < bodyLength; ++k) sum += p[k];
    }
    unsigned sum = 0;
};

std::unique_ptr<standin::StandInHost> gHost;
ReadingHandler gReader;
PingReplyer* gPing = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::error_code ec;
    const std::filesystem::path dir = ScratchFolder::make("ctrl-gateway-fuzz");
    std::filesystem::create_directories(dir, ec);
    std::ofstream(dir / "config.ini") << "[Network]\nEnableUDP=1\nis_nated=1\n";
    gHost = std::make_unique<standin::StandInHost>(dir.string());
    standin::setUdpSocketFactory([](uint16_t, qen::IUDPHandler* handler) -> qen::IUDPSocket* {
        ++QuietSocket::live;
        gUdpHandler = handler;
        gUdpSocket = new QuietSocket;
        return gUdpSocket;
    });
    standin::setTraceLevel(31);
    standin::setMachineId("FUZZ-MACHINE");
    gPing = new PingReplyer;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IMessageDispatcher* dispatcher = gHost->getMessageDispatcher();
    dispatcher->registerHandler(33, &gReader);
    dispatcher->registerHandler(12, &gReader);
    GatewayClient::getInstance().start();

    FuzzSteps steps(data, size, 0);
    FuzzSteps::Step next;
    while (steps.next(next)) {
        const uint8_t kind = next.kind;
        const std::vector<uint8_t>& step = next.bytes;
        switch (kind % 3) {
            case 0: {
                if (step.size() < 2) break;
                std::vector<uint8_t> message{1, 5, 5, 0, step[0], step[1]};
                message.insert(message.end(), step.begin() + 2, step.end());
                std::vector<uint8_t> exact(message);  // heap block of exactly the message
                dispatcher->dispatch(exact.data(), static_cast<uint32_t>(exact.size()));
                break;
            }
            case 1:
                if (gUdpHandler && gUdpSocket && GatewayClient::getInstance().socket())
                    gUdpHandler->OnRecv(gUdpSocket, step.empty() ? nullptr : step.data(),
                                        static_cast<uint32_t>(step.size()), "127.0.0.1", 6000);
                break;
            default:
                gHost->advance((step.empty() ? 1u : step[0] + 1u) * 10u);
                break;
        }
    }

    dispatcher->unregisterHandler(33);
    dispatcher->unregisterHandler(12);
    resetProcessState();
    gUdpHandler = nullptr;
    gUdpSocket = nullptr;
    if (QuietSocket::live != 0 || !gHost->leftoverRegistrations().empty()) {
        std::fprintf(stderr, "the unload left registrations behind\n");
        std::abort();
    }
    // resetProcessState does not own the replier (the form manager would).
    standin::clearRecords();
    gHost->clearRecords();
    return 0;
}
