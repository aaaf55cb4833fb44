// The actor selection form as the host drives it: the login server's module 12
// arrives on the connection, the scripts subscribe to its events and call its
// entries through the script package, and the records show what was sent and
// what the host and the render engine were asked.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/HostFixture.h"

#include "Actor.h"
#include "DefaultConnectionHandler.h"
#include "EventArgs.h"
#include "FormManager.h"
#include "IFormManager.h"
#include "ProcessState.h"
#include "ScriptApi.h"
#include "SelectActorForm.h"
#include "encrypt_RC4.h"
#include "host/lumetra/RecordingRenderSystem.h"
#include "host/lumetra/StandInRender.h"
#include "host/sim/StandInViews.h"
#include "morvek/Lua.h"
#include "support/LoginMessages.h"
#include "support/LuaTexts.h"
#include "support/TraceTexts.h"

namespace {

using Texts = std::vector<std::string>;
using loginmsg::Bytes;
using loginmsg::moduleMessage;

constexpr const char* kBackground = "UI201\\bg\\55590.jpg";
constexpr const char* kSceneModel = "UI201\\UIModel\\loginForm\\selece_EF.Mz";
constexpr const char* kSelectEffect = "Creature\\Common\\CommonEffect\\E8_select.Mz";

// Lowest byte first, whatever the byte order of the machine: 0x01020304 is pushed as 04 03 02 01.
void putU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putU16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// The part of an actor record that the tests vary. recordBytes gives each field its place, and the
// lists in this file fill the fields by position, so their order here matters.
struct Record {
    std::string name;  // code page 936
    uint8_t level = 1;
    uint8_t sex = 0;
    uint8_t nation = 2;
    uint8_t profession = 3;
    uint32_t face = 7;
};

// Lays out one record of 105 bytes: the name at 0 to 31 padded with zeros, level, sex, nation and
// profession at 32 to 35, the face at 36 to 39 lowest byte first. A name of 32 bytes or more fills
// its field without a terminator. decipherPassword uses the same bytes as its key, so a change
// here alters both the list sent and the key expected.
Bytes recordBytes(const Record& r) {
    Bytes b(105, 0);
    std::memcpy(b.data(), r.name.data(), std::min<size_t>(r.name.size(), 32));
    b[32] = r.level;
    b[33] = r.sex;
    b[34] = r.nation;
    b[35] = r.profession;
    for (int i = 0; i < 4; ++i) b[36 + i] = static_cast<uint8_t>(r.face >> (8 * i));
    b[41] = 0x5A;  // an appearance byte, so that the key is more than the name
    return b;
}

// count announced, then the records given.
Bytes actorList(uint16_t count, const std::vector<Record>& records) {
    Bytes b;
    // The count is written as given and not taken from records.size(), so that a test can announce
    // more records than the body carries.
    putU16(b, count);
    for (const Record& r : records) {
        const Bytes rb = recordBytes(r);
        b.insert(b.end(), rb.begin(), rb.end());
    }
    return b;
}

// The length is written as given and not measured from the text, and a zero byte ends the text. A
// test can so announce 3 for the six bytes of "abcdef".
Bytes serverMessage(uint32_t result, const std::string& text, uint16_t textLength) {
    Bytes b;
    putU32(b, result);
    putU16(b, textLength);
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    return b;
}

// The body of a switch state message, action 31: the state as four bytes.
Bytes state(uint32_t value) {
    Bytes b;
    putU32(b, value);
    return b;
}

// The six bytes that a sent request of module 12 starts with. The action's high byte is fixed at
// 0, which is enough for the actions 29 to 31 expected here, but an action above 255 would be cut.
Bytes header(uint16_t action) { return {5, 3, 12, 0, static_cast<uint8_t>(action), 0}; }

// At most 31 bytes are copied into the 32, so the last byte stays 0 and the text ends inside its
// field. recordBytes differs: there a name may take all 32.
Bytes nameField(const std::string& name) {
    Bytes b(32, 0);
    std::memcpy(b.data(), name.data(), std::min<size_t>(name.size(), 31));
    return b;
}

// Within a record the level, nation, profession and face differ, so a field read from the wrong
// place shows. Beta, for one, has level 20, sex 1, nation 2, profession 3 and face 22. There are
// three records because the list holds three while the form shows views for two.
const std::vector<Record> kThree = {{"Alpha", 10, 0, 1, 2, 11}, {"Beta", 20, 1, 2, 3, 22}, {"Gamma", 30, 0, 3, 4, 33}};

class SelectActorFormTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // The resources are made loadable before any test enters the form, since the form takes
        // its background, scene model and effect on entering.
        standin::render::addLoadableImage(kBackground, 800, 600);
        standin::render::addLoadableModel(kSceneModel);
        standin::render::addLoadableModel(kSelectEffect);
        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
        L = host().luaState();
        ASSERT_NE(L, nullptr);
        // Each handler appends one text to "seen", so the table keeps the order in which the
        // events fired. OnList writes every actor as name:level with a star after the selected
        // one, which gives "list 2 Alpha:10* Beta:20". The handlers look up "seen" by its global
        // name at each call, so a test may replace the table without subscribing again.
        run("seen = {}\n"
            "function record(tag) seen[#seen + 1] = tag end\n"
            "function OnEnter(a) record('enter') end\n"
            "function OnLeave(a) record('leave') end\n"
            "function OnBack(a) record('back') end\n"
            "function OnList(a)\n"
            "  local l = tolua.cast(a, 'ActorInfoEventArgs')\n"
            "  local t = 'list ' .. l:getActorNum()\n"
            "  for i = 0, l:getActorNum() - 1 do\n"
            "    t = t .. ' ' .. l:getActorName(i) .. ':' .. l:getLevel(i) .. (l:isSelected(i) and '*' or '')\n"
            "  end\n"
            "  record(t)\n"
            "end\n"
            "function OnDeleteError(a) record('delete error ' .. tolua.cast(a, 'InfoEventArgs').text) end\n"
            "function OnInfo(a)\n"
            "  local s = tolua.cast(a, 'SelectedActorEventArgs')\n"
            "  record('info ' .. s.name .. ' ' .. s.level .. ' ' .. s.profession .. ' ' .. s.nation)\n"
            "end\n"
            "function OnError(a) record('error ' .. tolua.cast(a, 'InfoEventArgs').text) end\n"
            "SubscriberScriptEvent('OnSelectActorEnter', 'OnEnter')\n"
            "SubscriberScriptEvent('OnSelectActorLeave', 'OnLeave')\n"
            "SubscriberScriptEvent('OnSelectActorBack', 'OnBack')\n"
            "SubscriberScriptEvent('OnActorListChanged', 'OnList')\n"
            "SubscriberScriptEvent('OnDeleteActorError', 'OnDeleteError')\n"
            "SubscriberScriptEvent('OnSelectedActorInfo', 'OnInfo')\n"
            "SubscriberScriptEvent('OnSelectActorError', 'OnError')\n");
        // Drops what the set-up itself caused, so that a test which does not call enter() also
        // begins with empty records.
        host().clearRecords();
        standin::clearRecords();
    }
    void TearDown() override {
        // The manager goes before the host fixture is taken down. The global is asked first, so
        // that manager_ is not touched once there is no manager.
        if (gFormManager) manager_->release();
        HostFixture::TearDown();
    }

    void run(const std::string& code) { luatest::runChunk(L, code); }
    // The first result of a Lua expression as text.
    std::string eval(const std::string& expression) {
        // The stack height is kept so that both ways out restore it, whatever the chunk left
        // behind. The text is copied into a std::string before lua_settop, because Lua may collect
        // a string that is no longer on its stack.
        const int top = lua_gettop(L);
        const std::string code = "return tostring(" + expression + ")";
        // A failed chunk leaves its message on the stack. It is returned as text, so a comparison
        // with "true" or "false" fails and shows the Lua error.
        if (luaL_dostring(L, code.c_str()) != 0) {
            std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
            lua_settop(L, top);
            return "lua error: " + error;
        }
        std::string out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "nil";
        lua_settop(L, top);
        return out;
    }

    // Reads the table in firing order, from index 1 as Lua counts. The texts are turned from the
    // game's code page into UTF-8, so that they can be compared with the literals in this source.
    Texts seen() {
        Texts out;
        lua_getglobal(L, "seen");
        const int n = static_cast<int>(lua_objlen(L, -1));
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, -1, i);
            out.push_back(lua_tostring(L, -1) ? standin::gbkToUtf8(lua_tostring(L, -1)) : "?");
            // Each element is popped at once so that -1 means the table again in the next round.
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return out;
    }
    // Empties every record the tests read, the script's table included. A count or a sent list
    // taken afterwards covers just the steps that follow.
    void clearAll() {
        run("seen = {}");
        host().clearRecords();
        standin::clearRecords();
        standin::render::clearEvents();
    }

    // Enters the selection form, with the actor list when records are given.
    void enter(const std::vector<Record>* records = nullptr) {
        // A null pointer sends no list message, so the form has no actor list; a pointer to an
        // empty vector sends a list of zero actors. The two cases are tested apart. The closing
        // clearAll() removes the enter and list events, so a test that wants to see them has to
        // switch the form itself.
        gFormManager->switchToSelectActorForm();
        ASSERT_NE(form(), nullptr);
        if (records) receive(27, actorList(static_cast<uint16_t>(records->size()), *records));
        clearAll();
    }
    void receive(uint16_t action, const Bytes& body) { host().receive(moduleMessage(12, action, body)); }

    // The id is compared before the cast, so the downcast is made just for a selection form. The
    // result is null while another form is current, which means a pointer needed after a switch
    // must be taken before it.
    SelectActorForm* form() {
        FormBase* f = gFormManager ? gFormManager->getCurrentForm() : nullptr;
        return f && f->getFormId() == SelectActorForm::kFormId ? static_cast<SelectActorForm*>(f) : nullptr;
    }
    // 0xFFFFFFFF stands for "no form" and so differs from the ids the tests compare with.
    uint32_t currentId() {
        FormBase* f = gFormManager ? gFormManager->getCurrentForm() : nullptr;
        return f ? f->getFormId() : 0xFFFFFFFFu;
    }
    std::vector<Bytes> sent() {
        std::vector<Bytes> out;
        for (const standin::SentMessage& m : host().sentMessages()) out.push_back(m.bytes);
        return out;
    }
    Texts levelLines(uint32_t level) const { return tracetest::linesAt(level); }
    bool anyTraceContains(const std::string& raw) const {
        for (const standin::TraceLine& line : standin::traceLines())
            if (line.text.find(raw) != std::string::npos) return true;
        return false;
    }

    // Released in TearDown. A test that resets the process state must store the new manager here,
    // or TearDown would work on the old one.
    IFormManager* manager_ = nullptr;
    lua_State* L = nullptr;
};

