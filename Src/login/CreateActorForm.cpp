// Runs the character creation screen: a 3D stage with four pedestals, one per profession, each
// with a figure for either gender. Entering builds the scene and the draw list. A click is
// hit-tested to a pedestal, whose figure is then replaced by a larger chosen copy with attached
// parts and an opening animation, and the end of that animation returns it to standing. Script
// functions turn the figure, switch gender and send the create request. The server's next actor
// list selects the new name and moves to the selection form. The draw list only borrows its
// holders, so they must leave it when freed.
#define CTRL_SOURCE "..\\Src\\CreateActorForm"
#include "CreateActorForm.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Actor.h"
#include "Buffer.h"
#include "EventArgs.h"
#include "EventValue.h"
#include "FailurePolicy.h"
#include "FormEvents.h"
#include "FormManager.h"
#include "HostServices.h"
#include "Log.h"
#include "LoginServerProtocol.h"
#include "ScriptApi.h"
#include "UIModelHolder.h"
#include "client/IClientGlobal.h"
#include "client/IRenderSystem.h"
#include "client/InputMessages.h"
#include "lumetra/Camera.h"
#include "lumetra/Image.h"
#include "lumetra/Matrix.h"
#include "lumetra/Particle.h"
#include "lumetra/Quaternion.h"
#include "lumetra/Viewport.h"
#include "morvek/Application.h"
#include "morvek/ClientGlobal.h"
#include "morvek/Timer.h"
#include "qengui/Renderer.h"
#include "qengui/WindowManager.h"

