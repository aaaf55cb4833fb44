// The server-message handlers of the login-side screens after the login form,
// one table of screens: actor selection, actor creation, matrix card, unlock
// and the progress form (module 12 and the module-1 map entry), each on any
// input, mixed with the screen's script entries, connection events and
// frames. Nothing is read past its bytes, and an unload leaves nothing
// registered.
//
// Input: u8 screen (an index into the table), then a run of steps
// {u8 kind; u16 length (little-endian); length bytes}:
//   kind % 4 == 0: a message: u16 action, then the body, of the screen's
//                  module (kind / 4 picks one when the screen reads two)
//   kind % 4 == 1: a connection event: first byte % 3: connected, lost, error
//   kind % 4 == 2: a script entry of the screen, first byte picks it, the rest
//                  is its text or numbers
//   kind % 4 == 3: a frame (update and render)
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
#include "client/InputMessages.h"
#include "host/lumetra/StandInRender.h"
#include "host/morvek/StandIn.h"
#include "host/qengui/StandInGui.h"
#include "host/sim/InputManager.h"
#include "host/sim/StandInHost.h"

namespace {
std::unique_ptr<standin::StandInHost> gHost;

uint32_t read32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4 && at + k < b.size(); ++k) v |= static_cast<uint32_t>(b[at + k]) << (8 * k);
    return v;
}
std::string textOf(const std::vector<uint8_t>& b, size_t from) {
    return from < b.size() ? std::string(b.begin() + static_cast<std::ptrdiff_t>(from), b.end()) : std::string();
}

void selectActorEntry(const std::vector<uint8_t>& s) {
    const int32_t index = static_cast<int32_t>(static_cast<int8_t>(s.size() > 1 ? s[1] : 0));
    switch ((s.empty() ? 0 : s[0]) % 6) {
        case 0:
            EnterGame(index);
            break;
        case 1:
            DeleteActor(index, textOf(s, 2));
            break;
        case 2:
            OnSelectActor(index);
            break;
        case 3:
            GetSelectActorInfo();
            break;
        case 4:
            CloseSelectActorForm();
            break;
        default:
            OpenCreateActorForm();
            break;
    }
}

void createActorEntry(const std::vector<uint8_t>& s) {
    switch ((s.empty() ? 0 : s[0]) % 6) {
        case 0:
            CreateActor(textOf(s, 6), read32(s, 1), s.size() > 5 ? s[5] : 0);
            break;
        case 1:
            SelectActorAndGender(static_cast<int32_t>(static_cast<int8_t>(s.size() > 1 ? s[1] : 0)));
            break;
        case 2:
            Create_TurnLeft();
            break;
        case 3:
            Create_TurnRight();
            break;
        case 4: {
            // A click anywhere, of any kind.
            MouseMessage m{};
            m.kind = s.size() > 1 ? s[1] % 4 : MouseMessage::kLeftClick;
            m.x = static_cast<int16_t>(read32(s, 2));
            m.y = static_cast<int16_t>(read32(s, 4));
            static_cast<standin::InputManager*>(gHost->getInputManager())->deliverMouse(m);
            break;
        }
        default:
            CloseCreateActorForm();
            break;
    }
}

void matrixCardEntry(const std::vector<uint8_t>& s) {
    switch ((s.empty() ? 0 : s[0]) % 3) {
        case 0:
            InputMatrixCardValue(static_cast<uint16_t>(read32(s, 1)), static_cast<uint16_t>(read32(s, 3)));
            break;
        case 1: {
            int32_t row = 0, column = 0;
            GetMatrixCardCoordinate(static_cast<int32_t>(read32(s, 1)), row, column);
            break;
        }
        default:
            MatrixCardFormBacktoLoginForm();
            break;
    }
}

void unlockEntry(const std::vector<uint8_t>& s) {
    if ((s.empty() ? 0 : s[0]) % 2 == 0)
        RequestForceLogin();
    else
        UnLockFormBacktoLoginForm();
}

void noEntry(const std::vector<uint8_t>&) {}

struct Screen {
    const char* name;
    void (FormManager::*enter)();
    uint16_t modules[2];
    uint32_t moduleCount;
    void (*entry)(const std::vector<uint8_t>&);
};