// ---------------------------------------------------------------- entering and the list

TEST_F(SelectActorFormTest, EnteringWithoutActorListFiresEnterButNoListEvent) {
    // Switches directly and not through enter(), which would clear the very events checked here.
    gFormManager->switchToSelectActorForm();
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(seen(), (Texts{"enter"}));
    ASSERT_FALSE(host().firedEvents().empty());
    EXPECT_EQ(host().firedEvents().back().eventId, 801);
    EXPECT_EQ(host().firedEvents().back().sourceType, 8);
    EXPECT_EQ(host().firedEvents().back().sourceId, 0u);
    EXPECT_EQ(host().registeredModules(), (std::vector<uint16_t>{12}));
    // The cast gives the address of the form's connection handler part, which is the pointer type
    // the host holds.
    EXPECT_EQ(host().connectionHandler(), static_cast<qen::IConnectionEventHandler*>(form()));
    EXPECT_EQ(host().inputHandler(), nullptr);
    EXPECT_TRUE(hasTrace(16, "SelectActorForm::onEnter"));
}

TEST_F(SelectActorFormTest, ActorListMessageReachesScriptsWithTheRecords) {
    enter();
    receive(27, actorList(2, {kThree[0], kThree[1]}));
    // Index 0 carries the star, since a new list starts with its first actor selected.
    EXPECT_EQ(seen(), (Texts{"list 2 Alpha:10* Beta:20"}));
    // Entering again shows the list that exists at once.
    gFormManager->switchToLoginForm();
    // Wipes the first list event and what the login form caused, so that the check below sees the
    // second entry alone.
    run("seen = {}");
    gFormManager->switchToSelectActorForm();
    EXPECT_EQ(seen(), (Texts{"enter", "list 2 Alpha:10* Beta:20"}));
}