namespace {

// The scales here and in the tables below are handed to the holders by enter() and
// choosePedestal(); no other code in the form sizes the models.
constexpr const char* kBackground = "UI201\\bg\\55589.jpg";
constexpr const char* kStageFile = "UI201\\UIModel\\zhantai\\zhanlidian.Mz";
constexpr float kStageScale = 0.55f;
constexpr const char* kStageEffectFile = "UI201\\UIModel\\zhanlidian\\zhanlidian_E_EF.Mz";
constexpr const char* kBackdropFile = "UI201\\UIModel\\CreateBg\\zhanlidian_D_EF.Mz";
constexpr float kBackdropScale = 1.0f;
// The chosen copy is drawn at 0.8 against 0.35 for the same model on its pedestal, and hangs on a
// stage bone of its own, so it never competes with a pedestal figure for a place.
constexpr float kChosenScale = 0.8f;
constexpr const char* kChosenBone = "Mount";
constexpr const char* kStand = "Stand";

// Pedestal clicks need the first window to be present. The second must be visible for the models
// to be drawn, and its pixel rectangle becomes their viewport.
constexpr const char* kBackWindow = "Root/CreateActorBack";
constexpr const char* kInfoWindow = "Root/CreateActorBack/SetParticularInfo";

// Index = gender * 4 + pedestal; pedestal p shows profession p.
struct FigureEntry {
    const char* file;
    float scale;
    // A bone of the stage model, not of the figure. It is stored as the holder's name, which
    // render() reads to place the figure.
    const char* bone;
};
// Gender 1 on pedestal 2 is entry 1 * 4 + 2 = 6, Character_1008.Mz. Both genders of a pedestal
// share one bone (entries 2 and 6 use Mount01), so only one of the two may be in the draw list at
// a time.
constexpr FigureEntry kFigureTable[CreateActorForm::kFigures] = {
    {"UI201\\UIModel\\Model_1001\\Character_1001.Mz", 0.35f, "Mount04"},
    {"UI201\\UIModel\\Model_1003\\Character_1003.Mz", 0.35f, "Mount07"},
    {"UI201\\UIModel\\Model_1007\\Character_1007.Mz", 0.35f, "Mount01"},
    {"UI201\\UIModel\\Model_1005\\Character_1005.Mz", 0.35f, "Mount10"},
    {"UI201\\UIModel\\Model_1002\\Character_1002.Mz", 0.35f, "Mount04"},
    {"UI201\\UIModel\\Model_1004\\Character_1004.Mz", 0.35f, "Mount07"},
    {"UI201\\UIModel\\Model_1008\\Character_1008.Mz", 0.35f, "Mount01"},
    {"UI201\\UIModel\\Model_1006\\Character_1006.Mz", 0.35f, "Mount10"},
};

struct PartEntry {
    const char* file;
    float scale;
    // Here the bone belongs to the chosen figure, unlike the stage bones in FigureEntry.
    const char* bone;
    const char* animation;  // played once by the part itself, or null
};

// Room for the largest choice. Shorter ones leave the remaining entries null, so loops must stop
// at partCount and not at this size.
constexpr uint32_t kMaxPartsPerChoice = 4;

// What choosing pedestal p with gender g attaches and plays, and which part
// its animation's end takes off again.
struct ChoiceEntry {
    const char* animation;
    PartEntry parts[kMaxPartsPerChoice];
    uint32_t partCount;
    // An index into parts, and so into parts_ as well, because choosePedestal() adds the holders
    // in table order. Reordering a row means changing this number with it.
    uint32_t detachAtEnd;
};

// Indexed [pedestal][gender], the other way round from kFigureTable. For example, [2][1] plays
// SpAttack01 with four parts and takes off part 2, the 00_FZ_wom_play model, when the animation
// ends.
constexpr ChoiceEntry kChoiceTable[CreateActorForm::kPedestals][2] = {
    {
        {"SpAttack01",
         {{"UI201\\UIModel\\Model_1001\\00_zs_man_play.Mz", 0.9f, "Root", nullptr},
          {"UI201\\UIModel\\Model_1001\\RightWeapon\\Character_1001_07_05.Mz", 0.9f, "RightHand", nullptr}},
         2,
         0},
        {"PhsAttack01",
         {{"UI201\\UIModel\\Model_1002\\RightWeapon\\Character_1001_07_05.Mz", 0.9f, "RightHand", nullptr},
          {"UI201\\UIModel\\Model_1002\\00_zs_wom_play.Mz", 1.0f, "Root", nullptr}},
         2,
         1},
    },
    {
        {"PhsAttack01",
         {{"UI201\\UIModel\\Model_1003\\00_FS_man_play.Mz", 0.9f, "Root", nullptr},
          {"UI201\\UIModel\\Model_1003\\00_FS_man_stand.Mz", 0.9f, "Root", nullptr},
          {"UI201\\UIModel\\Model_1003\\00_FS_man_Spine1.Mz", 0.9f, "Spine1", nullptr}},
         3,
         0},
        {"PhsAttack01",
         {{"UI201\\UIModel\\Model_1004\\00_FS_wom_play.Mz", 0.9f, "Root", "Stand"},
          {"UI201\\UIModel\\Model_1004\\00_FS_wom_stand.Mz", 0.9f, "Root", nullptr},
          {"UI201\\UIModel\\Model_1004\\00_FS_wom_Spine1.Mz", 0.9f, "Spine1", nullptr}},
         3,
         0},
    },
    {
        {"SpAttack01",
         {{"UI201\\UIModel\\Model_1007\\00_FZ_man_play.Mz", 0.9f, "Root", nullptr},
          {"UI201\\UIModel\\Model_1007\\00_FZ_man_stand.Mz", 0.9f, "Root", nullptr},
          {"UI201\\UIModel\\Model_1007\\00_FZ_man_hand_l.Mz", 0.9f, "LeftHand", nullptr},
          {"UI201\\UIModel\\Model_1007\\00_FZ_man_hand_r.Mz", 0.9f, "RightHand", nullptr}},
         4,
         0},
        {"SpAttack01",
         {{"UI201\\UIModel\\Model_1008\\00_FZ_wom_hand.Mz", 0.9f, "LeftHand", nullptr},
          {"UI201\\UIModel\\Model_1008\\00_FZ_wom_hand.Mz", 0.9f, "RightHand", nullptr},
          {"UI201\\UIModel\\Model_1008\\00_FZ_wom_play.Mz", 0.9f, "Root", nullptr},
          {"UI201\\UIModel\\Model_1008\\00_FZ_wom_stand.Mz", 0.9f, "Root", nullptr}},
         4,
         2},
    },
    {
        {"SpAttack01",
         {{"UI201\\UIModel\\Model_1005\\00_JX_man_play.Mz", 0.9f, "Root", nullptr},
          {"UI201\\UIModel\\Model_1005\\00_JX_man_stand.Mz", 0.9f, "Root", nullptr}},
         2,
         0},
        {"SpAttack01",
         {{"UI201\\UIModel\\Model_1006\\00_JX_wom_play.Mz", 0.9f, "Root", nullptr},
          {"UI201\\UIModel\\Model_1006\\00_JX_wom_stand.Mz", 0.9f, "Root", nullptr}},
         2,
         0},
    },
};

// Attached at the end of the warrior's animation (pedestal 0, gender 0).
constexpr PartEntry kWarriorStandPart = {"UI201\\UIModel\\Model_1001\\00_zs_man_stand.Mz", 0.9f, "Root", nullptr};

// Script functions called after a pedestal is chosen, in the same profession order as the
// pedestals.
constexpr const char* kProfessionInfo[CreateActorForm::kPedestals] = {
    "CreateActorForm_ZhanShi_Info",
    "CreateActorForm_FaShi_Info",
    "CreateActorForm_YouMing_Info",
    "CreateActorForm_JianXian_Info",
};

// Pedestal rectangles around the centre in the 1000 x 700 layout: left, top, right, bottom.
struct PedestalRect {
    // Offsets from the centre. Left and top belong to the rectangle, right and bottom do not.
    float left, top, right, bottom;
};
// With a 1000 x 700 display and viewport the centre is (500, 350), so pedestal 0 covers x from 740
// up to 830 and y from 300 up to 455. The rectangles do not overlap, so the order of testing does
// not affect the result.
constexpr PedestalRect kPedestalRects[CreateActorForm::kPedestals] = {
    {240.0f, -50.0f, 330.0f, 105.0f},
    {130.0f, -70.0f, 220.0f, 35.0f},
    {-310.0f, -50.0f, -225.0f, 110.0f},
    {-224.0f, -60.0f, -130.0f, 45.0f},
};

using formevents::fireFormEvent;
using formevents::firePlain;

bool windowPresent(const char* name) { return qengui::WindowManager::getSingleton().isWindowPresent(name); }

// Presence is tested first, so visibility is asked only for a window that exists.
bool windowShown(const char* name) {
    qengui::WindowManager& windows = qengui::WindowManager::getSingleton();
    return windows.isWindowPresent(name) && windows.isWindowVisible(name);
}

// Drops the fraction toward zero, so 12.9 gives 12 and -1.7 gives -1.
int32_t truncated(float value) noexcept { return static_cast<int32_t>(value); }

// Two-pass model timing: the first frame gives a delta of 0.
float deltaSince(bool& taken, float& last, float now) noexcept {
    // Only the first call writes last. Later the caller must store the time itself after its pass,
    // as render() does, or the delta would keep growing from the first frame.
    if (!taken) {
        last = now;
        taken = true;
    }
    return now - last;
}

}  // namespace

