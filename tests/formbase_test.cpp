// The form contract's connection defaults, as the host's connection raises them.
#include <filesystem>
#include <string>
#include <vector>

#include "support/HostFixture.h"

#include "DefaultConnectionHandler.h"
#include "FormBase.h"
#include "FormManager.h"
#include "GatewayClient.h"
#include "IFormManager.h"
#include "host/sim/MessageDispatcher.h"

namespace {

// A form of the tests: the contract's defaults with the form duties of the shells.
class ProbeForm : public FormBase {
public:
    uint32_t getFormId() override { return 42; }
    // Takes the connection, the input and message modules 12 and 1. release() gives back the same
    // set, so the two module lists must stay equal.
    void onEnter() override {
        becomeConnectionHandler();
        takeInput();
        registerModules({12, 1});
    }
    void update() override {}
    void render(qen::IRenderSystem*) override {}
    void onLeave() override { release(); }
    void release() override {
        unregisterModules({12, 1});
        // The connection is passed on to the default handler rather than left empty, whereas the
        // input is simply dropped.
        handConnectionToDefault();
        dropInput();
    }
    using FormBase::onMessage;
    using FormBase::unregisterModules;
};

class FormBaseTest : public HostFixture {
protected:
    // Entering the login form makes it the connection handler that the raised events reach. The
    // records are cleared afterwards, so tests see only what their own events cause.
    void SetUp() override {
        HostFixture::SetUp();
        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
        manager_->switchToLoginForm();
        standin::clearRecords();
        host().clearRecords();
    }
    void TearDown() override {
        // The manager is released while the host still stands, and only if the global manager is
        // still set.
        if (gFormManager) manager_->release();
        HostFixture::TearDown();
    }

    // Creates the client if there is none. A test that checks for its absence must therefore ask
    // getInstancePtr() instead.
    GatewayClient& gateway() { return *GatewayClient::getInstancePtrCreate(); }
    const standin::MessageDispatcher& dispatcher() {
        return *static_cast<standin::MessageDispatcher*>(host().getMessageDispatcher());
    }
    // Lines of level 1, as UTF-8 without the line end.
    std::vector<std::string> infoLines() const {
        // Skips other levels, but a level 1 line from another source fails the test rather than
        // being dropped.
        std::vector<std::string> out;
        for (const standin::TraceLine& line : standin::traceLines()) {
            if (line.level != 1) continue;
            EXPECT_EQ(line.source, "..\\Src\\FormManager");
            std::string text = line.text;
            EXPECT_EQ(text.back(), '\n');
            text.pop_back();
            out.push_back(text);
        }
        return out;
    }

    IFormManager* manager_ = nullptr;
};

TEST_F(FormBaseTest, ConnectingStartsTheGatewayClient) {
    // Has to come before any use of gateway(), which would create the instance itself.
    EXPECT_EQ(GatewayClient::getInstancePtr(), nullptr) << "created on first use";
    host().raiseConnected();
    ASSERT_NE(GatewayClient::getInstancePtr(), nullptr);
    EXPECT_EQ(gateway().startCount(), 1u);
    EXPECT_EQ(gateway().stopCount(), 0u);
    EXPECT_TRUE(standin::traceLines().empty());
}

TEST_F(FormBaseTest, DisconnectLogsTheReasonUnsignedAndStopsTheGateway) {
    host().raiseConnected();  // starts the gateway client
    // 4294967295 is 2^32 - 1 and would appear as -1 if the reason were printed as signed.
    host().raiseDisconnected(4294967295u);
    host().raiseDisconnected(0);
    EXPECT_EQ(infoLines(),
              (std::vector<std::string>{"LoginForm::IConnectionEventHandler::OnDisconnected, reason: 4294967295",
                                        "LoginForm::IConnectionEventHandler::OnDisconnected, reason: 0"}));
    // One stop for each disconnect, although the gateway was started only once.
    EXPECT_EQ(gateway().stopCount(), 2u);
    // A disconnect does not start the updater; only an error does.
    EXPECT_TRUE(standin::programRuns().empty());
}

// Both events may stop an existing gateway client but must not create one just to stop it.
TEST_F(FormBaseTest, ALostConnectionBeforeAnyStartMakesNoGatewayClientToStop) {
    host().raiseDisconnected(3);
    host().raiseError(7);
    EXPECT_EQ(GatewayClient::getInstancePtr(), nullptr);
    for (const std::string& call : standin::hostCalls())
        EXPECT_NE(call, "unregister module 5") << "the host heard of a gateway that never ran";
}

TEST_F(FormBaseTest, ErrorLogsStartsTheUpdaterStopsTheGatewayAndSetsTheErrorFlag) {
    // SetUp switched to the login form, so this is the form whose flag the error sets.
    FormBase* login = gFormManager->getCurrentForm();
    ASSERT_NE(login, nullptr);
    EXPECT_FALSE(login->errorFlag());
    host().raiseConnected();  // starts the gateway client
    host().raiseError(10054);
    EXPECT_EQ(infoLines(),
              (std::vector<std::string>{"LoginForm::IConnectionEventHandler::OnError, error code: 10054"}));
    ASSERT_EQ(standin::programRuns().size(), 1u);
    EXPECT_EQ(standin::programRuns()[0].program, "client_update.exe");
    EXPECT_EQ(standin::programRuns()[0].arguments, "");
    EXPECT_EQ(gateway().stopCount(), 1u);
    EXPECT_TRUE(login->errorFlag());
}

TEST_F(FormBaseTest, WithLevelOneOffNothingIsWrittenButTheDefaultsStillAct) {
    // The mask is 30, every level used here except 1.
    standin::setTraceLevel(2 | 4 | 8 | 16);
    host().raiseConnected();  // starts the gateway client
    host().raiseDisconnected(3);
    host().raiseError(7);
    // Other sources may still write at the remaining levels, so only lines from FormManager are
    // ruled out.
    for (const standin::TraceLine& line : standin::traceLines())
        EXPECT_NE(line.source, "..\\Src\\FormManager") << "the defaults wrote: " << line.text;
    // One stop comes from the disconnect and one from the error.
    EXPECT_EQ(gateway().stopCount(), 2u);
    ASSERT_EQ(standin::programRuns().size(), 1u);
    EXPECT_EQ(standin::programRuns()[0].program, "client_update.exe");
}

TEST_F(FormBaseTest, AfterAFormsReleaseTheDefaultHandlerHoldsTheConnection) {
    manager_->closeCurrentForm();
    DefaultConnectionHandler* fallback = DefaultConnectionHandler::getInstancePtr();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->getFormId(), 7u);
    // The cast gives the address of the interface part, which may differ from that of the whole
    // object, so that like is compared with like.
    EXPECT_EQ(host().connectionHandler(), static_cast<qen::IConnectionEventHandler*>(fallback));
    // This call also creates the gateway client if it is missing. Without it the error below would
    // find nothing to stop, and the count would not rise.
    const uint32_t stopsBefore = gateway().stopCount();