TEST_F(SelectActorFormTest, ActorListIsBoundedByTheBodyAndTheTable) {
    enter();
    // Three announced, two carried whole and a part of the third.
    Bytes body = actorList(3, {kThree[0], kThree[1]});
    // Forty bytes are less than the 105 of a record, so the third one announced must not be read.
    body.insert(body.end(), 40, 'x');
    receive(27, body);
    // Five announced, four carried: the table holds three.
    receive(27, actorList(5, {kThree[0], kThree[1], kThree[2], kThree[0]}));
    // The smallest bound wins each time. First 3 are announced, 2 are whole and 3 fit, which gives
    // 2; then 5 are announced, 4 are whole and 3 fit, which gives 3.
    EXPECT_EQ(seen(), (Texts{"list 2 Alpha:10* Beta:20", "list 3 Alpha:10* Beta:20 Gamma:30"}));
}

// ---------------------------------------------------------------- entering the game

TEST_F(SelectActorFormTest, EnterGameSendsTheChosenName) {
    enter(&kThree);
    run("EnterGame(2)");
    // The request is the header and the 32-byte name field, 38 bytes in all. The script's index 2
    // counts from zero and so means the third record.
    Bytes expected = header(30);
    const Bytes name = nameField("Gamma");
    expected.insert(expected.end(), name.begin(), name.end());
    EXPECT_EQ(sent(), (std::vector<Bytes>{expected}));
    EXPECT_EQ(currentId(), SelectActorForm::kFormId);  // the server's answer changes the form
}