CreateActorForm::CreateActorForm() {
    formevents::addFormEvents(
        {"OnCreateActorFormEnter", "OnCreateActorFormLeave", "OnCreateActoFormBack", "OnCreateActorErr"});
}

// Also runs after a normal leave. That is harmless, because freeScene() nulls what it frees and
// skips what is null.
CreateActorForm::~CreateActorForm() { freeScene(); }

// ---------------------------------------------------------------- holders

UIModelHolder* CreateActorForm::makeHolder(const char* path) noexcept {
    // The caller owns the holder and ends it with freeHolder(). The result of create() is not
    // checked here, so a model that failed to load still comes back as a holder; enter() tests
    // getNode() for that.
    UIModelHolder* holder = new UIModelHolder;
    if (!holder) {
        CTRL_LOG(kLogError, "CreateActorForm::makeHolder: out of memory");
        return nullptr;
    }
    holder->create(path);
    return holder;
}

// Takes the pointer by reference so that the owning field or list slot becomes null with it, which
// makes a second call do nothing. It does not touch the draw list: the caller has to take the
// holder out.
void CreateActorForm::freeHolder(UIModelHolder*& holder) noexcept {
    if (!holder) return;
    holder->release();
    delete holder;
    holder = nullptr;
}

bool CreateActorForm::inRenderList(const UIModelHolder* holder) const noexcept {
    return std::find(renderList_.begin(), renderList_.end(), holder) != renderList_.end();
}

void CreateActorForm::removeFromRenderList(const UIModelHolder* holder) noexcept {
    // The cast only matches the list's element type; the holder itself is not changed. A holder
    // that is not listed leaves the list as it was.
    renderList_.remove(const_cast<UIModelHolder*>(holder));
}

void CreateActorForm::appendToRenderList(UIModelHolder* holder) noexcept {
    // Refusing duplicates matters because a holder listed twice would be updated and drawn twice
    // in one frame. It also lets callers append without first checking what is already shown.
    if (!holder || inRenderList(holder)) return;
    // Out of memory: the holder is not drawn, and is still freed with the scene.
    CTRL_BEST_EFFORT("CreateActorForm draw list", [&] { renderList_.push_back(holder); });
}

// Ends the chosen figure and its parts, and may be called when there is no choice. The parts go
// first, while the figure they hang on still exists.
void CreateActorForm::freeChoice() noexcept {
    qen::ModelNode* figure = chosenModel_ ? chosenModel_->getNode() : nullptr;
    for (UIModelHolder*& part : parts_) {
        if (!part) continue;
        qen::ModelNode* node = part->getNode();
        // A part may be off the figure already, after endChosenAnimation() detached it or when its
        // file failed to load, so the parent is compared first. One still attached is detached
        // before its holder is released, so the figure keeps no link to it.
        if (figure && node && node->getParent() == figure) figure->detachNode(node);
        freeHolder(part);
    }
    parts_.clear();
    if (chosenModel_) {
        // The list holds a bare pointer, so the entry has to go before the holder is freed, or the
        // next frame would draw a deleted object.
        removeFromRenderList(chosenModel_);
        freeHolder(chosenModel_);
    }
}

// Frees whatever part of the scene exists, including one that enter() left half built. Nothing may
// draw between the first free and the clearing of the list, since until then it still names freed
// holders.
void CreateActorForm::freeScene() noexcept {
    if (background_) {
        background_->finalize();
        delete background_;
        background_ = nullptr;
    }
    freeHolder(backdropEffect_);
    freeHolder(stageEffect_);
    freeChoice();
    // Every figure is the form's, drawn or not.
    for (UIModelHolder*& figure : pedestalModels_) freeHolder(figure);
    freeHolder(stageModel_);
    renderList_.clear();
    // The camera was constructed on the viewport, so it is released before it.
    if (camera_) {
        camera_->release();
        camera_ = nullptr;
    }
    if (viewport_) {
        viewport_->release();
        viewport_ = nullptr;
    }
}

// Returns a copy of the order, but the pointers stay the form's and end with the next choice,
// gender switch or leave that frees them.
std::vector<UIModelHolder*> CreateActorForm::renderOrder() const {
    return std::vector<UIModelHolder*>(renderList_.begin(), renderList_.end());
}

std::vector<UIModelHolder*> CreateActorForm::currentParts() const {
    return std::vector<UIModelHolder*>(parts_.begin(), parts_.end());
}

// ---------------------------------------------------------------- enter, leave, release

void CreateActorForm::onEnter() {
    CTRL_GUARDED("CreateActorForm::onEnter", [this] { enter(); });
}

