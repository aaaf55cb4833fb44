// Runs the actor selection screen. Entering takes the login server's module, tells the scripts
// about the actor list and builds the scene; after that, server messages replace the list or
// change the form. The script entries at the end look up the current form and call its operations,
// which check the index and then send a request or fire an event. The actor list belongs to the
// form manager, so it is fetched anew for each use and may be null. A frame draws the background,
// then the scene model, then the figures, timed by one clock that outlives the form.
#define CTRL_SOURCE "..\\Src\\SelectActorForm"
#include "SelectActorForm.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Actor.h"
#include "Buffer.h"
#include "EventArgs.h"
#include "FailurePolicy.h"
#include "FormEvents.h"
#include "FormManager.h"
#include "HostServices.h"
#include "Log.h"
#include "LoginFormSupport.h"
#include "LoginServerProtocol.h"
#include "SMsgHead.h"
#include "ScriptApi.h"
#include "SecretWipe.h"
#include "UIModelHolder.h"
#include "client/IClientGlobal.h"
#include "client/IEventEngine.h"
#include "client/IRenderSystem.h"
#include "client/IVisualManager.h"
#include "encrypt_RC4.h"
#include "lumetra/Camera.h"
#include "lumetra/Color.h"
#include "lumetra/Image.h"
#include "lumetra/Matrix.h"
#include "lumetra/Particle.h"
#include "lumetra/Viewport.h"
#include "morvek/ClientGlobal.h"
#include "morvek/Stream.h"
#include "morvek/Timer.h"
#include "qengui/Window.h"
#include "qengui/WindowManager.h"

namespace {
constexpr const char* kEnterEvent = "OnSelectActorEnter";
constexpr const char* kLeaveEvent = "OnSelectActorLeave";
constexpr const char* kEnterGameEvent = "OnSelectActorEnterGame";
constexpr const char* kBackEvent = "OnSelectActorBack";
constexpr const char* kListChangedEvent = "OnActorListChanged";
constexpr const char* kDeleteErrorEvent = "OnDeleteActorError";
constexpr const char* kSelectedInfoEvent = "OnSelectedActorInfo";
constexpr const char* kErrorEvent = "OnSelectActorError";

constexpr const char* kBackgroundFile = "UI201\\bg\\55590.jpg";
constexpr const char* kSceneModelFile = "UI201\\UIModel\\loginForm\\selece_EF.Mz";
constexpr const char* kSelectEffectFile = "Creature\\Common\\CommonEffect\\E8_select.Mz";
constexpr const char* kBackWindow = "Root/SelectActorBack";
constexpr const char* kFrameWindow = "Root/SelectActorBack/ActorFrame%d";

constexpr uint8_t kEnterEventSource = 8;

// The clock of the previous frame, shared by every render call.
struct RenderClock {
    float last = 0.0f;
    // Tells the first frame from later ones, so that it gets a delta of 0 rather than the whole
    // tick count.
    bool taken = false;
};
RenderClock& renderClock() noexcept {
    static RenderClock clock;
    return clock;
}

// One cipher for every delete request, made at its first use.
encrypt_algorithm& deleteCipher() noexcept {
    // Later requests reuse this object; the key is not kept with it here but handed to the message
    // builder with each request.
    static encrypt_RC4 cipher;
    return cipher;
}

// The flow goes on past a subscriber's failure.
constexpr auto fire = formevents::fireQuietly;
constexpr auto firePlain = formevents::firePlainQuietly;

// Building the arguments can fail too, not just the firing, so the whole body is guarded;
// otherwise an exception would leave a noexcept function and end the program.
void fireInfo(const char* name, const std::string& text) noexcept {
    CTRL_BEST_EFFORT(name, [&] {
        InfoEventArgs args;
        args.setString(text);
        fire(name, args);
    });
}

Actor* actorList() noexcept { return gFormManager ? gFormManager->getActorList() : nullptr; }

// The actor list when index names one of its records, else null.
Actor* actorAt(int32_t index) noexcept {
    // With three actors, 0 to 2 pass while 3 and -1 give null. An empty list accepts no index.
    Actor* actors = actorList();
    if (!actors || index < 0 || static_cast<uint32_t>(index) >= actors->getActorNum()) return nullptr;
    return actors;
}

// The 105 bytes of record index as the actor table holds them.
const uint8_t* recordBytes(uint32_t index) noexcept {
    // The records start after the table's first two bytes, so record 2 begins at 2 + 105 * 2 =
    // 212. The index is not checked here: callers pass it through actorAt first.
    const void* table = gFormManager ? gFormManager->getActorTable() : nullptr;
    if (!table) return nullptr;
    return static_cast<const uint8_t*>(table) + 2 + Actor::kRecordSize * index;
}

// Presence is tested first, so that visibility is not asked of a name the window manager does not
// have.
bool visibleWindow(qengui::WindowManager& windows, const char* name) {
    return windows.isWindowPresent(name) && windows.isWindowVisible(name);
}
}  // namespace

