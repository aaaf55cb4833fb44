// The actor selection screen: the account's actors as 3D figures in frames of
// the GUI. The player picks one, enters the game with it, deletes one (with
// the account's delete password), opens the creation screen or goes back to
// login. While current it reads the login server's module 12; the scripts act
// on it through the script entries of ScriptApi.h.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include "FormBase.h"
#include "LoginScene.h"
#include "ModuleAlloc.h"
#include "lumetra/Model.h"

// A receiver of animation ends that holds one pointer. Nothing makes one: the
// engine's own operation is left to a subclass, so the form's list stays empty.
class AnimationCallback : public qen::IAnimationCallback, public ModuleAlloc {
public:
    explicit AnimationCallback(void* owner) noexcept : owner_(owner) {}
    virtual ~AnimationCallback() = default;
    virtual void onAnimationEvent(void*, void*) {}

protected:
    void* owner_;
};

class SelectActorForm : public FormBase {
public:
    static constexpr uint32_t kFormId = 1;
    // The map-entry module is also taken off at release.
    static constexpr uint16_t kMapEntryModule = 1;
    static constexpr uint16_t kLoginServerModule = 12;
    // Fired on entering (system source 8, id 0, no data).
    static constexpr uint16_t kHostEventEnter = 801;
    // The view command that marks the chosen figure.
    static constexpr int32_t kViewCommandSelect = 15;

    SelectActorForm();
    ~SelectActorForm() override;

    uint32_t getFormId() override { return kFormId; }
    void onEnter() override;
    void update() override {}
    void render(qen::IRenderSystem* renderSystem) override;
    void onLeave() override;
    void release() override;
    void onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) override;
    void OnError(INetConnection* connection, uint32_t errorCode) override;

    // What the script entries call. An index outside the actor list does nothing.
    void enterGame(int32_t index);
    void openCreateActorForm();
    void onSelectActor(int32_t index);
    void getSelectActorInfo();
    void deleteActor(int32_t index, const std::string& password);
    void backToLogin();
    // "OnActorListChanged" on the form manager's actor list, while one exists.
    void fireActorListChanged();
    // Forgets the time of the last frame (an unload of the library).
    static void forgetProcessState() noexcept;

    // The scene objects, null outside the time between entering and release.
    const qen::ImageRect* background() const noexcept { return scene_.background(); }
    const UIModelHolder* sceneModel() const noexcept { return scene_.model(); }
    const qen::ModelNode* selectEffect() const noexcept { return selectEffect_; }

private:
    void onServerMessage(const void* body, uint32_t length);
    void onSwitchState(const void* body, uint32_t length);
    void buildScene() noexcept;
    void releaseScene() noexcept;
    void renderActors(qen::IRenderSystem* renderSystem, uint32_t windowWidth, uint32_t windowHeight, float now,
                      float delta) noexcept;

    using CallbackList = std::list<AnimationCallback*, ModuleAllocator<AnimationCallback*>>;

    LoginScene scene_;
    CallbackList animationCallbacks_;
    qen::ModelNode* selectEffect_ = nullptr;
};
