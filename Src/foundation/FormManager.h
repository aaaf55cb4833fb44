// The host's form manager: owner of the forms and of the program's managers,
// switcher of the current form, keeper of the progress marker and of the
// account's actor list, and the program's event set.
#pragma once
#include <cstdint>
#include <list>
#include "EventSet.h"
#include "IFormManager.h"
#include "ModuleAlloc.h"
#include "morvek/Timer.h"

class FormBase;
class Actor;

class FormManager : public IFormManager, public qen::TimerHandler, public EventSet, public ModuleAlloc {
public:
    // Form ids.
    enum : uint32_t {
        kLoginForm = 0,
        kSelectActorForm = 1,
        kProgressForm = 2,
        kCreateActorForm = 3,
        kGameForm = 4,
        kMatrixCardForm = 5,
        kUnLockForm = 6,
        kDefaultConnectionHandler = 7,
    };
    static constexpr uint32_t kReturnTimerId = 1000;
    static constexpr uint32_t kReturnDelayMs = 1000;
    // Before the first switch: an id no form has, so every state query is false.
    static constexpr uint32_t kNoState = 0xFFFFFFFFu;

    FormManager() noexcept;

    // IFormManager, in slot order.
    void switchToLoginForm() override;
    void update() override;
    void reserved2() override;
    void render(qen::IRenderSystem* renderSystem) override;
    void release() override;
    uint32_t getPingValue() override;
    void getHoverText(qen::TextString* out) override;
    bool isInGame() override;
    bool isInLogin() override;
    bool isInSelectActor() override;
    bool isInCreateActor() override;
    uint32_t addDida(uint32_t type, const char* t1, uint8_t f1, const char* t2, uint8_t f2, const char* t3, uint8_t f3,
                     const char* t4, uint8_t f4, const char* t5, uint32_t time) override;
    uint32_t addDida(uint32_t type, const std::string& t1, uint8_t f1, const std::string& t2, uint8_t f2,
                     const std::string& t3, uint8_t f3, const std::string& t4, uint8_t f4, const std::string& t5,
                     uint32_t time, uint8_t flag) override;
    void removeDida(uint32_t serial) override;
    void onDidaExit() override;
    uint32_t addAppDida(uint32_t type, const std::string& t1, uint8_t f1, const std::string& t2, uint8_t f2,
                        const std::string& t3, uint8_t f3) override;
    void removeAppDida(uint32_t serial) override;
    void onAppDidaExit() override;
    void clearAppDida() override;
    void closeCurrentForm() override;
    void useSkill(const uint16_t* skillId, const uint16_t* subId) override;
    bool requestExitGame() override;
    bool isMonsterBlackListed(int64_t entityId) override;
    void formatShareText(int32_t kind, uint32_t a, uint32_t b, uint32_t c) override;

    // The forms' own switches, in this slot order (declared before every
    // other new virtual so that they follow the host's 24 slots).
    virtual void switchToUnLockForm();
    virtual void switchToMatrixCardForm();
    virtual void switchToSelectActorForm();
    virtual void switchToCreateActorForm();
    virtual void switchToProgressForm();
    virtual void switchToGameForm();

    // qen::TimerHandler
    void OnTimer(uint32_t timerId) override;

    void switchTo(uint32_t formId);
    FormBase* getCurrentForm() const noexcept { return current_; }
    Actor* getActorList() const noexcept { return actorList_; }
    // The body of the login server's actor-list message, with its length.
    void setActorList(const void* body, uint32_t length);
    void releaseActorList() noexcept;
    void setSelectedActor(const uint32_t& index);
    const void* getActorTable() const noexcept;
    void delayToSelectActor();
    // The creation step (the composition's table); once, from CreateFormManager.
    bool create();

    uint32_t getState() const noexcept { return state_; }
    // The first form of the list with this id, or null.
    FormBase* findForm(uint32_t formId) const noexcept;

    // What the program is made of is the composition's: its creation and
    // release steps go through these, and nothing else calls them.
    void appendForm(FormBase* form) noexcept;
    void deleteForm(uint32_t formId) noexcept;
    void leaveCurrentForm();
    void killReturnTimer() noexcept;

private:
    ~FormManager() override;
    void raiseLatestState(uint32_t value, uint32_t flag) noexcept;

    using FormList = std::list<FormBase*, ModuleAllocator<FormBase*>>;
    FormList forms_;
    uint32_t state_;
    FormBase* current_;
    Actor* actorList_;
    uint32_t returnTimerId_;
    bool returnTimerArmed_;
};

// The one form manager, or null.
extern FormManager* gFormManager;
// The application context handle saved by the first form manager of the
// process; the forms hand it back to the base library on entering.
extern uintptr_t gAppContextHandle;