    host().raiseError(5);
    EXPECT_EQ(infoLines(), (std::vector<std::string>{"LoginForm::IConnectionEventHandler::OnError, error code: 5"}));
    ASSERT_EQ(standin::programRuns().size(), 1u);
    EXPECT_EQ(standin::programRuns()[0].program, "client_update.exe");
    EXPECT_EQ(gateway().stopCount(), stopsBefore + 1);
    host().raiseConnected();
    // The first connect in this test, so the count of 1 shows that the default handler starts the
    // gateway as a form does.
    EXPECT_EQ(gateway().startCount(), 1u);
}

TEST_F(FormBaseTest, ReceivedBytesGoToTheDispatcherEvenWhenEmpty) {
    const uint32_t before = dispatcher().dispatchCount();
    // An empty buffer is still one dispatch, and the eight bytes below count as one more, so the
    // count follows deliveries and not size.
    host().receive({});
    EXPECT_EQ(dispatcher().dispatchCount(), before + 1);
    host().receive({5, 3, 12, 0, 1, 0, 9, 9});
    EXPECT_EQ(dispatcher().dispatchCount(), before + 2);
}

TEST_F(FormBaseTest, ContractDefaultsDoNothing) {
    // The form is never entered, so its methods are called directly. The null arguments show that
    // the defaults do not touch what they are given.
    ProbeForm form;
    // A default that wrote to the text would replace "kept".
    qen::TextString hover("kept");
    form.getHoverText(&hover);
    EXPECT_STREQ(hover.c_str(), "kept");
    EXPECT_EQ(form.onSceneMessage(2, nullptr, nullptr, 0), 1);
    form.OnAccept(host().getNetConnection(), 1);
    form.onMessage(1, nullptr, nullptr, 0);
    form.onMouseMessage(nullptr);
    form.onKeyMessage(nullptr);
    EXPECT_FALSE(form.errorFlag());
    EXPECT_TRUE(standin::traceLines().empty());
    EXPECT_TRUE(standin::programRuns().empty());
}

TEST_F(FormBaseTest, EnterAndReleaseDutiesRegisterAndUndo) {
    ProbeForm form;
    form.onEnter();
    // The host stores interface pointers, so the form is cast to the matching base for each
    // comparison.
    EXPECT_EQ(host().connectionHandler(), static_cast<qen::IConnectionEventHandler*>(&form));
    EXPECT_EQ(host().inputHandler(), static_cast<InputMessageHandler*>(&form));
    EXPECT_EQ(host().messageHandler(12), static_cast<IMessageHandler*>(&form));
    EXPECT_EQ(host().messageHandler(1), static_cast<IMessageHandler*>(&form));
    form.release();
    EXPECT_EQ(host().messageHandler(12), nullptr);
    EXPECT_EQ(host().messageHandler(1), nullptr);
    EXPECT_EQ(host().inputHandler(), nullptr);
    // After release() the modules and the input have no handler, but the connection has the
    // default one.
    EXPECT_EQ(host().connectionHandler(),
              static_cast<qen::IConnectionEventHandler*>(DefaultConnectionHandler::getInstancePtr()));
}

TEST_F(FormBaseTest, AFormDyingWhileItHoldsTheConnectionOrInputTakesItselfOff) {
    {
        ProbeForm form;
        form.onEnter();
        // The modules are taken off by hand, since this test expects the destructor to give up
        // only the connection and the input.
        form.unregisterModules({12, 1});
    }
    // Destruction leaves no handler at all, unlike release(), which installs the default one. The
    // error raised next therefore starts no updater.
    EXPECT_EQ(host().connectionHandler(), nullptr);
    EXPECT_EQ(host().inputHandler(), nullptr);
    host().raiseError(1);  // reaches nobody
    EXPECT_TRUE(standin::programRuns().empty());
}

}  // namespace