// Takes over modules, connection and input first, then builds the scene. If a holder cannot be
// allocated it returns early; the members not reached stay null, which freeScene() and the
// pedestal loops allow for.
void CreateActorForm::enter() {
    CTRL_BEST_EFFORT("OnCreateActorFormEnter", [] { firePlain("OnCreateActorFormEnter"); });
    restoreContextHandle();
    registerModules({loginproto::kModule});
    becomeConnectionHandler();
    takeInput();

    // A scene left from an earlier visit would be lost below.
    freeScene();
    viewport_ = new qen::Viewport;
    if (viewport_) camera_ = new qen::Camera(viewport_);
    renderList_.clear();
    chosenModel_ = nullptr;
    clickedPedestal_ = -1;
    // -1 means no profession yet, and createActor() sends nothing while it lasts.
    profession_ = -1;
    // Must agree with the figures listed at the end of this function, which are those of gender 1.
    gender_ = 1;
    for (int32_t& mark : pedestalMarks_) mark = -1;

    background_ = new qen::ImageRect;
    if (background_) background_->initialize(host::renderSystem(), kBackground, true, nullptr, 3, 3, 1, 1, 0);

    stageModel_ = makeHolder(kStageFile);
    if (!stageModel_) return;
    stageModel_->setScale(kStageScale);
    // The stage goes in first and is given no name here. Render() therefore meets it before the
    // named figures and sets the camera for it, a position the figures after it then share.
    appendToRenderList(stageModel_);
    stageEffect_ = makeHolder(kStageEffectFile);
    if (!stageEffect_) return;
    backdropEffect_ = makeHolder(kBackdropFile);
    if (!backdropEffect_) return;
    backdropEffect_->setScale(kBackdropScale);

    for (int32_t i = 0; i < kFigures; ++i) {
        UIModelHolder* figure = makeHolder(kFigureTable[i].file);
        if (!figure) return;
        // Stored before the node test, so a holder whose model did not load is still owned and
        // freed with the scene.
        pedestalModels_[i] = figure;
        if (!figure->getNode()) continue;
        figure->setScale(kFigureTable[i].scale);
        figure->setAnimation(kStand, true);
        figure->setName(kFigureTable[i].bone);
        // Indices 4 to 7 are gender 1, the starting gender. The figures of gender 0 are loaded as
        // well but stay out of the list until selectActorAndGender() swaps them in.
        if (i >= kPedestals) appendToRenderList(figure);
    }
}

void CreateActorForm::onLeave() {
    CTRL_GUARDED("CreateActorForm::onLeave", [this] {
        CTRL_BEST_EFFORT("OnCreateActorFormLeave", [] { firePlain("OnCreateActorFormLeave"); });
        release();
    });
}

// Gives back what enter() took: module registration, connection and input go before the scene, so
// the scene is freed once this form has stopped asking for their events.
void CreateActorForm::release() {
    unregisterModules({loginproto::kModule});
    handConnectionToDefault();
    dropInput();
    freeScene();
}

// ---------------------------------------------------------------- mouse and pedestals

int32_t CreateActorForm::hitTestPedestal(int32_t x, int32_t y) {
    return CTRL_GUARDED("CreateActorForm::hitTestPedestal", -1, [&]() -> int32_t {
        if (!windowPresent(kBackWindow)) return -1;
        qen::IRenderSystem* rs = host::renderSystem();
        if (!rs) return -1;
        const qengui::Rect display = qengui::Renderer::getSingleton().getRect();
        const float displayWidth = display.getWidth();
        const float displayHeight = display.getHeight();
        // No display to lay the pedestals out in: nothing can be hit.
        if (!(displayWidth > 0.0f) || !(displayHeight > 0.0f)) return -1;
        float cx = displayWidth / 2.0f;
        float cy = displayHeight / 2.0f;
        int32_t vx = 0, vy = 0, vw = 0, vh = 0;
        rs->getViewport(&vx, &vy, &vw, &vh);
        const float w = static_cast<float>(vw);
        const float h = static_cast<float>(vh);
        if (!(w > 0.0f) || !(h > 0.0f)) return -1;

        float px = static_cast<float>(x);
        float py = static_cast<float>(y);
        float sx = 1.0f, sy = 1.0f;
        // Entered when either side is below the 1000 x 700 layout. At that size or larger the
        // rectangles keep their layout size and only their centre moves with the display.
        if (!(w >= 1000.0f && h >= 700.0f)) {
            const float fx = w < 1000.0f ? w / 1000.0f : 1.0f;
            const float fy = h < 700.0f ? h / 700.0f : 1.0f;
            px = static_cast<float>(truncated(px * fx));
            py = static_cast<float>(truncated(py * fy));
            cx = w / 2.0f;
            cy = h / 2.0f;
            sx = w / displayWidth;
            sy = h / displayHeight;
            // One factor serves both axes so the rectangles keep their proportions. An 800 x 600
            // viewport has h / w = 0.75, so the horizontal factor is used; 900 x 500 gives about
            // 0.56 and takes the vertical one.
            if (h / w < 0.7f) {
                sx = sy;
            } else {
                sy = sx;
            }
        }
        for (int32_t p = 0; p < kPedestals; ++p) {
            const PedestalRect& r = kPedestalRects[p];
            const float left = static_cast<float>(truncated(cx + r.left * sx));
            const float top = static_cast<float>(truncated(cy + r.top * sy));
            const float right = static_cast<float>(truncated(cx + r.right * sx));
            const float bottom = static_cast<float>(truncated(cy + r.bottom * sy));
            // Half-open on both axes, so a point on a shared edge can belong to one rectangle at
            // most.
            if (left <= px && px < right && top <= py && py < bottom) return p;
        }
        return -1;
    });
}