SelectActorForm::SelectActorForm() {
    formevents::addFormEventsQuietly({kEnterEvent, kLeaveEvent, kEnterGameEvent, kBackEvent, kListChangedEvent,
                                      kDeleteErrorEvent, kSelectedInfoEvent, kErrorEvent});
}

// Frees just the scene objects; the manager's actor list and the message modules are the business
// of release(), which onLeave calls.
SelectActorForm::~SelectActorForm() { releaseScene(); }

// ---------------------------------------------------------------- enter, leave, release

void SelectActorForm::onEnter() {
    CTRL_GUARDED("SelectActorForm::onEnter", [this] {
        CTRL_LOG(kLogTrace, "SelectActorForm::onEnter");
        firePlain(kEnterEvent);
        if (IEventEngine* events = host::eventEngine())
            events->fireEvent(kHostEventEnter, kEnterEventSource, 0, nullptr, 0);
        restoreContextHandle();
        takeServer({kLoginServerModule});
        // A list may already be there on entering, so the scripts are told of it now; later lists
        // are announced from onMessage.
        fireActorListChanged();
        buildScene();
    });
}

void SelectActorForm::onLeave() {
    CTRL_GUARDED("SelectActorForm::onLeave", [this] {
        CTRL_LOG(kLogTrace, "SelectActorForm::onLeave");
        // Fired before release(), while the actor list and the scene can still be used by
        // subscribers.
        firePlain(kLeaveEvent);
        release();
    });
}

void SelectActorForm::release() {
    // The list can already be gone: onSwitchState has the manager release it before moving to the
    // progress screen.
    if (Actor* actors = actorList()) actors->release();
    releaseScene();
    giveBackServer({kMapEntryModule, kLoginServerModule});
}

void SelectActorForm::buildScene() noexcept {
    // Building starts from nothing, so a second build does not leak the first one's objects.
    releaseScene();
    qen::IRenderSystem* renderSystem = host::renderSystem();
    // Without its background or view the screen goes on bare; what was made is freed at release.
    if (!CTRL_BEST_EFFORT("SelectActorForm scene", [&] {
            scene_.buildBackground(renderSystem, kBackgroundFile);
            scene_.buildView();
        }))
        return;
    // Without the scene model the selection effect is not made either. The figures can still be
    // drawn, as renderActors needs neither.
    if (!scene_.buildModel(kSceneModelFile)) return;
    qen::ResourceLoader* loader = qen::getResourceLoader();
    // The loader is shared, so it is made synchronous only for this one load and then gets its
    // earlier setting back.
    const bool previous = loader ? loader->setSynchronous(true) : false;
    selectEffect_ = qen::ModelNodeCreater::create(kSelectEffectFile, nullptr, 0);
    if (loader) loader->setSynchronous(previous);
}

// Called before a build, at release and from the destructor, so it may find everything freed
// already; the emptied list and the null pointer make a repeat harmless. The callbacks in the list
// are owned and deleted here, while the effect is ended through its own release().
void SelectActorForm::releaseScene() noexcept {
    scene_.release();
    for (AnimationCallback* callback : animationCallbacks_) delete callback;
    animationCallbacks_.clear();
    if (selectEffect_) {
        selectEffect_->release();
        selectEffect_ = nullptr;
    }
}

