// The login form's module-12 handler on any input: server messages of any
// action and body, mixed with logins and connection events, in any order.
// Nothing is read past its bytes, and closing the form gives back everything
// it registered with the host. One form manager serves the whole run.
//
// Input: a run of steps {u8 kind; u16 length (little-endian); length bytes}.
//   kind % 4 == 0: a module-12 message: u16 action, then the body (an action
//                  byte below 64 is taken as it is, so the known ones come often)
//   kind % 4 == 1: a login with the step's bytes as account and password
//   kind % 4 == 2: a connection event: first byte % 3: connected, lost, error
//   kind % 4 == 3: a partner login of mode first byte % 3

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FormManager.h"
#include "FuzzSteps.h"
#include "IFormManager.h"
#include "ProcessState.h"
#include "ScratchFolder.h"
#include "ScriptApi.h"
#include "client/IClientGlobal.h"
#include "host/lumetra/StandInRender.h"
#include "host/morvek/StandIn.h"
#include "host/morvek/StandInModule.h"
#include "host/sim/StandInHost.h"

namespace {
std::unique_ptr<standin::StandInHost> gHost;

std::filesystem::path makeClientFolder() {
    std::error_code ec;
    const std::filesystem::path dir = ScratchFolder::make("ctrl-loginform-fuzz");
    std::filesystem::create_directories(dir / "Scp", ec);
    std::ofstream(dir / "config.ini") << "[Network]\nip=10.0.0.1,10.0.0.2,10.0.0.3\nport=7001,0,7003,\n"
                                         "EnableUDP=0\n[Login]\nversion=9\n";
    std::ofstream(dir / "Scp" / "AssistData.csv");
    std::ofstream(dir / "Scp" / "AssistData2.csv");
    return dir;
}

std::filesystem::path gFolder;
IFormManager* gManager = nullptr;
// What the manager holds with the host while no form is current.
std::vector<std::string> gBaseline;

// The host's registrations; entity views are left out, since the actor list
// the manager keeps between screens holds the views of its first two actors
// (they go with the manager, checked at the end of the run).
std::vector<std::string> registrations() {
    std::vector<std::string> out;
    for (std::string& left : gHost->leftoverRegistrations()) {
        if (left.rfind("view ", 0) != 0) out.push_back(std::move(left));
    }
    return out;
}

// The form manager lives for the whole run: making it (tables, forms,
// managers) for every input would cost far more than the input itself.
void endRun() {
    if (gManager) gManager->release();
    gManager = nullptr;
    resetProcessState();
    const std::vector<std::string> left = gHost->leftoverRegistrations();
    for (const std::string& entry : left) std::fprintf(stderr, "left at the end: %s\n", entry.c_str());
    if (!left.empty()) std::abort();
    gHost.reset();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gFolder = makeClientFolder();
    gHost = std::make_unique<standin::StandInHost>(gFolder.string());
    standin::setTraceLevel(31);
    standin::setMachineId("FUZZ-MACHINE");
    gManager = CreateFormManager();
    if (!gManager) std::abort();
    gManager->switchToLoginForm();
    gManager->closeCurrentForm();
    gBaseline = registrations();
    standin::clearRecords();
    gHost->clearRecords();
    std::atexit(endRun);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IFormManager* manager = gManager;
    // Each input meets the login form freshly entered, as after the last one
    // was left: the cheap reset the program itself does between screens.
    manager->switchToLoginForm();

    FuzzSteps steps(data, size, 0);
    FuzzSteps::Step next;
    while (steps.next(next)) {
        const uint8_t kind = next.kind;
        const std::vector<uint8_t>& step = next.bytes;
        switch (kind % 4) {
            case 0: {
                if (step.size() < 2) break;
                std::vector<uint8_t> message{3, 5, 12, 0, step[0], step[1]};
                message.insert(message.end(), step.begin() + 2, step.end());
                gHost->receive(message);
                break;
            }
            case 1: {
                const size_t half = step.size() / 2;
                const std::string account(step.begin(), step.begin() + static_cast<std::ptrdiff_t>(half));
                const std::string password(step.begin() + static_cast<std::ptrdiff_t>(half), step.end());
                UserLogin(account, password);
                break;
            }
            case 2: {
                const uint8_t which = step.empty() ? 0 : step[0] % 3;
                if (which == 0) gHost->raiseConnected();
                if (which == 1) gHost->raiseDisconnected(step.size() > 1 ? step[1] : 0);
                if (which == 2) gHost->raiseError(step.size() > 1 ? step[1] : 0);
                break;
            }
            default:
                Login_Vellmar(step.empty() ? 0 : step[0] % 3, std::string("fuzz"), std::string("pw"));
                break;
        }
        // The scene of the current form is drawn between steps, as the host does.
        manager->render(gHost->getRenderSystem());
        standin::clearRecords();
        standin::render::clearEvents();
        gHost->clearRecords();
    }

    // Closing the form must give back everything it registered.
    manager->closeCurrentForm();
    if (registrations() != gBaseline) {
        for (const std::string& left : registrations()) std::fprintf(stderr, "left: %s\n", left.c_str());
        std::fprintf(stderr, "the login form left registrations behind\n");
        std::abort();
    }
    standin::clearRecords();
    standin::clearModuleLoads();
    gHost->clearRecords();
    return 0;
}