TEST_F(SelectActorFormTest, IndexOutsideTheListReachesNoRequestAndNoEvent) {
    enter(&kThree);
    // With three actors, 3 is the first index past the end; the negative ones test the lower
    // bound. The selection must stay at 0 too, so a refused call leaves no trace in the list.
    for (const char* call : {"EnterGame(3)", "EnterGame(-1)", "DeleteActor(3, 'pw')", "DeleteActor(-1, 'pw')",
                             "OnSelectActor(3)", "OnSelectActor(-2)"}) {
        SCOPED_TRACE(call);
        clearAll();
        run(call);
        EXPECT_TRUE(sent().empty());
        EXPECT_TRUE(seen().empty());
        EXPECT_EQ(gFormManager->getActorList()->getSelected(), 0u);
    }
}

TEST_F(SelectActorFormTest, EntriesNeedAnActorList) {
    // Entered without a list, so index 0 is refused here although it is valid as soon as one actor
    // exists.
    enter();
    run("EnterGame(0) DeleteActor(0, 'pw') OnSelectActor(0) GetSelectActorInfo()");
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(seen().empty());
}

// ---------------------------------------------------------------- selection and its info

TEST_F(SelectActorFormTest, SelectingMarksTheViewOfTheFirstTwoOnly) {
    enter(&kThree);
    standin::StandInViews& views = standin::views();
    // Three actors but two views. The command counts are taken before the call because the views
    // may already have been sent commands on creation, so the checks compare growth and not
    // totals.
    ASSERT_EQ(views.liveViews(), 2u);
    const size_t before0 = views.view(0)->commandTexts().size();
    const size_t before1 = views.view(1)->commandTexts().size();
    run("OnSelectActor(1)");
    EXPECT_EQ(gFormManager->getActorList()->getSelected(), 1u);
    ASSERT_EQ(views.view(1)->commandTexts().size(), before1 + 1);
    EXPECT_EQ(views.view(1)->commandTexts().back(), "cmd 15 0 0");
    EXPECT_EQ(views.view(0)->commandTexts().size(), before0);
    // The third actor can be selected in the list but has no view to mark, so neither count may
    // grow.
    run("OnSelectActor(2)");
    EXPECT_EQ(gFormManager->getActorList()->getSelected(), 2u);
    EXPECT_EQ(views.view(0)->commandTexts().size(), before0);
    EXPECT_EQ(views.view(1)->commandTexts().size(), before1 + 1);
}

TEST_F(SelectActorFormTest, SelectedActorInfoReachesScripts) {
    enter(&kThree);
    run("OnSelectActor(1) GetSelectActorInfo()");
    // The handler writes name, level, profession, nation. The record holds nation before
    // profession, so "3 2" for Beta shows that the two are not swapped on the way.
    EXPECT_EQ(seen(), (Texts{"info Beta 20 3 2"}));
}

TEST_F(SelectActorFormTest, SelectedActorInfoOfAnEmptyListIsNotFired) {
    // An empty list is not the same as no list: it exists, its selected index is 0, and yet there
    // is no actor to report.
    const std::vector<Record> none;
    enter(&none);
    run("GetSelectActorInfo()");
    EXPECT_TRUE(seen().empty());
}

// ---------------------------------------------------------------- deletion

// The password field of a sent delete request, deciphered with the record's 105 bytes.
Bytes decipherPassword(const Bytes& request, const Record& record) {
    // The password follows the 6 bytes of header and the 32 of the name, so it lies at 38 to 69.
    // RC4 ciphers and deciphers by the same operation, so running it with the same key from a
    // fresh state gives the plain field back.
    Bytes field(request.begin() + 6 + 32, request.begin() + 6 + 64);
    const Bytes key = recordBytes(record);
    RC4State s;
    // An EXPECT and not an ASSERT, because a fatal assertion can be used in a void function and
    // this one returns bytes.
    EXPECT_NE(rc4Init(key.data(), 105, &s, false), nullptr);
    rc4Crypt(field.data(), field.data(), 32, &s);
    return field;
}