// ---------------------------------------------------------------- drawing

void SelectActorForm::forgetProcessState() noexcept { renderClock() = RenderClock{}; }

void SelectActorForm::render(qen::IRenderSystem* renderSystem) {
    qen::ImageRect* background = scene_.background();
    // The background decides for the whole frame: without it neither the model nor the figures are
    // drawn.
    if (!background || !renderSystem) return;
    CTRL_GUARDED("SelectActorForm::render", [&] {
        uint32_t windowWidth = 0, windowHeight = 0;
        renderSystem->getWindowSize(&windowWidth, &windowHeight);
        renderStretchedBackground(renderSystem, background, windowWidth, windowHeight);

        RenderClock& clock = renderClock();
        const float now = static_cast<float>(qen::getTickMs());
        // Frames at 5000 and 5016 ms get deltas of 0 and 16. The clock is not reset on leaving, so
        // the first frame after coming back gets the whole time away as its delta.
        if (!clock.taken) {
            clock.last = now;
            clock.taken = true;
        }
        const float delta = now - clock.last;

        qengui::WindowManager& windows = qengui::WindowManager::getSingleton();
        UIModelHolder* sceneModel = scene_.model();
        // The model belongs to the back window and disappears with it; the figures below depend on
        // their own frame windows.
        if (sceneModel && visibleWindow(windows, kBackWindow)) {
            const qen::Matrix4 projection = renderSystem->getProjectionMatrix();
            const qen::Matrix4 view = renderSystem->getViewMatrix();
            // The 1000 x 692 layout rectangle centred on the origin.
            renderSystem->setProjectionMatrix(
                qen::Matrix4::orthogonalProjection(-500.0f, 500.0f, 346.0f, -346.0f, -10000.0f, 10000.0f));
            renderSystem->setViewMatrix(qen::Matrix4::rotationX(35.0f) * qen::Matrix4::rotationY(45.0f));
            sceneModel->update(now, delta, renderSystem);
            sceneModel->render(renderSystem);
            // Put back before the figures are drawn, since renderActors saves and restores
            // whatever it finds set.
            renderSystem->setProjectionMatrix(projection);
            renderSystem->setViewMatrix(view);
        }

        renderSystem->beginModelPass();
        // This is a static switch, not a setting of one effect: it is off for the figures and
        // their selection effect, and has to be on again before anything else draws.
        qen::ParticleSystem::set25dMode(false);
        renderActors(renderSystem, windowWidth, windowHeight, now, delta);
        // Uses the reading taken at the start of the frame, so the time spent drawing counts
        // towards the next delta.
        clock.last = now;
        qen::ParticleSystem::set25dMode(true);
        renderSystem->endModelPass();
    });
}