void CreateActorForm::onMouseMessage(const MouseMessage* message) {
    CTRL_GUARDED("CreateActorForm::onMouseMessage", [&] {
        if (!message || message->kind != MouseMessage::kLeftClick) return;
        // Stored even for a miss, so clickedPedestal_ is -1 after a click beside the pedestals,
        // while the earlier choice stays.
        clickedPedestal_ = hitTestPedestal(message->x, message->y);
        if (clickedPedestal_ < 0 || clickedPedestal_ >= kPedestals) return;
        // A mark other than -1 means this pedestal's figure is the chosen one already; clicking it
        // again neither restarts the animation nor calls the script.
        if (pedestalMarks_[clickedPedestal_] != -1) return;
        choosePedestal(clickedPedestal_);
        callProfessionInfo(clickedPedestal_);
    });
}

void CreateActorForm::callProfessionInfo(int32_t pedestal) {
    if (pedestal >= 0 && pedestal < kPedestals) callScriptFunction(kProfessionInfo[pedestal]);
}

// Makes a second copy of the pedestal's figure as the chosen model, hides the original and starts
// the opening animation. The previous choice is gone before the new one is built, so parts_ starts
// empty and its indices match the table.
void CreateActorForm::choosePedestal(int32_t p) {
    if (p < 0 || p >= kPedestals || (gender_ != 0 && gender_ != 1)) return;
    const int32_t g = gender_;
    // The earlier figure and its parts end here: each holder is freed once.
    freeChoice();
    chosenModel_ = new UIModelHolder;
    if (!chosenModel_) return;

    // The pedestal figure is only hidden, not freed: it returns when another pedestal is chosen or
    // its gender is selected again.
    removeFromRenderList(pedestalModels_[g * kPedestals + p]);
    pedestalMarks_[p] = 1;
    // Puts back the figure of the previous choice, if there was one, and clears its mark, leaving
    // p as the only pedestal marked.
    for (int32_t other = 0; other < kPedestals; ++other) {
        if (other == p) continue;
        UIModelHolder* figure = pedestalModels_[g * kPedestals + other];
        if (figure && figure->getNode()) appendToRenderList(figure);
        pedestalMarks_[other] = -1;
    }

    const ChoiceEntry& choice = kChoiceTable[p][g];
    if (chosenModel_->create(kFigureTable[g * kPedestals + p].file)) {
        // Remembers the pedestal on the model itself, so endChosenAnimation() can find the same
        // table row.
        chosenModel_->setUserValue(static_cast<uint32_t>(p));
        // Leads to onAnimationEnd() when the opening animation finishes; the link is taken off
        // there again.
        if (qen::ModelInstance* instance = chosenModel_->getNode()->getModelInstance()) instance->setCallback(this);
        chosenModel_->setAnimation(choice.animation, false);

        for (uint32_t k = 0; k < choice.partCount; ++k) {
            const PartEntry& entry = choice.parts[k];
            UIModelHolder* part = new UIModelHolder;
            if (!part) return;
            // Held before it is made: a part that cannot be listed is not made.
            if (!CTRL_BEST_EFFORT("CreateActorForm part", [&] { parts_.push_back(part); })) {
                delete part;
                return;
            }
            // A part that failed to load stays in parts_ as an empty holder. Dropping it would
            // shift the later ones, and detachAtEnd would then point at the wrong part.
            if (!part->create(entry.file)) continue;
            part->setScale(entry.scale);
            if (entry.animation) part->setAnimation(entry.animation, false);
            chosenModel_->attach(part->getNode(), entry.bone, true);
        }
    }
    // Set outside the load test, so the profession counts as chosen even if the figure's file did
    // not load.
    profession_ = p;
    chosenModel_->setScale(kChosenScale);
    chosenModel_->setName(kChosenBone);
    appendToRenderList(chosenModel_);
}

void CreateActorForm::onAnimationEnd(qen::ModelInstance*) {
    CTRL_GUARDED("CreateActorForm::onAnimationEnd", [this] { endChosenAnimation(); });
}

