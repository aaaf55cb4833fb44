// The login-side model holder over the render-engine stand-in.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "UIModelHolder.h"
#include "host/lumetra/RecordingRenderSystem.h"
#include "host/lumetra/StandInRender.h"
#include "lumetra/Model.h"
#include "support/HostFixture.h"

namespace {
using standin::render::Op;

const char* const kModel = "UI201\\UIModel\\loginForm\\logging_EF.Mz";
const char* const kMissing = "UI201\\UIModel\\loginForm\\nothere.Mz";

// Each test drives a real UIModelHolder and reads the effect from the events and node states that
// the render layer records. Models count as loadable when a test registers them or writes their
// file; other paths fail to load.
class UIModelHolderTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        standin::render::reset();
    }
    void TearDown() override {
        // Runs after the test body, when its local holders are already destroyed, so any object
        // still listed was leaked by a holder. The list is taken before reset() wipes the records.
        const std::vector<std::string> left = standin::render::leftovers();
        std::string list;
        for (const std::string& l : left) list += "\n  " + l;
        EXPECT_TRUE(left.empty()) << "render objects left alive:" << list;
        standin::render::reset();
        HostFixture::TearDown();
    }

    // Every node event other than creation and destruction.
    static std::size_t nodeOperations() {
        // Creation and destruction are left out because a failed create() legitimately causes one
        // of each; the count is zero when no operation got through to a node.
        std::size_t n = 0;
        for (const standin::render::Event& e : standin::render::events()) {
            switch (e.op) {
                case Op::NodeUpdate:
                case Op::NodeRender:
                case Op::NodeSetPosition:
                case Op::NodeSetScale:
                case Op::NodeAttach:
                case Op::NodeSetAnimation:
                case Op::NodeRelease:
                    ++n;
                    break;
                default:
                    break;
            }
        }
        return n;
    }

    // Handed to update() and render() by address; the recorded events are compared with that
    // address.
    standin::render::RecordingRenderSystem renderSystem_;
};

TEST_F(UIModelHolderTest, MissingModelLeavesNoNodeAndEveryOperationDoesNothing) {
    UIModelHolder holder;
    EXPECT_FALSE(holder.create(kMissing));
    EXPECT_EQ(holder.getNode(), nullptr);
    EXPECT_EQ(standin::render::liveNodeCount(), 0u) << "the node that failed to load must be deleted";
    // A node is made before its load is known to fail, so one creation and one destruction are
    // expected, not none.
    ASSERT_EQ(standin::render::countOf(Op::NodeCreate), 1u);
    EXPECT_EQ(standin::render::countOf(Op::NodeDestroy), 1u);

    // A second holder with a real node makes the attach below a valid request, so its refusal can
    // come only from the empty holder.
    UIModelHolder child;
    standin::render::addLoadableModel("child.Mz");
    ASSERT_TRUE(child.create("child.Mz"));
    standin::render::clearEvents();

    holder.update(10.0f, 5.0f, &renderSystem_);
    holder.render(&renderSystem_);
    holder.setPosition(1, 2, 3);
    holder.setScale(0.5f);
    EXPECT_FALSE(holder.attach(child.getNode(), "Root", true));
    EXPECT_FALSE(holder.setAnimation("Stand", true));
    holder.release();
    EXPECT_EQ(nodeOperations(), 0u);

    standin::render::NodeInfo info;
    ASSERT_TRUE(standin::render::nodeInfo(child.getNode(), info));
    // The child stays unattached, which shows that the refused attach had no side effect on it.
    EXPECT_EQ(info.parent, nullptr);
}

TEST_F(UIModelHolderTest, LoadsAFileOfTheClientFolderSynchronously) {
    // Written with forward slashes and loaded through kModel with backslashes; both must lead to
    // the same file. This test puts a file in the folder instead of registering the model.
    writeFile("UI201/UIModel/loginForm/logging_EF.Mz", "model");
    UIModelHolder holder;
    ASSERT_TRUE(holder.create(kModel));
    ASSERT_NE(holder.getNode(), nullptr);
    EXPECT_EQ(standin::render::liveNodeCount(), 1u);

    const auto created = standin::render::eventsOf(Op::NodeCreate);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].path, kModel);
    EXPECT_TRUE(created[0].result);
    EXPECT_EQ(created[0].a, 0) << "no load flags";
    EXPECT_EQ(created[0].b, 1) << "the model loads with the resource loader synchronous";
    EXPECT_EQ(created[0].subject, holder.getNode());
}