void SelectActorForm::renderActors(qen::IRenderSystem* renderSystem, uint32_t windowWidth, uint32_t windowHeight,
                                   float now, float delta) noexcept {
    Actor* actors = actorList();
    qen::Viewport* viewport = scene_.viewport();
    qen::Camera* camera = scene_.camera();
    // The window's sides are divisors below, so a zero size, as a minimised window may report,
    // must stop here.
    if (!actors || !viewport || !camera || windowWidth == 0 || windowHeight == 0) return;
    qengui::WindowManager& windows = qengui::WindowManager::getSingleton();
    const uint32_t count = actors->getActorNum();
    for (uint32_t i = 0; i < count; ++i) {
        EntityView* view = actors->getView(i);
        if (!view) continue;
        char name[64];
        // Window names count from 1 and records from 0, so record 0 stands in ActorFrame1. The
        // longest possible number still fits the 64 bytes.
        std::snprintf(name, sizeof name, kFrameWindow, static_cast<int>(i + 1));
        // A figure whose frame is hidden is not updated either, so its animation gets no time
        // meanwhile.
        if (!visibleWindow(windows, name)) continue;
        qengui::Window* frame = windows.getWindow(name);
        if (!frame) continue;
        const qengui::Rect r = frame->getPixelRect();

        // Everything changed below is saved per actor and restored at the end of the pass.
        // Otherwise the next actor would compute its scale from this actor's small viewport
        // instead of the full one.
        const qen::Matrix4 projection = renderSystem->getProjectionMatrix();
        const qen::Matrix4 world = renderSystem->getWorldMatrix();
        const qen::Matrix4 viewMatrix = renderSystem->getViewMatrix();
        int32_t keptX = 0, keptY = 0, keptW = 0, keptH = 0;
        renderSystem->getViewport(&keptX, &keptY, &keptW, &keptH);
        // Window coordinates are converted to viewport coordinates. With a viewport 1280 wide in a
        // window 1024 wide, sx is 1.25, and a frame from 80 to 240 gets x = 100 and w = 200.
        const float sx = static_cast<float>(keptW) / static_cast<float>(windowWidth);
        const float sy = static_cast<float>(keptH) / static_cast<float>(windowHeight);
        const qen::Matrix4 frameWorld = qen::Matrix4::scaling(sx, sy, 1.0f);

        const int32_t x = static_cast<int32_t>(r.left * sx);
        const int32_t y = static_cast<int32_t>(r.top * sy);
        const int32_t w = static_cast<int32_t>((r.right - r.left) * sx);
        const int32_t h = static_cast<int32_t>((r.bottom - r.top) * sy);
        viewport->setValues(x, y, w, h);
        renderSystem->setViewport(x, y, w, h);

        // The camera looks at the origin from 314 units along z. It must be updated before its
        // matrices are read, or they would not reflect the position just set.
        camera->setPosition(qen::Vector3{0.0f, 0.0f, 314.0f});
        camera->lookAt(qen::Vector3{0.0f, 0.0f, 0.0f});
        camera->update();
        // The matrices and the viewport have to be in place before unproject, which turns a screen
        // point into a scene position by means of them.
        renderSystem->setProjectionMatrix(camera->getProjectionMatrix());
        renderSystem->setViewMatrix(camera->getViewMatrix());
        renderSystem->setWorldMatrix(frameWorld);

        // The figure stands at the bottom of its frame, centred.
        const qen::Vector3 foot =
            renderSystem->unproject(qen::Vector3{(r.left + r.right) / 2.0f * sx, r.bottom * sy * 0.9f, 0.998f});
        // For a frame from 80 to 240 with its bottom at 400, sx 1.25 and sy 1.5, the point is
        // (200, 540): halfway across the frame and at nine tenths of the scaled bottom coordinate,
        // which is counted from the window's top, not the frame's.
        view->setPosition(foot);
        view->update(now, delta);
        view->render(renderSystem);
        // One effect object serves the whole list and moves to the selected figure. It is
        // optional, as its load may have failed or been skipped.
        if (actors->isSelected(i) && selectEffect_) {
            // The view stands where it was placed: the effect goes under it.
            selectEffect_->setPosition(foot);
            selectEffect_->update(now, delta, renderSystem, qen::Color4{1.0f, 1.0f, 1.0f, 1.0f});
            selectEffect_->render(renderSystem, true);
        }

        renderSystem->setProjectionMatrix(projection);
        renderSystem->setViewMatrix(viewMatrix);
        renderSystem->setWorldMatrix(world);
        renderSystem->setViewport(keptX, keptY, keptW, keptH);
    }
}

// ---------------------------------------------------------------- messages

void SelectActorForm::onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) {
    if (!head || head->module != kLoginServerModule) return;
    CTRL_GUARDED("SelectActorForm::onMessage", [&] {
        switch (action) {
            case loginproto::MSG_LOGINSERVER_MESSAGE:
                onServerMessage(body, bodyLength);
                return;
            case loginproto::MSG_LOGINSERVER_ACTOR_INFO:
                // The actor list reads no more than the body holds, and at most three records.
                if (gFormManager) gFormManager->setActorList(body, bodyLength);
                // Fired right after the list is stored, so subscribers see the new records.
                // Without a manager no list is found and nothing is fired.
                fireActorListChanged();
                return;
            case loginproto::MSG_LOGINSERVER_SWITCH_STATE:
                onSwitchState(body, bodyLength);
                return;
            default:
                return;
        }
    });
}