// Switches the chosen figure from its opening animation to the looping stand and takes off the
// part that belonged to the opening only.
void CreateActorForm::endChosenAnimation() {
    if (!chosenModel_) return;
    qen::ModelNode* figure = chosenModel_->getNode();
    chosenModel_->setAnimation(kStand, true);
    const uint32_t p = chosenModel_->getUserValue();
    if (figure && p < static_cast<uint32_t>(kPedestals) && (gender_ == 0 || gender_ == 1)) {
        // gender_ is still the gender the figure was built with, because selectActorAndGender()
        // frees the choice before changing it.
        const ChoiceEntry& choice = kChoiceTable[p][gender_];
        // Only a part of this choice that loaded and still hangs on the figure.
        if (choice.detachAtEnd < parts_.size()) {
            UIModelHolder* part = parts_[choice.detachAtEnd];
            qen::ModelNode* node = part ? part->getNode() : nullptr;
            // Only the link to the figure is cut. The holder stays in parts_ until freeChoice()
            // frees it, so the indices of the other parts do not move.
            if (node && node->getParent() == figure) figure->detachNode(node);
        }
        // This figure alone gains a part at the end. It is added behind the two from the table, at
        // index 2, and is freed with them.
        if (p == 0 && gender_ == 0) {
            UIModelHolder* stand = new UIModelHolder;
            if (stand) {
                const bool kept = CTRL_BEST_EFFORT("CreateActorForm part", [&] { parts_.push_back(stand); });
                // Without a place in parts_ nothing would own the new holder, so it is deleted at
                // once and not attached.
                if (!kept) delete stand;
                if (kept && stand->create(kWarriorStandPart.file)) {
                    stand->setScale(kWarriorStandPart.scale);
                    chosenModel_->attach(stand->getNode(), kWarriorStandPart.bone, true);
                }
            }
        }
    }
    if (figure) {
        // Removed last, so the stand animation started above does not bring control back here on
        // its own ends. The next choice sets the callback on its new model.
        if (qen::ModelInstance* instance = figure->getModelInstance()) instance->setCallback(nullptr);
    }
}

// ---------------------------------------------------------------- script operations

void CreateActorForm::turn(uint32_t axes, float step) {
    if (!chosenModel_) return;
    turnAxes_ = axes;
    if (axes & 1) angles_[0] += step;
    if (axes & 2) angles_[1] += step;
    if (axes & 4) angles_[2] += step;
    qen::ModelNode* node = chosenModel_->getNode();
    if (!node) return;
    const qen::Vector3 position = node->getPosition();
    node->setPosition(position);
    const qen::Quaternion qx = qen::Quaternion::FromAngleAxis(angles_[0], qen::Vector3{1, 0, 0});
    const qen::Quaternion qy = qen::Quaternion::FromAngleAxis(angles_[1], qen::Vector3{0, 1, 0});
    const qen::Quaternion qz = qen::Quaternion::FromAngleAxis(angles_[2], qen::Vector3{0, 0, 1});
    // The orientation is rebuilt from the summed angles and not multiplied onto the old one, so
    // rounding does not build up in the quaternion. The order x, y, z matters when more than one
    // angle is set.
    node->setOrientation(qx * qy * qz);
}

void CreateActorForm::turnLeft(uint32_t axes) { turn(axes, -kTurnStep); }

void CreateActorForm::turnRight(uint32_t axes) { turn(axes, kTurnStep); }

void CreateActorForm::selectActorAndGender(int32_t g) {
    // Figures exist for genders 0 and 1 only.
    if (g != 0 && g != 1) return;
    // Must come before gender_ changes, and takes the chosen copy off the screen, since it belongs
    // to the old gender.
    freeChoice();
    for (int32_t p = 0; p < kPedestals; ++p) {
        UIModelHolder* figure = pedestalModels_[g * kPedestals + p];
        if (figure && figure->getNode()) appendToRenderList(figure);
        // 1 - g is the other gender. Its figures stand on the same bones, so they leave the list
        // as these enter it.
        if (UIModelHolder* other = pedestalModels_[(1 - g) * kPedestals + p]) removeFromRenderList(other);
        pedestalMarks_[p] = -1;
    }
    gender_ = g;
    // The earlier profession does not carry over: a pedestal has to be clicked again before
    // createActor() will send.
    profession_ = -1;
}

// Checks run in order: profession, length, blank. With no profession nothing is sent; a script
// function is called, and the caller gets the same kCreateSent as after a request.
int32_t CreateActorForm::createActor(const std::string& name, uint32_t value, uint8_t choice) {
    if (profession_ == -1) {
        callScriptFunction("CreateActorForm_ckeckVocation");
        return kCreateSent;
    }
    // The name as far as its first zero byte, as a C text would read it.
    const size_t length = ::strnlen(name.c_str(), name.size());
    // The length must stay below the field size, so a name exactly as long as the field is refused
    // as well.
    if (length >= loginproto::kNameField) return kNameTooLong;
    // Looks for the ordinary space character only, and only within the length found above.
    if (std::memchr(name.data(), ' ', length)) return kNameHasBlank;
    // Kept before the request leaves, so the answer's list finds it.
    createdName_.assign(name.data(), length);
    Buffer<256> out;
    // The profession cast is sound here because -1 was turned away at the top; gender_ is only
    // ever set to 0 or 1 by this form's code.
    if (loginproto::buildCreateActor(out, createdName_.c_str(), value, static_cast<uint8_t>(gender_), choice,
                                     static_cast<uint8_t>(profession_), qen::queryClientValue(-1)))
        out.send();
    return kCreateSent;
}

void CreateActorForm::back() {
    CTRL_BEST_EFFORT("OnCreateActoFormBack", [] { firePlain("OnCreateActoFormBack"); });
    if (FormManager* manager = gFormManager) manager->switchToSelectActorForm();
}

// ---------------------------------------------------------------- messages and connection

