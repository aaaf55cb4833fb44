// The fixture ground of the login-step form tests (login, matrix card,
// unlock): events as subscribers see them, a form manager released at
// TearDown, and readers of what the form sent and traced.
#pragma once
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/HostFixture.h"
#include "support/LoginMessages.h"

#include "EventArgs.h"
#include "EventSet.h"
#include "FormManager.h"
#include "IFormManager.h"
#include "host/lumetra/StandInRender.h"
#include "morvek/Lua.h"

namespace loginfixture {

using loginmsg::Bytes;

// An event as a subscriber saw it.
struct Fired {
    std::string name;
    std::string text;  // UTF-8: the InfoEventArgs or RefreshProgressInfoArgs text
    int32_t kind = -1;
    int32_t progress = -1;
    bool info = false;
    bool refresh = false;
    int64_t formAtFire = -1;  // the current form's id when it was fired
    size_t sentAtFire = 0;    // messages sent before it (0 without a host)
};

struct Recorder {
    std::vector<Fired>* log;
    std::string name;
    standin::StandInHost* host = nullptr;
    bool operator()(const EventArgs& args) const {
        Fired f;
        f.name = name;
        if (FormBase* form = gFormManager ? gFormManager->getCurrentForm() : nullptr) f.formAtFire = form->getFormId();
        if (host) f.sentAtFire = host->sentMessages().size();
        if (auto* p = dynamic_cast<const RefreshProgressInfoArgs*>(&args)) {
            f.text = standin::gbkToUtf8(p->text);
            f.kind = p->kind;
            f.progress = p->progress;
            f.refresh = true;
        } else if (auto* i = dynamic_cast<const InfoEventArgs*>(&args)) {
            f.text = standin::gbkToUtf8(i->text);
            f.info = true;
        }
        log->push_back(f);
        return true;
    }
};

class LoginStepFormTest : public HostFixture {
protected:
    void TearDown() override {
        if (gFormManager) manager_->release();
        HostFixture::TearDown();
    }

    // The login scene's picture and, when asked, its model can be loaded.
    static void addLoginScene(bool withModel) {
        standin::render::addLoadableImage("UI201\\bg\\55592.jpg", 1024, 768);
        if (withModel) standin::render::addLoadableModel("UI201\\UIModel\\loginForm\\logging_EF.Mz");
    }

    void subscribe(std::initializer_list<const char*> names) {
        for (const char* name : names)
            gFormManager->subscribeEvent(name, SubscriberSlot::fromFunctor(Recorder{&fired_, name, &host()}));
    }

    void clearAll() {
        standin::clearRecords();
        host().clearRecords();
        fired_.clear();
    }

    // Sent messages of module 12 only (the gateway reports on module 5).
    std::vector<Bytes> loginSends() {
        std::vector<Bytes> out;
        for (const standin::SentMessage& m : host().sentMessages())
            if (m.bytes.size() >= 6 && m.bytes[2] == 12 && m.bytes[3] == 0) out.push_back(m.bytes);
        return out;
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Fired& f : fired_) out.push_back(f.name);
        return out;
    }

    size_t count(const std::string& name) const {
        return static_cast<size_t>(
            std::count_if(fired_.begin(), fired_.end(), [&](const Fired& f) { return f.name == name; }));
    }

    void lua(const std::string& code) {
        lua_State* L = host().luaState();
        ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
    }

    bool anyTraceHas(const std::string& bytes) const {
        for (const standin::TraceLine& line : standin::traceLines())
            if (line.text.find(bytes) != std::string::npos) return true;
        return false;
    }

    void receive(uint16_t action, const Bytes& body) { host().receive(loginmsg::serverMessage(action, body)); }

    IFormManager* manager_ = nullptr;
    std::vector<Fired> fired_;
};

}  // namespace loginfixture