TEST_F(UIModelHolderTest, RestoresTheLoadersSettingAfterSuccessAndFailure) {
    standin::render::addLoadableModel(kModel);
    struct Case {
        bool before;
        const char* path;
        bool loads;
    };
    // Both earlier settings are crossed with success and failure, so a holder that always switched
    // to asynchronous afterwards, or restored only on success, would fail one of the rows.
    const Case cases[] = {
        {false, kModel, true}, {true, kModel, true}, {false, kMissing, false}, {true, kMissing, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.before ? " from synchronous" : " from asynchronous"));
        standin::render::clearEvents();
        qen::getResourceLoader()->setSynchronous(c.before);
        UIModelHolder holder;
        EXPECT_EQ(holder.create(c.path), c.loads);
        EXPECT_EQ(standin::resourceLoaderSynchronous(), c.before);
        const auto created = standin::render::eventsOf(Op::NodeCreate);
        ASSERT_EQ(created.size(), 1u);
        // The load itself ran synchronously whatever the setting was before.
        EXPECT_EQ(created[0].b, 1);
    }
    // The last case leaves the loader synchronous, and that setting lives outside the holder.
    qen::getResourceLoader()->setSynchronous(false);
}

TEST_F(UIModelHolderTest, OperationsReachTheNode) {
    standin::render::ModelTraits traits;
    // Only these names can be played on the model; "Fly" below is refused because it is not among
    // them.
    traits.animations = {"Stand", "SpAttack01"};
    standin::render::addLoadableModel(kModel, traits);
    UIModelHolder holder;
    ASSERT_TRUE(holder.create(kModel));
    qen::ModelNode* node = holder.getNode();

    holder.update(1000.0f, 16.0f, &renderSystem_);
    const auto updates = standin::render::eventsOf(Op::NodeUpdate, node);
    ASSERT_EQ(updates.size(), 1u);
    // x holds the first argument of update() and y the second, so swapped arguments would show up
    // here.
    EXPECT_FLOAT_EQ(updates[0].values.x, 1000.0f);
    EXPECT_FLOAT_EQ(updates[0].values.y, 16.0f);
    EXPECT_EQ(updates[0].color, qen::Color4::White);
    EXPECT_EQ(updates[0].other, &renderSystem_);

    holder.render(&renderSystem_);
    const auto renders = standin::render::eventsOf(Op::NodeRender, node);
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_TRUE(renders[0].flag);
    EXPECT_EQ(renders[0].other, &renderSystem_);

    holder.setPosition(1.5f, -2.0f, 3.0f);
    holder.setScale(0.35f);
    EXPECT_TRUE(holder.setAnimation("SpAttack01", false));
    EXPECT_FALSE(holder.setAnimation("Fly", true)) << "the model has no such animation";

    standin::render::NodeInfo info;
    ASSERT_TRUE(standin::render::nodeInfo(node, info));
    EXPECT_EQ(info.position, (qen::Vector3{1.5f, -2.0f, 3.0f}));
    // One factor is spread over all three axes.
    EXPECT_EQ(info.scale, (qen::Vector3{0.35f, 0.35f, 0.35f}));
    // Read after the refused "Fly": a failed setAnimation leaves the running animation and its
    // loop setting untouched.
    EXPECT_EQ(info.animation, "SpAttack01");
    EXPECT_FALSE(info.loop);
    EXPECT_TRUE(info.playing);
    const auto animations = standin::render::eventsOf(Op::NodeSetAnimation, node);
    // The refused request is recorded too, so the holder passes the name on and lets the node
    // decide. Entry 0 is "SpAttack01".
    ASSERT_EQ(animations.size(), 2u);
    EXPECT_EQ(animations[0].a, 1) << "the animation starts over";
}