void CreateActorForm::onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) {
    using namespace loginproto;
    CTRL_GUARDED("CreateActorForm::onMessage", [&] {
        switch (action) {
            case MSG_LOGINSERVER_MESSAGE: {
                ServerMessage message;
                if (!readServerMessage(body, bodyLength, false, message)) {
                    logShortBody(CTRL_SOURCE, LoginStage::SelectActor, MSG_LOGINSERVER_MESSAGE);
                    break;
                }
                // A nonzero result carries an error text, which goes to the interface as an event.
                // Zero is only logged, and the screen then waits for the actor list.
                if (message.result != 0) {
                    InfoEventArgs args;
                    args.setString(message.text);
                    fireFormEvent("OnCreateActorError", args);
                } else {
                    CTRL_LOG(kLogInfo, "LoginForm::onMessage,return has no error!" << message.text);
                }
                break;
            }
            case MSG_LOGINSERVER_ACTOR_INFO: {
                FormManager* manager = gFormManager;
                if (!manager) break;
                // The manager's list is replaced before it is searched, so the name is looked up
                // in the new records and not in those from before the request.
                manager->setActorList(body, bodyLength);
                if (Actor* actors = manager->getActorList()) {
                    const uint32_t count = std::min<uint32_t>(actors->getActorNum(), Actor::kMaxActors);
                    for (uint32_t i = 0; i < count; ++i) {
                        // The first record with the requested name becomes the selected one. The
                        // break leaves only this loop, and if no name matches, the selection is
                        // left as the manager has it.
                        if (actors->getActorName(i) == createdName_) {
                            manager->setSelectedActor(i);
                            break;
                        }
                    }
                }
                firePlain("OnCreateActoFormBack");
                // This form leaves here: nothing of it is touched afterwards.
                manager->switchToSelectActorForm();
                break;
            }
            default:
                // The switch-state orders and every other action are not this screen's.
                break;
        }
    });
}

void CreateActorForm::OnError(INetConnection* connection, uint32_t errorCode) {
    CTRL_GUARDED("CreateActorForm::OnError", [&] {
        // The base class handles the lost connection first; the event then gives the interface a
        // text saying that the server connection was broken.
        FormBase::OnError(connection, errorCode);
        InfoEventArgs args;
        args.setString(CTRL_W("与服务器断开连接!"));
        fireFormEvent("OnCreateActorErr", args);
    });
}

// ---------------------------------------------------------------- render