void SelectActorForm::onServerMessage(const void* body, uint32_t length) {
    using namespace loginproto;
    ServerMessage message;
    if (!readServerMessage(body, length, false, message)) {
        logShortBody(CTRL_SOURCE, LoginStage::SelectActor, MSG_LOGINSERVER_MESSAGE);
        return;
    }
    // A nonzero result reaches the scripts as a deletion error with the server's text; zero is
    // only logged.
    if (message.result != 0) {
        fireInfo(kDeleteErrorEvent, message.text);
        return;
    }
    CTRL_LOG(kLogInfo, "LoginForm::onMessage,return has no error!" << message.text);
}

void SelectActorForm::onSwitchState(const void* body, uint32_t length) {
    using namespace loginproto;
    uint32_t state = 0;
    if (!readSwitchState(body, length, state)) {
        logShortBody(CTRL_SOURCE, LoginStage::SelectActor, MSG_LOGINSERVER_SWITCH_STATE);
        return;
    }
    FormManager* manager = gFormManager;
    if (!manager) return;
    switch (state) {
        case kStateLogin:
            manager->switchToLoginForm();
            return;
        // Both states lead to the progress screen, which shows the queue and also waits for the
        // map.
        case kStateQueue:
        case kStateGame:
            // The order matters: saving the last user needs the list, so it comes before the list
            // is released.
            if (Actor* actors = manager->getActorList()) actors->saveLastUser();
            manager->releaseActorList();
            manager->switchToProgressForm();
            return;
        case kStateUnLock:
            manager->switchToUnLockForm();
            return;
        // An unknown state is logged and the player stays on this screen.
        default:
            CTRL_LOG(kLogError, ::qen::wideToNarrow(switchErrorText(SwitchColumn::SelectActor)));
            return;
    }
}

void SelectActorForm::OnError(INetConnection* connection, uint32_t errorCode) {
    CTRL_GUARDED("SelectActorForm::OnError", [&] {
        // The base class deals with the connection and the code first; the scripts then get a
        // fixed text that does not depend on the code.
        FormBase::OnError(connection, errorCode);
        fireInfo(kErrorEvent, CTRL_W("与服务器断开连接!"));
    });
}

// ---------------------------------------------------------------- operations

void SelectActorForm::fireActorListChanged() {
    Actor* actors = actorList();
    // Only a missing list is silent. An empty one is still announced, so the scripts can clear
    // their frames.
    if (!actors) return;
    ActorInfoEventArgs args(actors);
    fire(kListChangedEvent, args);
}

// The server is told the actor's name, not its index. Nothing changes on screen here: the form
// moves on when the server answers with a new state. If the message cannot be built, nothing is
// sent.
void SelectActorForm::enterGame(int32_t index) {
    Actor* actors = actorAt(index);
    if (!actors) return;
    const std::string name = actors->getActorName(static_cast<uint32_t>(index));
    Buffer<256> out;
    if (loginproto::buildEnterGame(out, name.c_str())) out.send();
}

void SelectActorForm::openCreateActorForm() {
    if (!gFormManager) return;
    gFormManager->switchToCreateActorForm();
    firePlain(kLeaveEvent);
}

void SelectActorForm::onSelectActor(int32_t index) {
    Actor* actors = actorAt(index);
    if (!actors || !gFormManager) return;
    const uint32_t i = static_cast<uint32_t>(index);
    // The choice is stored before the figure is told, and it stands even when the record has no
    // view.
    gFormManager->setSelectedActor(i);
    if (EntityView* view = actors->getView(i)) view->command(kViewCommandSelect, 0, 0);
}

