// The game form's receive paths on any input: map entries (module 1), the
// login server's texts and orders (module 12) and the world service's
// answers (module 33), mixed with connection events, resume values, the
// form's requests and frames, in any order. Nothing is read past its bytes,
// and a release and an unload leave nothing registered.
//
// Input: a run of steps {u8 kind; u16 length (little-endian); length bytes}.
//   kind % 6 == 0, 1, 2: a message of module 1, 12 or 33: u16 action, then
//                  the body (so the known actions come often)
//   kind % 6 == 3: a connection event: first byte % 3 connected, lost,
//                  error; a second byte sets the resume token (0: none)
//                  and its low bit the gateway's bar
//   kind % 6 == 4: a world-service request: the bytes split in two texts
//   kind % 6 == 5: a frame of (first byte) ms
// Whenever the game form is not current (an order took the client
// elsewhere), the next step enters it again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FormBase.h"
#include "FormManager.h"
#include "FuzzSteps.h"
#include "GatewayClient.h"
#include "IFormManager.h"
#include "ProcessState.h"
#include "ScratchFolder.h"
#include "ScriptApi.h"
#include "host/lumetra/StandInRender.h"
#include "host/morvek/StandIn.h"
#include "host/sim/StandInHost.h"

namespace {
std::unique_ptr<standin::StandInHost> gHost;
std::filesystem::path gDir;
constexpr const char* kConfig = "[Network]\nip=127.0.0.1\nport=7001\nEnableUDP=0\n[Login]\nversion=9\n";

// The forms write "config.ini" and the last user: each input meets the files
// as the first one did, so a finding replays alone.
void resetClientFiles() {
    std::error_code ec;
    std::ofstream(gDir / "config.ini", std::ios::trunc) << kConfig;
    std::filesystem::remove_all(gDir / "UserData", ec);
}

constexpr uint16_t kModules[] = {1, 12, 33};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::error_code ec;
    gDir = ScratchFolder::make("ctrl-gameform-fuzz");
    const std::filesystem::path& dir = gDir;
    std::filesystem::create_directories(dir / "Scp", ec);
    resetClientFiles();
    std::ofstream(dir / "Scp" / "AssistData.csv");
    std::ofstream(dir / "Scp" / "AssistData2.csv");
    std::ofstream(dir / "Scp" / "MapScheme.csv") << "id,name,flag,nation,file,second,zone,region,originX,originY\n"
                                                    "1,Town,0,1,town01,town01.ter,1,1,0,0\n"
                                                    "2,Field,1,0,field02,field02.ter,1,2,64,64\n";
    gHost = std::make_unique<standin::StandInHost>(dir.string());
    standin::setTraceLevel(31);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    resetClientFiles();
    IFormManager* manager = CreateFormManager();
    if (!manager) return 0;

    FuzzSteps steps(data, size, 0);
    FuzzSteps::Step next;
    while (steps.next(next)) {
        if (gFormManager->getCurrentForm() == nullptr || gFormManager->getCurrentForm()->getFormId() != 4)
            gFormManager->switchToGameForm();
        const uint8_t kind = next.kind;
        const std::vector<uint8_t>& step = next.bytes;
        switch (kind % 6) {
            case 0:
            case 1:
            case 2: {
                if (step.size() < 2) break;
                const uint16_t module = kModules[kind % 6];
                std::vector<uint8_t> message{1, 5, static_cast<uint8_t>(module), 0, step[0], step[1]};
                message.insert(message.end(), step.begin() + 2, step.end());
                gHost->receive(message);
                break;
            }
            case 3: {
                const uint8_t which = step.empty() ? 0 : step[0] % 3;
                if (step.size() > 1) {
                    gResumeToken = step[1];
                    gResumeBarred = (step[1] & 1) != 0;
                }
                if (which == 0) gHost->raiseConnected();
                if (which == 1) gHost->raiseDisconnected(0);
                if (which == 2) gHost->raiseError(104);
                break;
            }
            case 4: {
                const size_t half = step.size() / 2;
                const std::string first(step.begin(), step.begin() + static_cast<std::ptrdiff_t>(half));
                const std::string second(step.begin() + static_cast<std::ptrdiff_t>(half), step.end());
                RemoveAntiAddict(first, second);
                DoNPCActiveCard(second);
                break;
            }
            default:
                gHost->advance(step.empty() ? 16 : step[0]);
                manager->update();
                manager->render(gHost->getRenderSystem());
                break;
        }
        standin::clearRecords();
        standin::render::clearEvents();
        gHost->clearRecords();
    }

    manager->release();
    resetProcessState();
    if (!gHost->leftoverRegistrations().empty()) {
        for (const std::string& l : gHost->leftoverRegistrations()) std::fprintf(stderr, "left: %s\n", l.c_str());
        std::fprintf(stderr, "the game form left registrations behind\n");
        std::abort();
    }
    standin::clearRecords();
    gHost->clearRecords();
    return 0;
}