void CreateActorForm::render(qen::IRenderSystem* rs) {
    // Draws one frame in three layers: background image, backdrop effect, then the models in the
    // draw list. Matrices and viewport changed on the way are put back, so later drawing starts
    // from the state it expects.
    if (!stageModel_ || !rs || !background_) return;
    CTRL_GUARDED("CreateActorForm::render", [&] {
        int32_t keptX = 0, keptY = 0, keptW = 0, keptH = 0;
        rs->getViewport(&keptX, &keptY, &keptW, &keptH);
        uint32_t windowWidth = 0, windowHeight = 0;
        rs->getWindowSize(&windowWidth, &windowHeight);
        const float W = static_cast<float>(windowWidth);
        const float H = static_cast<float>(windowHeight);
        if (background_->getWidth() && background_->getHeight()) {
            const qen::Matrix4 world = rs->getWorldMatrix();
            // Stretches the image to the window: one 640 pixels wide in a 1280-pixel window is
            // scaled by 2. The size test above keeps a zero-sized image from dividing by zero.
            rs->setWorldMatrix(world * qen::Matrix4::scaling(W / static_cast<float>(background_->getWidth()),
                                                             H / static_cast<float>(background_->getHeight()), 1.0f));
            background_->render(1.0f);
            rs->setWorldMatrix(world);
        }

        qen::ParticleSystem::set25dMode(true);
        const float now1 = static_cast<float>(qen::getTickMs());
        const float delta1 = deltaSince(backdropTimeTaken_, backdropLastFrame_, now1);
        if (backdropEffect_ && windowShown(kBackWindow)) {
            const qen::Matrix4 projection = rs->getProjectionMatrix();
            const qen::Matrix4 view = rs->getViewMatrix();
            // Spans 1000 x 700 units around the origin, the same layout the pedestal rectangles
            // use.
            rs->setProjectionMatrix(
                qen::Matrix4::orthogonalProjection(-500.0f, 500.0f, 350.0f, -350.0f, -10000.0f, 10000.0f));
            rs->setViewMatrix(qen::Matrix4::rotationX(36.0f) * qen::Matrix4::rotationY(44.0f));
            backdropEffect_->update(now1, delta1, rs);
            backdropEffect_->render(rs);
            rs->setProjectionMatrix(projection);
            rs->setViewMatrix(view);
        }
        // Stored even when the effect was not drawn, so after the window was hidden the next delta
        // covers one frame and not the whole pause.
        backdropLastFrame_ = now1;
        // The flat mode is for the backdrop only. It is off during the model pass and switched on
        // again before this function ends.
        qen::ParticleSystem::set25dMode(false);
        rs->beginModelPass();
        qen::ParticleSystem::set25dMode(false);

        const float now2 = static_cast<float>(qen::getTickMs());
        const float delta2 = deltaSince(modelTimeTaken_, modelLastFrame_, now2);
        qengui::WindowManager& windows = qengui::WindowManager::getSingleton();
        // A window of no size has no pixels to map the layout onto.
        const bool drawable = W > 0.0f && H > 0.0f && camera_ && viewport_;
        // Nothing is drawn until both windows exist and the info window is visible, since that
        // window's rectangle decides where the models appear.
        if (drawable && windows.isWindowPresent(kBackWindow) && windowShown(kInfoWindow) && !renderList_.empty()) {
            // Walked in place: drawing a figure changes neither the list nor its
            // order, and a frame allocates nothing.
            for (UIModelHolder* holder : renderList_) {
                qengui::Window* info = windows.getWindow(kInfoWindow);
                // Leaves before this round has changed any render state, so there is nothing to
                // restore.
                if (!info) break;
                const qengui::Rect r = info->getPixelRect();
                const qen::Matrix4 projection = rs->getProjectionMatrix();
                const qen::Matrix4 view = rs->getViewMatrix();
                const qen::Matrix4 world = rs->getWorldMatrix();
                int32_t vx = 0, vy = 0, vw = 0, vh = 0;
                rs->getViewport(&vx, &vy, &vw, &vh);
                // Converts window pixels to viewport units: an 800-wide viewport in a 1600-wide
                // window gives 0.5, so a rectangle starting at 400 is drawn from 200.
                const float sx = static_cast<float>(vw) / W;
                const float sy = static_cast<float>(vh) / H;
                const int32_t x = truncated(r.left * sx);
                const int32_t y = truncated(r.top * sy);
                const int32_t w = truncated((r.right - r.left) * sx);
                const int32_t h = truncated((r.bottom - r.top) * sy);
                viewport_->setValues(x, y, w, h);
                // The camera's viewport and the renderer's get the same rectangle, so the
                // projection matches the area drawn into.
                rs->setViewport(x, y, w, h);

                // The name holds the stage bone to stand on, set in enter() or choosePedestal().
                // An empty name means the model is not mounted and only sets the camera.
                const std::string& bone = holder->getName();
                if (!bone.empty()) {
                    qen::ModelNode* stage = stageModel_->getNode();
                    qen::Bone* mount = stage ? stage->getBone(bone.c_str()) : nullptr;
                    // Without the stage or its bone the figure keeps its place.
                    if (mount) {
                        // Worked out again each frame from the stage's current transform, so a
                        // figure follows its bone if the stage moves or animates.
                        const qen::Vector3 p = stage->getWorldTransform() * mount->getTransformedPivot();
                        holder->setPosition(p.x, p.y, p.z);
                    }
                } else {
                    camera_->setPosition(qen::Vector3{0.0f, 140.0f, 314.0f});
                    camera_->lookAt(qen::Vector3{0.0f, 120.0f, 0.0f});
                }
                camera_->update();
                rs->setProjectionMatrix(camera_->getProjectionMatrix());
                rs->setViewMatrix(camera_->getViewMatrix());
                rs->setWorldMatrix(qen::Matrix4::identity());
                holder->update(now2, delta2, rs);
                holder->render(rs);
                rs->setProjectionMatrix(projection);
                rs->setViewMatrix(view);
                rs->setWorldMatrix(world);
                // Restored after each model and not once at the end: the next round reads the
                // viewport to scale its rectangle, and would otherwise scale from the already
                // reduced one.
                rs->setViewport(keptX, keptY, keptW, keptH);
            }
        }
        // As with the backdrop, the time advances even on frames without models, so animations do
        // not jump when the window returns.
        modelLastFrame_ = now2;
        qen::ParticleSystem::set25dMode(true);
        rs->endModelPass();
    });
}

// ---------------------------------------------------------------- script entries

namespace {
CreateActorForm* currentCreateActorForm() {
    FormManager* manager = gFormManager;
    FormBase* form = manager ? manager->getCurrentForm() : nullptr;
    // The form id is compared before the cast, because the current form may be of another class.
    // The script functions below do nothing, or return false or 0, when this yields null.
    return form && form->getFormId() == CreateActorForm::kFormId ? static_cast<CreateActorForm*>(form) : nullptr;
}
}  // namespace

bool CloseCreateActorForm() {
    return CTRL_GUARDED("CloseCreateActorForm", false, [] {
        CreateActorForm* form = currentCreateActorForm();
        if (!form) return false;
        form->back();
        return true;
    });
}

int32_t CreateActor(const std::string& name, uint32_t value, uint8_t choice) {
    return CTRL_GUARDED("CreateActor", int32_t{0}, [&] {
        CreateActorForm* form = currentCreateActorForm();
        return form ? form->createActor(name, value, choice) : int32_t{0};
    });
}

void Create_TurnLeft() {
    CTRL_GUARDED("Create_TurnLeft", [] {
        // 2 is the y bit of the axis mask, so the script can only spin the figure about its
        // upright axis.
        if (CreateActorForm* form = currentCreateActorForm()) form->turnLeft(2);
    });
}

void Create_TurnRight() {
    CTRL_GUARDED("Create_TurnRight", [] {
        if (CreateActorForm* form = currentCreateActorForm()) form->turnRight(2);
    });
}

void SelectActorAndGender(int32_t choice) {
    CTRL_GUARDED("SelectActorAndGender", [choice] {
        if (CreateActorForm* form = currentCreateActorForm()) form->selectActorAndGender(choice);
    });
}