TEST_F(SelectActorFormTest, DeleteSendsThePlainNameAndThePasswordCipheredWithTheRecord) {
    enter(&kThree);
    // Index 1 makes Beta's record the key, so using the key of the first or selected actor would
    // fail the decipher check below.
    run("DeleteActor(1, 'secret77')");
    const std::vector<Bytes> out = sent();
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].size(), 6u + 64u);
    EXPECT_EQ(Bytes(out[0].begin(), out[0].begin() + 6), header(29));
    EXPECT_EQ(Bytes(out[0].begin() + 6, out[0].begin() + 38), nameField("Beta"));
    EXPECT_NE(Bytes(out[0].begin() + 38, out[0].end()), nameField("secret77"));  // not in the clear
    // The whole 32-byte field is compared, so the zeros after the password must have been ciphered
    // as well.
    EXPECT_EQ(decipherPassword(out[0], kThree[1]), nameField("secret77"));
    // Each request starts a fresh key state: the same password gives the same bytes.
    run("DeleteActor(1, 'secret77')");
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[1], out[0]);
}

TEST_F(SelectActorFormTest, DeletePasswordOf32BytesOrMoreIsCutTo31) {
    enter(&kThree);
    const std::string longPassword(40, 'p');
    run("DeleteActor(0, '" + longPassword + "')");
    ASSERT_EQ(sent().size(), 1u);
    const Bytes field = decipherPassword(sent()[0], kThree[0]);
    // Of the 40 bytes 31 remain, and byte 31 is the zero that ends the text.
    EXPECT_EQ(field, nameField(std::string(31, 'p')));
    EXPECT_EQ(field[31], 0);
}

TEST_F(SelectActorFormTest, DeleteWithEmptyPasswordSendsNothing) {
    enter(&kThree);
    run("DeleteActor(0, '')");
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(seen().empty());
}

TEST_F(SelectActorFormTest, DeletePasswordAppearsInNoTraceLine) {
    enter(&kThree);
    run("DeleteActor(0, 'Hidden#Pass')");
    // The refusal is received as well, so the traces of the server's answer are searched along
    // with those of the request.
    receive(1, serverMessage(3, standin::utf8ToGbk("密码错误"), 12));
    const std::vector<Bytes> out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(anyTraceContains("Hidden#Pass"));
    // The ciphered bytes must not be traced either; the first eight of them are enough to find a
    // copy.
    const Bytes ciphered(out[0].begin() + 38, out[0].end());
    for (const standin::TraceLine& line : standin::traceLines())
        EXPECT_EQ(line.text.find(std::string(ciphered.begin(), ciphered.begin() + 8)), std::string::npos);
}

TEST_F(SelectActorFormTest, CipherFailureSendsNothing) {
    enter(&kThree);
    standin::failAllocationAfter(1);  // the key state cannot be had
    // Called directly and not through run(), so that no Lua chunk has to be loaded while the
    // failure is armed. It is disarmed right after the call, before the checks make allocations of
    // their own.
    DeleteActor(0, std::string("pw"));
    standin::failAllocationAfter(0);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(levelLines(8), (Texts{"ERROR: 加密失败@!"}));
}

// ---------------------------------------------------------------- server texts

TEST_F(SelectActorFormTest, RefusalTextReachesScriptsUncut) {
    enter(&kThree);
    // The announced length is 3 but six characters come before the ending zero. The script must
    // get all six, so the length field does not cut the text.
    receive(1, serverMessage(1, "abcdef", 3));
    EXPECT_EQ(seen(), (Texts{"delete error abcdef"}));
}

TEST_F(SelectActorFormTest, InformativeTextIsLoggedOnly) {
    enter(&kThree);
    // Result 0 is not a refusal: the text goes to one trace line of level 1 and no script event
    // fires, while results 1 and 3 in the other tests stand for refusals.
    receive(1, serverMessage(0, "fine", 4));
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(levelLines(1), (Texts{"LoginForm::onMessage,return has no error!fine"}));
}

TEST_F(SelectActorFormTest, ShortServerTextIsDroppedWithTheSelectionPrefix) {
    enter(&kThree);
    // Five bytes hold the result but just one of the two length bytes, so the message must be
    // dropped before any text is read.
    receive(1, Bytes{1, 0, 0, 0, 5});
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(levelLines(8), (Texts{"ERROR: 角色选择状态收到错误的数据包,MSG_LOGINSERVER_MESSAGE"}));
}

// ---------------------------------------------------------------- switch states

