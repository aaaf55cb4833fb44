// Runs the loading screen between login and game. Entering announces the start of loading, takes
// the map-entry and login-server modules and builds a background picture; leaving announces the
// end and gives both modules back. In between, messages are sorted by module: map entry loads the
// scene and moves on to the game form, while login-server messages become script events or a
// change of form. The picture is owned here and outlives leaving: it is freed at the next build or
// in the destructor, and drawing copes with its absence.
#define CTRL_SOURCE "..\\Src\\ProgressForm"
#include "ProgressForm.h"

#include <new>
#include <string>

#include "EventArgs.h"
#include "EventValue.h"
#include "FailurePolicy.h"
#include "FormEvents.h"
#include "FormManager.h"
#include "HostServices.h"
#include "Log.h"
#include "LoginFormSupport.h"
#include "LoginServerProtocol.h"
#include "SMsgHead.h"
#include "client/IClientGlobal.h"
#include "lumetra/Image.h"
#include "lumetra/Matrix.h"
#include "morvek/Application.h"
#include "morvek/ClientGlobal.h"
#include "morvek/Memory.h"

namespace {
constexpr const char* kLoadingStart = "OnLoadingStart";
constexpr const char* kLoadingEnd = "OnLoadingEnd";
constexpr const char* kQueueUpdate = "onEventLoginQueueUpdate";
constexpr const char* kServerInfo = "onEventLoginServerInfo";
constexpr const char* kBackgroundFile = "UI201\\bg\\55590.jpg";
constexpr uint32_t kMapLoadedSound = 1009;

void refreshHost() noexcept {
    if (IClientGlobal* global = host::global()) global->refreshNow();
}

// The flow goes on past a subscriber's failure.
constexpr auto fire = formevents::fireQuietly;

// The engine's image rectangle on module memory.
qen::ImageRect* newImageRect() noexcept {
    // The object is placed in memory from qen::allocate, so a plain delete must not end it;
    // deleteImageRect is the matching way out. Null means there was no memory.
    void* memory = qen::allocate(sizeof(qen::ImageRect));
    if (!memory) return nullptr;
    return new (memory) qen::ImageRect();
}

// Undoes newImageRect in reverse order: finalize while the object still lives, then the destructor
// by hand, then the raw memory. Null is accepted, so dropBackground can run before a picture was
// ever built.
void deleteImageRect(qen::ImageRect* image) noexcept {
    if (!image) return;
    image->finalize();
    image->~ImageRect();
    qen::deallocate(image);
}
}  // namespace

ProgressForm::ProgressForm() { formevents::addFormEventsQuietly({kLoadingStart, kLoadingEnd, kQueueUpdate}); }

// The picture can still exist here, since release() gives back the modules but leaves it alone.
ProgressForm::~ProgressForm() { dropBackground(); }

void ProgressForm::onEnter() {
    CTRL_GUARDED("ProgressForm::onEnter", [this] {
        CTRL_LOG(kLogTrace, "ProgressForm::onEnter");
        formevents::firePlainQuietly(kLoadingStart);
        // release() gives back this same pair, so a module added here has to be added there too.
        takeServer({kMapEntryModule, kLoginServerModule});
        buildBackground();
    });
}

void ProgressForm::render(qen::IRenderSystem* renderSystem) {
    if (!background_ || !renderSystem) return;
    uint32_t windowWidth = 0, windowHeight = 0;
    renderSystem->getWindowSize(&windowWidth, &windowHeight);
    const int32_t w = static_cast<int32_t>(background_->getWidth());
    const int32_t h = static_cast<int32_t>(background_->getHeight());
    // A picture that did not load has no size and draws nothing.
    if (w == 0 || h == 0) return;
    // The picture is stretched to the window on each axis by itself, without keeping its
    // proportions: a 1024 x 512 picture in a 1280 x 768 window is scaled by 1.25 and 1.5.
    const qen::Matrix4 scale =
        qen::Matrix4::scaling(static_cast<float>(static_cast<int32_t>(windowWidth)) / static_cast<float>(w),
                              static_cast<float>(static_cast<int32_t>(windowHeight)) / static_cast<float>(h), 1.0f);
    // The world matrix is the renderer's shared state; left scaled, it would distort whatever is
    // drawn next.
    const qen::Matrix4 kept = renderSystem->getWorldMatrix();
    renderSystem->setWorldMatrix(scale);
    background_->render(1.0f, nullptr);
    renderSystem->setWorldMatrix(kept);
}

