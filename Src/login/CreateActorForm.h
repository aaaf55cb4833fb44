// The actor creation screen: a stage with four pedestals shows one figure per
// profession for the chosen gender; a click on a pedestal brings that
// figure to the centre with its weapons and effects, the player may turn it
// and switch gender, and sends the creation request with a name.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <vector>
#include "FormBase.h"
#include "ModuleAlloc.h"
#include "lumetra/Model.h"

class UIModelHolder;
namespace qen {
class Camera;
class ImageRect;
class Viewport;
}  // namespace qen

class CreateActorForm : public FormBase, public qen::IAnimationCallback {
public:
    static constexpr uint32_t kFormId = 3;
    static constexpr int32_t kPedestals = 4;
    static constexpr int32_t kFigures = 8;
    // Results of createActor.
    static constexpr int32_t kCreateSent = 0;
    static constexpr int32_t kNameTooLong = 1;
    static constexpr int32_t kNameHasBlank = 2;
    // The step of one turn, in the engine's angle unit.
    static constexpr float kTurnStep = 12.0f;

    CreateActorForm();
    ~CreateActorForm() override;

    void onMouseMessage(const MouseMessage* message) override;
    uint32_t getFormId() override { return kFormId; }
    void onEnter() override;
    void update() override {}
    void render(qen::IRenderSystem* renderSystem) override;
    void onLeave() override;
    void release() override;
    void onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) override;
    void OnError(INetConnection* connection, uint32_t errorCode) override;

    // The pedestal under a window point, or -1.
    virtual int32_t hitTestPedestal(int32_t x, int32_t y);

    // qen::IAnimationCallback: the chosen figure's one-shot animation ended.
    void onAnimationEnd(qen::ModelInstance* instance) override;

    // Script operations.
    // 0 sent (or no profession chosen yet), 1 name of 32 bytes or more, 2 a blank in the name.
    int32_t createActor(const std::string& name, uint32_t value, uint8_t choice);
    void turnLeft(uint32_t axes);
    void turnRight(uint32_t axes);
    // Shows the four figures of gender 0 or 1 and clears the choice; other values are ignored.
    void selectActorAndGender(int32_t gender);
    // Back to actor selection.
    void back();

    // What a test or the host may read.
    int32_t getGender() const noexcept { return gender_; }
    int32_t getProfession() const noexcept { return profession_; }
    int32_t getClickedPedestal() const noexcept { return clickedPedestal_; }
    int32_t getPedestalMark(int32_t pedestal) const noexcept {
        return pedestal >= 0 && pedestal < kPedestals ? pedestalMarks_[pedestal] : -1;
    }
    const float* getAngles() const noexcept { return angles_; }
    uint32_t getTurnAxes() const noexcept { return turnAxes_; }
    UIModelHolder* getChosenModel() const noexcept { return chosenModel_; }
    UIModelHolder* getPedestalModel(int32_t index) const noexcept {
        return index >= 0 && index < kFigures ? pedestalModels_[index] : nullptr;
    }
    UIModelHolder* getStageModel() const noexcept { return stageModel_; }
    // What the model pass draws, in order.
    std::vector<UIModelHolder*> renderOrder() const;
    // The parts of the current choice, in the order they were made (null: not allocated).
    std::vector<UIModelHolder*> currentParts() const;
    const std::string& getCreatedName() const noexcept { return createdName_; }

private:
    using HolderList = std::list<UIModelHolder*, ModuleAllocator<UIModelHolder*>>;
    using HolderVector = std::vector<UIModelHolder*, ModuleAllocator<UIModelHolder*>>;

    void enter();
    void endChosenAnimation();
    void choosePedestal(int32_t pedestal);
    void callProfessionInfo(int32_t pedestal);
    void turn(uint32_t axes, float step);
    // A new holder loaded from path; null only when it cannot be allocated
    // (a holder whose model did not load is kept without a model).
    static UIModelHolder* makeHolder(const char* path) noexcept;
    bool inRenderList(const UIModelHolder* holder) const noexcept;
    void removeFromRenderList(const UIModelHolder* holder) noexcept;
    void appendToRenderList(UIModelHolder* holder) noexcept;
    // Frees the chosen figure and its parts (parts detached first).
    void freeChoice() noexcept;
    void freeScene() noexcept;
    static void freeHolder(UIModelHolder*& holder) noexcept;

    std::string createdName_;
    qen::ImageRect* background_ = nullptr;
    qen::Camera* camera_ = nullptr;
    qen::Viewport* viewport_ = nullptr;
    UIModelHolder* stageModel_ = nullptr;
    UIModelHolder* stageEffect_ = nullptr;
    UIModelHolder* backdropEffect_ = nullptr;
    UIModelHolder* pedestalModels_[kFigures] = {};
    HolderVector parts_;
    UIModelHolder* chosenModel_ = nullptr;
    uint32_t turnAxes_ = 0;
    int32_t clickedPedestal_ = -1;
    float angles_[3] = {0.0f, 0.0f, 0.0f};
    HolderList renderList_;
    int32_t gender_ = 1;
    int32_t profession_ = -1;
    int32_t pedestalMarks_[kPedestals] = {-1, -1, -1, -1};
    // Clock values of the last backdrop and model passes (set at the first render).
    bool backdropTimeTaken_ = false;
    float backdropLastFrame_ = 0.0f;
    bool modelTimeTaken_ = false;
    float modelLastFrame_ = 0.0f;
};