TEST_F(SelectActorFormTest, SwitchToQueueOrGameSavesLastUserAndDropsTheList) {
    for (uint32_t value : {2u, 3u}) {
        SCOPED_TRACE(value);
        enter(&kThree);
        // Selects an actor other than the default, so that the saved name proves to be the
        // selected one and not the first.
        run("OnSelectActor(2)");
        receive(31, state(value));
        // The file holds one length byte and then the name without a terminator: 5 and "Gamma".
        EXPECT_EQ(readFile("UserData\\lastUser.dat"), std::string("\x05") + "Gamma");
        EXPECT_EQ(gFormManager->getActorList(), nullptr);
        EXPECT_EQ(currentId(), FormManager::kProgressForm);
        EXPECT_EQ(seen(), (Texts{"leave"}));
        // Goes back to the login form so that the next round enters the selection afresh. The list
        // is gone by then, and enter() brings a new one.
        gFormManager->switchToLoginForm();
    }
}

TEST_F(SelectActorFormTest, SwitchStatesOfTheSelectionColumn) {
    struct Case {
        uint32_t state;
        uint32_t formAfter;
    };
    for (const Case& c : {Case{0, FormManager::kLoginForm}, Case{5, FormManager::kUnLockForm}}) {
        SCOPED_TRACE(c.state);
        enter(&kThree);
        receive(31, state(c.state));
        EXPECT_EQ(currentId(), c.formAfter);
        // Unlike states 2 and 3, these two keep the actor list, so the selection can show it again
        // when it is entered next.
        EXPECT_NE(gFormManager->getActorList(), nullptr);
        // The refusal line of level 8 contains this word, so its absence shows that the state was
        // accepted.
        EXPECT_FALSE(hasTrace(8, "状态"));
        gFormManager->switchToLoginForm();
    }
}