void ProgressForm::onLeave() {
    CTRL_GUARDED("ProgressForm::onLeave", [this] {
        CTRL_LOG(kLogTrace, "ProgressForm::onLeave");
        // Subscribers hear of the end while the form still holds its modules.
        formevents::firePlainQuietly(kLoadingEnd);
        release();
    });
}

void ProgressForm::release() { giveBackServer({kMapEntryModule, kLoginServerModule}); }

void ProgressForm::onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) {
    if (!head) return;
    CTRL_GUARDED("ProgressForm::onMessage", [&] {
        if (head->module == kMapEntryModule) {
            // Map-entry messages with another action are dropped.
            if (action == 1) onMapEntry(action, head, body, bodyLength);
        } else if (head->module == kLoginServerModule) {
            onLoginServer(action, body, bodyLength);
        }
    });
}

// The scene load runs inside this call, so the progress bar is shown and the host refreshed before
// it starts. A nonzero result is success and leads to the game form; zero shows the error box and
// leaves this form current.
void ProgressForm::onMapEntry(uint32_t action, const SMsgHead* head, const void* body, uint32_t length) {
    callScriptFunction("ProgressLoginBar_Show");
    refreshHost();
    if (onSceneMessage(action, head, body, length) != 0) {
        CTRL_LOG(kLogInfo, "Load Map Successs!");
        if (gFormManager) gFormManager->switchToGameForm();
        callScriptFunction("ProgressLoginBar_LoadUIWnd");
        refreshHost();
        callScriptFunction("ProgressLoginBar_SetAlpha");
        if (ISoundEngine* sound = host::soundEngine()) sound->onMapLoaded(kMapLoadedSound, 0);
        return;
    }
    const std::string text = CTRL_W("载入地图错误,请检查客户端版本是否完整或联系游戏客服!");
    qen::showMessageBox(text.c_str(), "Error", 0);
}

void ProgressForm::onLoginServer(uint32_t action, const void* body, uint32_t length) {
    using namespace loginproto;
    switch (action) {
        case MSG_LOGINSERVER_MESSAGE: {
            ServerMessage message;
            if (!readServerMessage(body, length, true, message)) {
                logShortBody(CTRL_SOURCE, LoginStage::Queue, MSG_LOGINSERVER_MESSAGE);
                return;
            }
            CTRL_LOG(kLogInfo, "ProgressForm::onMessage,return has no error!" << message.text);
            InfoEventArgs args;
            args.setString(message.text);
            fire(kServerInfo, args);
            return;
        }
        case MSG_LOGINSERVER_SWITCH_STATE: {
            uint32_t state = 0;
            // The shared handler goes first, and only a state it reports as Unhandled reaches the
            // switch below, through the state it filled in.
            if (runSwitchState(SwitchColumn::Progress, LoginStage::Queue, body, length, CTRL_SOURCE, &state) !=
                SwitchResult::Unhandled)
                return;
            switch (state) {
                case kStateSelectActor:
                    if (gFormManager) gFormManager->switchToSelectActorForm();
                    return;
                case kStateQueue:
                case kStateGame:
                    return;  // already queued or waiting for the map
                default:
                    CTRL_LOG(kLogError, ::qen::wideToNarrow(switchErrorText(SwitchColumn::Progress)));
                    return;
            }
        }
        case MSG_LOGINSERVER_QUEUE_ORDER: {
            uint32_t first = 0, second = 0;
            if (!readQueueOrder(body, length, first, second)) {
                logShortBody(CTRL_SOURCE, LoginStage::Queue, MSG_LOGINSERVER_QUEUE_ORDER);
                return;
            }
            // The scripts read the second word as the first field.
            LoginProgressInfoEventArgs args;
            // A body holding 7 and then 120 goes out as first = 120 and second = 7.
            args.first = second;
            args.second = first;
            fire(kQueueUpdate, args);
            return;
        }
        default:
            return;
    }
}

// The old picture is dropped first, so entering again does not leak it. Without a render system or
// memory background_ stays null and render draws nothing.
void ProgressForm::buildBackground() noexcept {
    dropBackground();
    qen::IRenderSystem* renderSystem = host::renderSystem();
    if (!renderSystem) return;
    background_ = newImageRect();
    if (!background_) {
        CTRL_LOG(kLogError, "ProgressForm::buildBackground: out of memory");
        return;
    }
    background_->initialize(renderSystem, kBackgroundFile, true, nullptr, 3, 3, 1, 1, 0);
}

void ProgressForm::dropBackground() noexcept {
    deleteImageRect(background_);
    background_ = nullptr;
}