TEST_F(UIModelHolderTest, AttachReachesTheNode) {
    standin::render::addLoadableModel("figure.Mz");
    standin::render::addLoadableModel("weapon.Mz");
    UIModelHolder figure;
    // Declared after figure and therefore destroyed first: at the end of the test the weapon's
    // holder dies while its node is still attached, and TearDown checks that nothing is left over.
    UIModelHolder weapon;
    ASSERT_TRUE(figure.create("figure.Mz"));
    ASSERT_TRUE(weapon.create("weapon.Mz"));

    EXPECT_TRUE(figure.attach(weapon.getNode(), "RightHand", true));
    const auto attaches = standin::render::eventsOf(Op::NodeAttach, figure.getNode());
    ASSERT_EQ(attaches.size(), 1u);
    EXPECT_EQ(attaches[0].other, weapon.getNode());
    EXPECT_EQ(attaches[0].name, "RightHand");
    EXPECT_TRUE(attaches[0].flag);
    EXPECT_EQ(attaches[0].a, 0);
    EXPECT_EQ(attaches[0].b, 1);

    standin::render::NodeInfo info;
    ASSERT_TRUE(standin::render::nodeInfo(figure.getNode(), info));
    ASSERT_EQ(info.children.size(), 1u);
    EXPECT_EQ(info.children[0].first, weapon.getNode());
    EXPECT_EQ(info.children[0].second, "RightHand");

    // figure has a loaded node here, so the refusal is due to the null child alone.
    EXPECT_FALSE(figure.attach(nullptr, "Root", true));
}

TEST_F(UIModelHolderTest, ReleaseTwiceReleasesOnce) {
    standin::render::addLoadableModel(kModel);
    UIModelHolder holder;
    ASSERT_TRUE(holder.create(kModel));
    holder.release();
    EXPECT_EQ(holder.getNode(), nullptr);
    holder.release();
    // The holder must forget its node on the first call; otherwise the second would release a node
    // that no longer exists.
    EXPECT_EQ(standin::render::countOf(Op::NodeRelease), 1u);
    EXPECT_EQ(standin::render::liveNodeCount(), 0u);
    EXPECT_FALSE(holder.setAnimation("Stand", true));
}

TEST_F(UIModelHolderTest, DyingHolderReleasesItsModel) {
    standin::render::addLoadableModel(kModel);
    {
        // Held in an inner block so that the destructor runs before the counts are checked.
        std::unique_ptr<UIModelHolder> holder(new UIModelHolder);
        ASSERT_NE(holder, nullptr);
        ASSERT_TRUE(holder->create(kModel));
        EXPECT_EQ(standin::render::liveNodeCount(), 1u);
    }
    EXPECT_EQ(standin::render::liveNodeCount(), 0u);
    // The destructor goes through the node's release exactly once, as an explicit release() does.
    EXPECT_EQ(standin::render::countOf(Op::NodeRelease), 1u);
}

TEST_F(UIModelHolderTest, SecondCreateReplacesTheFirstModel) {
    standin::render::addLoadableModel("a.Mz");
    standin::render::addLoadableModel("b.Mz");
    UIModelHolder holder;
    ASSERT_TRUE(holder.create("a.Mz"));
    // Kept only as an address to ask about; after the second create() the node behind it is gone
    // and must not be dereferenced.
    const qen::ModelNode* first = holder.getNode();
    ASSERT_TRUE(holder.create("b.Mz"));
    EXPECT_FALSE(standin::render::isLive(first));
    EXPECT_EQ(standin::render::liveNodeCount(), 1u);
    EXPECT_STREQ(holder.getNode()->getPath(), "b.Mz");

    // A failed load keeps the model there is.
    EXPECT_FALSE(holder.create(kMissing));
    ASSERT_NE(holder.getNode(), nullptr);
    EXPECT_STREQ(holder.getNode()->getPath(), "b.Mz");
}

TEST_F(UIModelHolderTest, NameIsHandedOutAsACopy) {
    UIModelHolder holder;
    EXPECT_EQ(holder.getName(), "");
    holder.setName("Mount04");
    std::string name = holder.getName();
    // Changes the caller's string; the holder's name read below must not follow.
    name[0] = 'X';
    name += "tail";
    EXPECT_EQ(holder.getName(), "Mount04");
    // A null name is accepted and counts as the empty name.
    holder.setName(nullptr);
    EXPECT_EQ(holder.getName(), "");

    holder.setUserValue(3u);
    EXPECT_EQ(holder.getUserValue(), 3u);
}
}  // namespace