// Answers through an event rather than a return value, so a script that asks must be subscribed to
// kSelectedInfoEvent.
void SelectActorForm::getSelectActorInfo() {
    Actor* actors = actorList();
    if (!actors) return;
    const uint32_t i = actors->getSelected();
    // An empty list has no selected record to tell about.
    if (i >= actors->getActorNum()) return;
    SelectedActorEventArgs args;
    args.level = actors->getLevel(i);
    args.name = actors->getActorName(i);
    args.profession = actors->getProfession(i);
    args.nation = actors->getNation(i);
    fire(kSelectedInfoEvent, args);
}

void SelectActorForm::deleteActor(int32_t index, const std::string& password) {
    // An empty password ends the request before the list is even looked at.
    if (password.empty()) return;
    if (!actorAt(index)) return;
    const uint32_t i = static_cast<uint32_t>(index);
    const uint8_t* record = recordBytes(i);
    if (!record) return;

    // The list needs no null test here, because actorAt has just found it and the index in range.
    const std::string name = actorList()->getActorName(i);
    // The record is the key; its 105 bytes lie whole in the actor table.
    static_assert(Actor::kRecordSize == loginproto::kActorRecordSize);
    // The cast puts the length into the type, so the builder gets an array of exactly 105 bytes
    // without a copy. The reference points into the manager's table, which must stay in place
    // until the message is built.
    const auto& key = *reinterpret_cast<const uint8_t(*)[loginproto::kActorRecordSize]>(record);
    Buffer<256> out;
    // The builder wipes its copy of the password; the message is wiped here once sent.
    if (loginproto::buildDeleteActor(out, name.c_str(), password.c_str(), key, deleteCipher()))
        out.send();
    else
        CTRL_LOG(kLogError, CTRL_W("加密失败@!"));
    // Runs after a failed build too, since part of the message may already be in the buffer, and
    // covers the full capacity rather than the length used. It has to stay after send(), which
    // needs the contents.
    if (out.data()) wipeSecret(out.data(), out.capacity());
}

// Only asks the server; the change to the login form happens in onSwitchState when kStateLogin
// comes back.
void SelectActorForm::backToLogin() {
    firePlain(kBackEvent);
    loginui::sendSwitchToLogin();
}

// ---------------------------------------------------------------- script entries

namespace {
// Gives null when the current form is not this one, so a script call that comes too late does
// nothing.
SelectActorForm* currentSelectActorForm() noexcept { return formevents::currentFormAs<SelectActorForm>(); }
}  // namespace

bool CloseSelectActorForm() {
    // The false passed to the guard is the result if the body fails. True means that the form was
    // found and the call ran, not that the server has agreed.
    return CTRL_GUARDED("CloseSelectActorForm", false, [] {
        SelectActorForm* form = currentSelectActorForm();
        if (!form) return false;
        form->backToLogin();
        return true;
    });
}

bool OpenCreateActorForm() {
    return CTRL_GUARDED("OpenCreateActorForm", false, [] {
        SelectActorForm* form = currentSelectActorForm();
        if (!form) return false;
        form->openCreateActorForm();
        return true;
    });
}

// The index comes from the script as it is; the form checks its range, as it does for DeleteActor
// and EnterGame. Having no result, these entries do not tell the script about a rejected index.
void OnSelectActor(int32_t index) {
    CTRL_GUARDED("OnSelectActor", [index] {
        if (SelectActorForm* form = currentSelectActorForm()) form->onSelectActor(index);
    });
}

void GetSelectActorInfo() {
    CTRL_GUARDED("GetSelectActorInfo", [] {
        if (SelectActorForm* form = currentSelectActorForm()) form->getSelectActorInfo();
    });
}

void DeleteActor(int32_t index, const std::string& password) {
    CTRL_GUARDED("DeleteActor", [&] {
        if (SelectActorForm* form = currentSelectActorForm()) form->deleteActor(index, password);
    });
}

void EnterGame(int32_t index) {
    CTRL_GUARDED("EnterGame", [index] {
        if (SelectActorForm* form = currentSelectActorForm()) form->enterGame(index);
    });
}