const Screen kScreens[] = {
    {"actor selection", &FormManager::switchToSelectActorForm, {12, 0}, 1, selectActorEntry},
    {"actor creation", &FormManager::switchToCreateActorForm, {12, 0}, 1, createActorEntry},
    {"matrix card", &FormManager::switchToMatrixCardForm, {12, 0}, 1, matrixCardEntry},
    {"unlock", &FormManager::switchToUnLockForm, {12, 0}, 1, unlockEntry},
    {"progress", &FormManager::switchToProgressForm, {12, 1}, 2, noEntry},
};
constexpr size_t kScreenCount = sizeof kScreens / sizeof kScreens[0];

std::filesystem::path gDir;

// The screens write "config.ini" and the last user: each input meets the files
// as the first one did, so a finding replays alone.
void resetClientFiles() {
    std::error_code ec;
    std::ofstream(gDir / "config.ini", std::ios::trunc) << "[Network]\nip=10.0.0.1,\nport=7001,\nEnableUDP=0\n";
    std::filesystem::remove_all(gDir / "UserData", ec);
    std::filesystem::create_directories(gDir / "UserData", ec);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::error_code ec;
    gDir = ScratchFolder::make("ctrl-loginscreens-fuzz");
    const std::filesystem::path& dir = gDir;
    std::filesystem::create_directories(dir / "Scp", ec);
    resetClientFiles();
    std::ofstream(dir / "Scp" / "AssistData.csv");
    std::ofstream(dir / "Scp" / "AssistData2.csv");
    // Two maps the map entry can name (ids 1 and 2), so the loading paths are reached.
    std::ofstream(dir / "Scp" / "MapScheme.csv") << "id,name,flag,nation,file,second\n"
                                                    "1,town,1,0,town01,town01.ter\n2,city,0,2,city02,city02.ter\n";
    gHost = std::make_unique<standin::StandInHost>(dir.string());
    gHost->setWindowSize(1024, 768);
    standin::setTraceLevel(31);
    standin::setMachineId("FUZZ-MACHINE");
    // Every screen's models load and its windows show, so drawing runs in full.
    for (const char* model :
         {"UI201\\UIModel\\loginForm\\logging_EF.Mz", "UI201\\UIModel\\loginForm\\selece_EF.Mz",
          "UI201\\UIModel\\zhantai\\zhanlidian.Mz", "UI201\\UIModel\\CreateBg\\zhanlidian_D_EF.Mz",
          "UI201\\UIModel\\Model_1002\\Character_1002.Mz", "UI201\\UIModel\\Model_1008\\Character_1008.Mz"})
        standin::render::addLoadableModel(model);
    for (const char* window :
         {"Root/SelectActorBack", "Root/SelectActorBack/ActorFrame1", "Root/SelectActorBack/ActorFrame2",
          "Root/CreateActorBack", "Root/CreateActorBack/SetParticularInfo", "Root/MBKLoginBack", "Root/UnLockForm"})
        standin::gui::setWindow(window, true, true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const Screen& screen = kScreens[data[0] % kScreenCount];
    resetClientFiles();
    IFormManager* manager = CreateFormManager();
    if (!manager) return 0;
    manager->switchToLoginForm();
    (gFormManager->*screen.enter)();

    FuzzSteps steps(data, size, 1);
    FuzzSteps::Step next;
    while (steps.next(next)) {
        const uint8_t kind = next.kind;
        const std::vector<uint8_t>& step = next.bytes;
        switch (kind % 4) {
            case 0: {
                if (step.size() < 2) break;
                const uint16_t module = screen.modules[(kind / 4) % screen.moduleCount];
                std::vector<uint8_t> message{3, 5, static_cast<uint8_t>(module), 0, step[0], step[1]};
                message.insert(message.end(), step.begin() + 2, step.end());
                gHost->receive(message);
                break;
            }
            case 1: {
                const uint8_t which = step.empty() ? 0 : step[0] % 3;
                if (which == 0) gHost->raiseConnected();
                if (which == 1) gHost->raiseDisconnected(step.size() > 1 ? step[1] : 0);
                if (which == 2) gHost->raiseError(step.size() > 1 ? step[1] : 0);
                break;
            }
            case 2:
                screen.entry(step);
                break;
            default:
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
        std::fprintf(stderr, "the %s screen left registrations behind\n", screen.name);
        std::abort();
    }
    standin::clearRecords();
    gHost->clearRecords();
    return 0;
}