TEST_F(SelectActorFormTest, RefusedSwitchStatesLogAndStay) {
    enter(&kThree);
    // The values left over from the accepted 0, 2, 3 and 5, and the largest one for the upper end.
    for (uint32_t value : {1u, 4u, 6u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(value);
        // Cleared in every round, as the expected text is a single line and earlier refusals would
        // add to it.
        standin::clearRecords();
        receive(31, state(value));
        EXPECT_EQ(currentId(), SelectActorForm::kFormId);
        EXPECT_EQ(levelLines(8), (Texts{"ERROR: 登陆状态错误,角色选择状态只能切换到排队或登陆状态"}));
    }
    EXPECT_NE(gFormManager->getActorList(), nullptr);
}

TEST_F(SelectActorFormTest, ShortSwitchStateIsDropped) {
    enter(&kThree);
    // Three of the four bytes. The first is 2, an accepted state, so a handler that read a short
    // body would leave the form.
    receive(31, Bytes{2, 0, 0});
    EXPECT_EQ(currentId(), SelectActorForm::kFormId);
    EXPECT_EQ(levelLines(8), (Texts{"ERROR: 角色选择状态收到错误的数据包,MSG_LOGINSERVER_SWITCH_STATE"}));
}

// ---------------------------------------------------------------- back, create, errors

TEST_F(SelectActorFormTest, CloseFiresBackThenAsksForLogin) {
    enter(&kThree);
    EXPECT_EQ(eval("CloseSelectActorForm()"), "true");
    EXPECT_EQ(seen(), (Texts{"back"}));
    // The request uses action 31, the same number as the server's switch message, with state 0.
    // When the server answers with that state the form changes to login, as
    // SwitchStatesOfTheSelectionColumn shows.
    Bytes expected = header(31);
    putU32(expected, 0);
    EXPECT_EQ(sent(), (std::vector<Bytes>{expected}));
    EXPECT_EQ(currentId(), SelectActorForm::kFormId);  // login follows the server's answer
}

TEST_F(SelectActorFormTest, OpenCreateFiresLeaveTwice) {
    enter(&kThree);
    EXPECT_EQ(eval("OpenCreateActorForm()"), "true");
    EXPECT_EQ(currentId(), FormManager::kCreateActorForm);
    const Texts s = seen();
    // A plain switch to the login form fires "leave" once, as LeavingTakesEverythingBack shows.
    // Scripts get it twice here, so a handler for it has to bear being called again.
    EXPECT_EQ(std::count(s.begin(), s.end(), "leave"), 2);
    EXPECT_EQ(s.back(), "leave");
}

TEST_F(SelectActorFormTest, EntriesAwayFromTheSelectionFormDoNothing) {
    enter(&kThree);
    // The actor list outlives this switch, so the calls below are refused because of the current
    // form and not for want of a list. The last check reads the selection from that same list.
    gFormManager->switchToLoginForm();
    clearAll();
    EXPECT_EQ(eval("CloseSelectActorForm()"), "false");
    EXPECT_EQ(eval("OpenCreateActorForm()"), "false");
    run("EnterGame(0) DeleteActor(0, 'pw') OnSelectActor(1) GetSelectActorInfo()");
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(currentId(), FormManager::kLoginForm);
    EXPECT_EQ(gFormManager->getActorList()->getSelected(), 0u);
}

TEST_F(SelectActorFormTest, ConnectionErrorTellsScriptsAndStartsUpdater) {
    enter(&kThree);
    // One error has three results: a text for the scripts, a run of the updater and the form's
    // error flag. The form stays current, which is why form() can still be asked for the flag.
    host().raiseError(10061);
    EXPECT_EQ(seen(), (Texts{"error 与服务器断开连接!"}));
    ASSERT_FALSE(standin::programRuns().empty());
    EXPECT_EQ(standin::programRuns().back().program, "client_update.exe");
    EXPECT_TRUE(form()->errorFlag());
}

TEST_F(SelectActorFormTest, LeavingTakesEverythingBack) {
    enter(&kThree);
    ASSERT_NE(form()->background(), nullptr);
    ASSERT_NE(form()->selectEffect(), nullptr);
    // Taken before the switch, because form() gives null once the login form is current. The
    // checks rely on the manager keeping the form object alive after it is left.
    SelectActorForm* selection = form();
    gFormManager->switchToLoginForm();
    EXPECT_EQ(seen(), (Texts{"leave"}));
    EXPECT_TRUE(hasTrace(16, "SelectActorForm::onLeave"));
    EXPECT_EQ(selection->background(), nullptr);
    EXPECT_EQ(selection->sceneModel(), nullptr);
    EXPECT_EQ(selection->selectEffect(), nullptr);
    // A null getter would not show that the node itself is gone, so the renderer's live nodes are
    // checked as well.
    EXPECT_TRUE(standin::render::liveNodesByPath(kSceneModel).empty());
    EXPECT_TRUE(standin::render::liveNodesByPath(kSelectEffect).empty());
}

TEST_F(SelectActorFormTest, ReleaseAlsoTakesOffTheMapEntryModule) {
    enter(&kThree);
    // Whatever holds module 1 while this form releases loses it.
    SelectActorForm* selection = form();
    // The form's own module is 12. Module 1 is added by hand, so the empty list after closing
    // shows that the release takes off both.
    host().getMessageDispatcher()->registerHandler(1, selection);
    manager_->closeCurrentForm();
    EXPECT_TRUE(host().registeredModules().empty());
    EXPECT_NE(host().connectionHandler(), static_cast<qen::IConnectionEventHandler*>(selection));
    EXPECT_EQ(selection->background(), nullptr);
}

// ---------------------------------------------------------------- the 3D scene

class SelectActorSceneTest : public SelectActorFormTest {
protected:
    void SetUp() override {
        SelectActorFormTest::SetUp();
        // A fatal assertion in the base SetUp ends just that function, so the failure has to be
        // asked for here before the host is used further.
        if (HasFatalFailure()) return;
        host().setWindowSize(1000, 800);
        standin::gui::setWindow("Root/SelectActorBack", true, true);
        standin::gui::setWindow("Root/SelectActorBack/ActorFrame1", true, true);
        standin::gui::setWindow("Root/SelectActorBack/ActorFrame2", true, true);
        standin::gui::setWindow("Root/SelectActorBack/ActorFrame3", true, true);
        // The rectangles are left, top, right and bottom. The viewport test expects position and
        // size, so this one becomes 100, 200, 200, 400.
        standin::gui::setWindowRect("Root/SelectActorBack/ActorFrame1", {100, 200, 300, 600});
        standin::gui::setWindowRect("Root/SelectActorBack/ActorFrame2", {400, 200, 600, 600});
        standin::gui::setWindowRect("Root/SelectActorBack/ActorFrame3", {700, 200, 900, 600});
    }
    void frame() { manager_->render(host().getRenderSystem()); }
    // Viewports come back in the order they were set, which is the order of the drawn actors.
    // Events pile up over frames, so the recorder is cleared before a frame whose viewports are
    // counted.
    std::vector<qen::Vector4> frameViewports() {
        std::vector<qen::Vector4> out;
        for (const standin::render::Event& e : standin::render::eventsOf(standin::render::Op::ViewportSetValues))
            out.push_back(e.values);
        return out;
    }
};

TEST_F(SelectActorSceneTest, TwoViewsDrawnAndTheEffectUnderTheSelectedOne) {
    enter(&kThree);
    run("OnSelectActor(1)");
    standin::render::clearEvents();
    frame();
    const std::vector<qen::Vector4> viewports = frameViewports();
    ASSERT_EQ(viewports.size(), 2u);  // the third actor has no view
    EXPECT_EQ(viewports[0].x, 100);
    EXPECT_EQ(viewports[0].y, 200);
    // Width and height come from the window's edges: 300 - 100 = 200 and 600 - 200 = 400.
    EXPECT_EQ(viewports[0].z, 200);
    EXPECT_EQ(viewports[0].w, 400);
    EXPECT_EQ(viewports[1].x, 400);
    const qen::ModelNode* effect = form()->selectEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(standin::render::countOf(standin::render::Op::NodeRender, effect), 1u);
    EXPECT_EQ(standin::render::countOf(standin::render::Op::BeginModelPass), 1u);
    EXPECT_EQ(standin::render::countOf(standin::render::Op::EndModelPass), 1u);
    EXPECT_TRUE(standin::render::particle25dMode());
    auto* rs = static_cast<standin::render::RecordingRenderSystem*>(host().getRenderSystem());
    // Every model pass begun must be ended, and after the frame the viewport must cover the whole
    // 1000 by 800 window again, or later drawing would stay inside the last actor's frame.
    EXPECT_EQ(rs->modelPassDepth(), 0);
    int32_t x = -1, y = -1, w = -1, h = -1;
    rs->getViewport(&x, &y, &w, &h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(w, 1000);
    EXPECT_EQ(h, 800);
}

// The scene's clock is a process value: after an unload the first frame
// starts it anew instead of counting the time since the old process's frame.
TEST_F(SelectActorSceneTest, AnUnloadForgetsTheTimeOfTheLastFrame) {
    standin::setTickMs(1000);
    enter();
    frame();
    // The reset ends the old manager, so a new one is created and stored in manager_ for the rest
    // of the test and for TearDown.
    resetProcessState();
    manager_ = CreateFormManager();
    ASSERT_NE(manager_, nullptr);
    standin::setTickMs(5000);
    enter();
    frame();
    const std::vector<standin::render::Event> updates = standin::render::eventsOf(standin::render::Op::NodeUpdate);
    ASSERT_FALSE(updates.empty());
    // enter() cleared the events of the first frame, so the front entry belongs to the new one.
    // Its x is the time, 5000, and its y the step, 0. Had the old clock survived, the step would
    // have been counted from 1000.
    EXPECT_EQ(updates.front().values.x, 5000.0f);
    EXPECT_EQ(updates.front().values.y, 0.0f) << "the first frame's time step after the unload";
}

TEST_F(SelectActorSceneTest, HiddenFrameSkipsOnlyItsActor) {
    enter(&kThree);
    standin::gui::setWindow("Root/SelectActorBack/ActorFrame1", true, false);
    standin::render::clearEvents();
    frame();
    const std::vector<qen::Vector4> viewports = frameViewports();
    ASSERT_EQ(viewports.size(), 1u);
    // Actor 1 keeps its own frame at 400 and does not move into the hidden one's place.
    EXPECT_EQ(viewports[0].x, 400);
    // Actor 0 is selected and not drawn: no effect either.
    EXPECT_EQ(standin::render::countOf(standin::render::Op::NodeRender, form()->selectEffect()), 0u);
}

TEST_F(SelectActorSceneTest, WithoutActorListOnlyBackgroundAndSceneModelAreDrawn) {
    enter();
    standin::render::clearEvents();
    frame();
    EXPECT_EQ(standin::render::countOf(standin::render::Op::ImageRender), 1u);
    const UIModelHolder* scene = form()->sceneModel();
    ASSERT_NE(scene, nullptr);
    // The one node drawn is the scene model. Without an actor list the effect has nobody to stand
    // under, so a second node would be wrong.
    EXPECT_EQ(standin::render::countOf(standin::render::Op::NodeRender), 1u);
    EXPECT_TRUE(frameViewports().empty());
}

TEST_F(SelectActorSceneTest, SceneModelThatDoesNotLoadLeavesNoEffect) {
    // Set before entering, because the model is loaded then. The effect's own path still loads, so
    // its null pointer shows that the form goes without the effect when the scene model is
    // missing.
    standin::render::failPath(kSceneModel);
    enter(&kThree);
    EXPECT_NE(form()->background(), nullptr);
    EXPECT_EQ(form()->sceneModel(), nullptr);
    EXPECT_EQ(form()->selectEffect(), nullptr);
    frame();  // draws the background and the figures, nothing else
    EXPECT_EQ(standin::render::countOf(standin::render::Op::ImageRender), 1u);
}

}  // namespace
