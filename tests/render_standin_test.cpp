// The render-engine and GUI stand-ins: what the login-side scenes rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/lumetra/RecordingRenderSystem.h"
#include "host/lumetra/StandInRender.h"
#include "host/qengui/StandInWindows.h"
#include "lumetra/Camera.h"
#include "lumetra/Image.h"
#include "lumetra/Model.h"
#include "lumetra/Particle.h"
#include "lumetra/Viewport.h"
#include "qengui/Canvas.h"
#include "qengui/Imageset.h"
#include "qengui/Renderer.h"
#include "qengui/WindowManager.h"
#include "support/HostFixture.h"

namespace {
using standin::render::Op;

class RenderStandInTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        standin::render::reset();
        standin::gui::resetGeometry();
    }
    void TearDown() override {
        // The leftovers are read before reset(), so the list still describes what this test left
        // behind.
        const std::vector<std::string> left = standin::render::leftovers();
        std::string list;
        for (const std::string& l : left) list += "\n  " + l;
        EXPECT_TRUE(left.empty()) << "render objects left alive:" << list;
        standin::render::reset();
        standin::gui::resetGeometry();
        HostFixture::TearDown();
    }

    // A failed load is reported with its path but does not stop the test, as the function returns
    // a value. Callers assert on the pointer before they use it.
    static qen::ModelNode* load(const char* path) {
        qen::ModelNode* node = qen::ModelNodeCreater::create(path, nullptr, 0);
        EXPECT_NE(node, nullptr) << path;
        return node;
    }

    static void expectNear(const qen::Vector3& got, const qen::Vector3& want, float tolerance = 0.01f) {
        EXPECT_NEAR(got.x, want.x, tolerance);
        EXPECT_NEAR(got.y, want.y, tolerance);
        EXPECT_NEAR(got.z, want.z, tolerance);
    }

    standin::render::RecordingRenderSystem rs_;
};

// Counts the end notices and remembers the last instance. With releaseOnEnd set, it releases that
// node from inside the notice.
class Callback final : public qen::IAnimationCallback {
public:
    void onAnimationEnd(qen::ModelInstance* instance) override {
        ++calls;
        last = instance;
        if (releaseOnEnd) {
            // The member is cleared before the release, so a further notice, even one raised
            // during the release, cannot release the node twice.
            qen::ModelNode* node = releaseOnEnd;
            releaseOnEnd = nullptr;
            node->release();
        }
    }
    int calls = 0;
    qen::ModelInstance* last = nullptr;
    qen::ModelNode* releaseOnEnd = nullptr;
};

TEST_F(RenderStandInTest, ModelsLoadFromTheClientFolderOrRegisteredPaths) {
    writeFile("UI201/UIModel/a.Mz", "x");
    standin::render::addLoadableModel("ui201/uimodel/B.mz");
    struct Case {
        const char* path;
        bool loads;
    };
    const Case cases[] = {
        {"UI201\\UIModel\\a.Mz", true},   // file under the client root
        {"UI201\\UIModel\\B.Mz", true},   // registered, case and separator aside
        {"UI201\\UIModel\\c.Mz", false},  // neither
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        qen::ModelNode* node = qen::ModelNodeCreater::create(c.path, nullptr, 0);
        EXPECT_EQ(node != nullptr, c.loads);
        if (node) {
            EXPECT_NE(node->getModelInstance(), nullptr);
            node->release();
        }
    }
    EXPECT_EQ(standin::render::liveNodeCount(), 0u);

    // A failing path wins over an existing file.
    standin::render::failPath("UI201/UIModel/a.Mz");
    EXPECT_EQ(qen::ModelNodeCreater::create("UI201\\UIModel\\a.Mz", nullptr, 0), nullptr);

    // A node that did not load has no instance and no bones.
    qen::ModelNode unloaded;
    EXPECT_FALSE(unloaded.create("nothere.Mz", nullptr, 0));
    EXPECT_EQ(unloaded.getModelInstance(), nullptr);
    EXPECT_EQ(unloaded.getBone("Root"), nullptr);
    EXPECT_EQ(standin::render::liveNodeCount(), 1u);
}

TEST_F(RenderStandInTest, LiveNodesListWhatIsLeft) {
    standin::render::addLoadableModel("stage.Mz");
    qen::ModelNode* a = load("stage.Mz");
    qen::ModelNode* b = load("stage.Mz");
    ASSERT_TRUE(a && b);
    // Live nodes are listed in the order they were created. The lookup by path below ignores case.
    EXPECT_EQ(standin::render::liveNodes(), (std::vector<const qen::ModelNode*>{a, b}));
    EXPECT_EQ(standin::render::liveNodesByPath("STAGE.mz").size(), 2u);
    const std::vector<std::string> left = standin::render::leftovers();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_NE(left[0].find("model node stage.Mz"), std::string::npos);
    a->release();
    b->release();
    EXPECT_TRUE(standin::render::leftovers().empty());
}

TEST_F(RenderStandInTest, AttachmentNeverOwnsAndNeverDangles) {
    standin::render::ModelTraits stageTraits;
    // With anyBone off, the stage knows only the bones listed here, so a wrong name is refused.
    // The parts keep the default traits.
    stageTraits.anyBone = false;
    stageTraits.bones = {{"Mount04", qen::Vector3{10, 0, 5}}};
    standin::render::addLoadableModel("stage.Mz", stageTraits);
    standin::render::addLoadableModel("part.Mz");
    qen::ModelNode* stage = load("stage.Mz");
    qen::ModelNode* part = load("part.Mz");
    qen::ModelNode* other = load("part.Mz");
    ASSERT_TRUE(stage && part && other);

    // The order of these calls matters: the refusals for a second parent and for a cycle can only
    // be tested once part hangs on the stage.
    EXPECT_FALSE(stage->attachNode(part, "NoSuchBone", true, 0, 1));
    EXPECT_FALSE(stage->attachNode(stage, "Mount04", true, 0, 1)) << "a node cannot follow itself";
    ASSERT_TRUE(stage->attachNode(part, "Mount04", true, 0, 1));
    EXPECT_FALSE(other->attachNode(part, "Root", true, 0, 1)) << "already attached elsewhere";
    EXPECT_FALSE(part->attachNode(stage, "Root", true, 0, 1)) << "no cycles";
    EXPECT_EQ(part->getParent(), stage);

    // The child follows the bone.
    stage->setPosition(qen::Vector3{100, 0, 0});
    // The stage's position plus the bone's offset: 100 + 10, 0 + 0 and 0 + 5. The stage moved
    // after the attachment, so the child's place has to be worked out from the parent's current
    // one.
    expectNear(part->getWorldTransform().getTranslation(), qen::Vector3{110, 0, 5});

    // Releasing the child detaches it from its parent.
    part->release();
    // part may no longer be used here, so the detachment is checked from the parent's side.
    standin::render::NodeInfo info;
    ASSERT_TRUE(standin::render::nodeInfo(stage, info));
    EXPECT_TRUE(info.children.empty());

    // Releasing the parent leaves its children loose and alive.
    ASSERT_TRUE(stage->attachNode(other, "Mount04", false, 0, 1));
    stage->release();
    // other was attached when its parent went. It has to survive with a null parent, because the
    // test still owns it and releases it itself.
    ASSERT_TRUE(standin::render::isLive(other));
    EXPECT_EQ(other->getParent(), nullptr);
    EXPECT_FALSE(other->detachNode(other));
    other->release();
    EXPECT_EQ(standin::render::liveNodeCount(), 0u);
}

TEST_F(RenderStandInTest, DetachOnlyWhatIsAttached) {
    standin::render::addLoadableModel("figure.Mz");
    qen::ModelNode* figure = load("figure.Mz");
    qen::ModelNode* part = load("figure.Mz");
    ASSERT_TRUE(figure && part);
    EXPECT_FALSE(figure->detachNode(part));
    EXPECT_FALSE(figure->detachNode(nullptr));
    ASSERT_TRUE(figure->attachNode(part, "Root", true, 0, 1));
    EXPECT_TRUE(figure->detachNode(part));
    EXPECT_FALSE(figure->detachNode(part));
    const auto detaches = standin::render::eventsOf(Op::NodeDetach, figure);
    // Refused detaches are recorded too. The four events are the unattached part, the null
    // pointer, the one that worked, and the repeat, so index 2 is the success.
    ASSERT_EQ(detaches.size(), 4u);
    EXPECT_TRUE(detaches[2].result);
    EXPECT_EQ(detaches[2].other, part);
    part->release();
    figure->release();
}

TEST_F(RenderStandInTest, EndingAnAnimationTellsItsCallback) {
    standin::render::addLoadableModel("figure.Mz");
    qen::ModelNode* node = load("figure.Mz");
    ASSERT_NE(node, nullptr);
    qen::ModelInstance* instance = node->getModelInstance();
    Callback callback;

    EXPECT_FALSE(standin::render::endAnimation(node)) << "nothing plays";
    // The second argument says whether the animation loops: false plays it once, true repeats it.
    ASSERT_TRUE(instance->setCurrentAnimation("SpAttack01", false, true));
    EXPECT_FALSE(standin::render::endAnimation(node)) << "no callback yet";
    // The animation is started again after the attempt without a callback, so the sweep below has
    // one playing to end.
    ASSERT_TRUE(instance->setCurrentAnimation("SpAttack01", false, true));
    instance->setCallback(&callback);
    // The sweep returns how many animations it ended. A one-shot is used up by it, hence 0 on the
    // second sweep.
    EXPECT_EQ(standin::render::endAllAnimations(), 1u);
    EXPECT_EQ(callback.calls, 1);
    EXPECT_EQ(callback.last, instance);
    EXPECT_EQ(standin::render::endAllAnimations(), 0u) << "a one-shot ends once";

    // Loops are not ended by the sweep; ending one by hand still tells the callback.
    ASSERT_TRUE(instance->setCurrentAnimation("Stand", true, true));
    EXPECT_EQ(standin::render::endAllAnimations(), 0u);
    EXPECT_TRUE(standin::render::endAnimation(node));
    EXPECT_EQ(callback.calls, 2);

    // A callback may release the node it is told about.
    ASSERT_TRUE(instance->setCurrentAnimation("SpAttack01", false, true));
    // The node is released from inside its own end notice. Afterwards node is a dangling pointer,
    // used only as a value to ask about, and the test must not release it again.
    callback.releaseOnEnd = node;
    EXPECT_TRUE(standin::render::endAnimation(node));
    EXPECT_FALSE(standin::render::isLive(node));
    EXPECT_FALSE(standin::render::endAnimation(node));
}

TEST_F(RenderStandInTest, UnprojectInvertsTheCameraProjection) {
    rs_.setWindowSize(800, 600);
    qen::Viewport* viewport = new qen::Viewport;
    viewport->setValues(100, 50, 400, 300);
    qen::Camera* camera = new qen::Camera(viewport);
    camera->setPosition(qen::Vector3{0, 0, 314});
    camera->lookAt(qen::Vector3{0, 0, 0});
    camera->update();
    // The render system does not learn these values from the camera; the test passes them on.
    // unproject has to undo the viewport, projection, view and world matrix together.
    rs_.setViewport(100, 50, 400, 300);
    rs_.setProjectionMatrix(camera->getProjectionMatrix());
    rs_.setViewMatrix(camera->getViewMatrix());
    // The scaling makes the world matrix count: with an identity matrix, an unproject that left it
    // out would still pass.
    rs_.setWorldMatrix(qen::Matrix4::scaling(0.5f, 0.5f, 1.0f));

    // A world point projected to the window and back.
    const qen::Vector3 world{20, -30, 40};
    // The product works from right to left: scale, view, projection. The point (20, -30, 40) first
    // becomes (10, -15, 40), which lies 274 units in front of the camera at z = 314.
    const qen::Vector4 clip = camera->getProjectionMatrix() * camera->getViewMatrix() *
                              qen::Matrix4::scaling(0.5f, 0.5f, 1.0f) * qen::Vector4{world.x, world.y, world.z, 1};
    const float nx = clip.x / clip.w, ny = clip.y / clip.w, nz = clip.z / clip.w;
    // Dividing by w gives x and y from -1 to 1. For x that maps to 100..500; y is flipped because
    // window rows run downwards, so ny = 1 is row 50 and ny = -1 is row 350. Depth is passed on as
    // it is, between 0 and 1.
    const qen::Vector3 window{100 + (nx + 1) / 2 * 400, 50 + (1 - ny) / 2 * 300, nz};
    EXPECT_GT(nz, 0.0f);
    EXPECT_LT(nz, 1.0f);
    expectNear(rs_.unproject(window), world, 0.05f);

    // The centre of the viewport lies on the camera's axis.
    const qen::Vector3 centre = rs_.unproject(qen::Vector3{300, 200, 0.998f});
    EXPECT_NEAR(centre.x, 0.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-3f);
    EXPECT_LT(centre.z, 314.0f);

    ASSERT_EQ(standin::render::countOf(Op::Unproject), 2u);
    // The camera was built on the viewport, so it goes first.
    camera->release();
    viewport->release();
}

TEST_F(RenderStandInTest, RenderSystemRecordsItsStateChanges) {
    // Starting at -1 shows that getViewport wrote each value. No viewport has been set, so the
    // answer is the whole window.
    int32_t v[4] = {-1, -1, -1, -1};
    rs_.setWindowSize(800, 600);
    rs_.getViewport(&v[0], &v[1], &v[2], &v[3]);
    EXPECT_EQ((std::vector<int32_t>{v[0], v[1], v[2], v[3]}), (std::vector<int32_t>{0, 0, 800, 600}));

    const qen::Matrix4 ortho = qen::Matrix4::orthogonalProjection(-500, 500, 350, -350, -10000, 10000);
    // The old projection is saved before the new one is set, and put back after the pass. The
    // checks then ask for the pass depth back at 0 and the same matrix as before.
    const qen::Matrix4 saved = rs_.getProjectionMatrix();
    rs_.setProjectionMatrix(ortho);
    rs_.beginModelPass();
    EXPECT_EQ(rs_.modelPassDepth(), 1);
    rs_.endModelPass();
    rs_.setProjectionMatrix(saved);
    EXPECT_EQ(rs_.modelPassDepth(), 0);
    EXPECT_EQ(rs_.getProjectionMatrix(), saved);
    const auto sets = standin::render::eventsOf(Op::SetProjection, &rs_);
    // Setting the layout projection and restoring the old one are both recorded, in that order, so
    // the first event holds ortho.
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].matrix, ortho);

    // The layout corners reach the corners of the clip square.
    const qen::Vector3 corner = ortho * qen::Vector3{500, 350, 0};
    // x = 500 and y = 350 lie on the edges of the layout and map to 1. z = 0 is halfway between
    // -10000 and 10000, which gives a depth of 10000 / 20000 = 0.5.
    expectNear(corner, qen::Vector3{1, 1, 0.5f}, 1e-4f);
}

TEST_F(RenderStandInTest, HostRenderSystemAnswersAWholeWindowViewport) {
    host().setWindowSize(640, 480);
    // Same answer as from rs_, but through the host's own render system, which takes its size from
    // the host window.
    qen::IRenderSystem* rs = host().getRenderSystem();
    ASSERT_NE(rs, nullptr);
    int32_t x = -1, y = -1, w = -1, h = -1;
    rs->getViewport(&x, &y, &w, &h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

TEST_F(RenderStandInTest, ImageRectsDrawOnlyOnceLoaded) {
    standin::render::addLoadableImage("UI201\\bg\\55592.jpg", 800, 600);
    qen::ImageRect* image = new qen::ImageRect;
    // A failed initialize leaves the object usable: it has no size, draws nothing, and can be
    // initialized again with another path.
    EXPECT_FALSE(image->initialize(&rs_, "UI201\\bg\\missing.jpg", true, nullptr, 3, 3, 1, 1, 0));
    EXPECT_EQ(image->getWidth(), 0u);
    image->render(1.0f);
    EXPECT_EQ(standin::render::countOf(Op::ImageRender), 0u);

    ASSERT_TRUE(image->initialize(&rs_, "UI201\\bg\\55592.jpg", true, nullptr, 3, 3, 1, 1, 0));
    EXPECT_EQ(image->getWidth(), 800u);
    EXPECT_EQ(image->getHeight(), 600u);
    // Both factors are 1.28, as 1024 / 800 and 768 / 600 are equal, so the picture is stretched
    // without distortion.
    const qen::Matrix4 scale = qen::Matrix4::scaling(1024.0f / 800.0f, 768.0f / 600.0f, 1.0f);
    rs_.setWorldMatrix(scale);
    image->render(1.0f);
    const auto draws = standin::render::eventsOf(Op::ImageRender, image);
    ASSERT_EQ(draws.size(), 1u);
    // values.x carries the argument given to render().
    EXPECT_FLOAT_EQ(draws[0].values.x, 1.0f);
    EXPECT_FALSE(draws[0].flag);
    EXPECT_EQ(draws[0].matrix, scale) << "drawn with the world matrix of the moment";

    EXPECT_EQ(standin::render::liveCounts().imageRects, 1u);
    // finalize() drops the picture but not the object: the next render() adds no event, so the
    // count stays at 1, while the image counts as live until it is deleted.
    image->finalize();
    image->render(1.0f);
    EXPECT_EQ(standin::render::countOf(Op::ImageRender), 1u);
    delete image;
    EXPECT_EQ(standin::render::liveCounts().imageRects, 0u);
}

TEST_F(RenderStandInTest, CamerasAndViewportsAreCountedUntilReleased) {
    qen::Viewport* viewport = new qen::Viewport;
    qen::Camera* camera = new qen::Camera(viewport);
    const standin::render::LiveCounts counts = standin::render::liveCounts();
    EXPECT_EQ(counts.cameras, 1u);
    EXPECT_EQ(counts.viewports, 1u);
    // Each live object has an entry of its own in the list, so one camera and one viewport make
    // two.
    EXPECT_EQ(standin::render::leftovers().size(), 2u);
    camera->release();
    viewport->release();
    EXPECT_TRUE(standin::render::leftovers().empty());
}

TEST_F(RenderStandInTest, ParticleModeIsRecorded) {
    // The mode is static, shared by every particle system, so it is switched off again here. Each
    // switch is an event of its own, with the new value in flag.
    qen::ParticleSystem::set25dMode(true);
    EXPECT_TRUE(standin::render::particle25dMode());
    qen::ParticleSystem::set25dMode(false);
    EXPECT_FALSE(qen::ParticleSystem::is25dMode());
    const auto modes = standin::render::eventsOf(Op::Particle25dMode);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_TRUE(modes[0].flag);
    EXPECT_FALSE(modes[1].flag);
}

TEST_F(RenderStandInTest, QuaternionTurnsMatchMatrixRotations) {
    // The angle has to mean the same in the quaternion and in the matrix, in unit and in
    // direction; a negative angle with three unequal coordinates would show a flipped sign.
    const qen::Quaternion q = qen::Quaternion::FromAngleAxis(-36.0f, qen::Vector3{0, 1, 0});
    const qen::Vector3 p{1, 2, 3};
    expectNear(q.rotate(p), qen::Matrix4::rotationY(-36.0f) * p, 1e-4f);
    expectNear(qen::Matrix4::rotation(q) * p, qen::Matrix4::rotationY(-36.0f) * p, 1e-4f);
    // Multiplying by the identity has to leave the turn unchanged.
    const qen::Quaternion three = q * qen::Quaternion::Identity;
    expectNear(three.rotate(p), q.rotate(p), 1e-5f);
}

TEST_F(RenderStandInTest, WindowsComeFromTheWindowManager) {
    qengui::WindowManager& wm = qengui::WindowManager::getSingleton();
    // An unknown name gives null. The windows exist only once setWindow has declared them.
    EXPECT_EQ(wm.getWindow("Root/SelectActorBack/ActorFrame1"), nullptr);

    standin::gui::setWindow("Root/SelectActorBack", true, true);
    // The second argument says whether the window exists, the third whether it is visible. A
    // hidden window is still found by name.
    standin::gui::setWindow("Root/SelectActorBack/ActorFrame1", true, false);
    standin::gui::setWindowRect("Root/SelectActorBack/ActorFrame1", qengui::Rect{100, 200, 300, 500});
    qengui::Window* frame = wm.getWindow("Root/SelectActorBack/ActorFrame1");
    ASSERT_NE(frame, nullptr);
    EXPECT_STREQ(frame->getName().c_str(), "Root/SelectActorBack/ActorFrame1");
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(frame->getPixelRect(), (qengui::Rect{100, 200, 300, 500}));

    qengui::Window* back = wm.getWindow("Root/SelectActorBack");
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isVisible());
    // getChild takes the full path of the child, not just its last part, and returns the same
    // object as the manager does.
    EXPECT_EQ(back->getChild("Root/SelectActorBack/ActorFrame1"), frame);
    EXPECT_EQ(back->getChild("Root/Other"), nullptr);
    // A window without a rectangle of its own covers the display.
    standin::gui::setDisplayRect(qengui::Rect{0, 0, 800, 600});
    EXPECT_EQ(back->getPixelRect(), (qengui::Rect{0, 0, 800, 600}));
    EXPECT_EQ(qengui::Renderer::getSingleton().getRect(), (qengui::Rect{0, 0, 800, 600}));

    // Declaring the window as not existing takes it away again, so the lookup is back to null.
    standin::gui::setWindow("Root/SelectActorBack/ActorFrame1", false);
    EXPECT_EQ(wm.getWindow("Root/SelectActorBack/ActorFrame1"), nullptr);
}
TEST_F(RenderStandInTest, CanvasItemsMoveRestackAndGo) {
    const std::string map = "Root/MiniFrame/MapArea/sMiniMap/Map";
    qengui::WindowManager& wm = qengui::WindowManager::getSingleton();
    standin::gui::setWindow(map, true, true);
    EXPECT_EQ(wm.getCanvas(map.c_str()), nullptr) << "a plain window is no canvas";
    standin::gui::makeCanvas(map);
    ASSERT_TRUE(standin::gui::addCanvasItem(map, "0_mn_obj"));
    ASSERT_TRUE(standin::gui::addCanvasItem(map, "1_mn_obj"));
    // Item names are unique within a canvas; a second one is refused.
    EXPECT_FALSE(standin::gui::addCanvasItem(map, "1_mn_obj"));
    qengui::Canvas* canvas = wm.getCanvas(map.c_str());
    ASSERT_NE(canvas, nullptr);

    qengui::CanvasItem* hero = canvas->findItem("0_mn_obj");
    ASSERT_NE(hero, nullptr);
    qengui::Colour colour = hero->getColour();
    // The colour is a copy, so the new alpha reaches the item only through setColour.
    colour.setAlpha(0.5f);
    hero->setColour(colour);
    hero->setPosition(qengui::UVector2{qengui::UDim{0.25f, 3}, qengui::UDim{0.75f, -3}});
    canvas->requestRedraw();
    // Changing the colour and position asks for no redraw by itself; only the explicit request is
    // counted.
    EXPECT_EQ(standin::gui::redrawRequests(map), 1u);

    // Taken out and put back under its name: drawn on top.
    ASSERT_TRUE(canvas->removeItem(hero));
    // Removing takes the item off the canvas but does not destroy it: hero stays valid and goes
    // back in below.
    EXPECT_EQ(canvas->findItem("0_mn_obj"), nullptr);
    ASSERT_TRUE(canvas->addItem(hero, "0_mn_obj"));
    auto items = standin::gui::canvasItems(map);
    ASSERT_EQ(items.size(), 2u);
    // The list runs from bottom to top. Before, 0_mn_obj came first; after being put back it is
    // last. Its colour and position belong to the item and survive the move.
    EXPECT_EQ(items[0].name, "1_mn_obj");
    EXPECT_EQ(items[1].name, "0_mn_obj");
    EXPECT_FLOAT_EQ(items[1].colour.a, 0.5f);
    EXPECT_EQ(items[1].position, (qengui::UVector2{qengui::UDim{0.25f, 3}, qengui::UDim{0.75f, -3}}));

    EXPECT_TRUE(canvas->removeItem("1_mn_obj"));
    EXPECT_FALSE(canvas->removeItem("1_mn_obj"));
    EXPECT_FALSE(canvas->addItem(nullptr, "x"));
    // Only hero is left, as the refused null item added nothing.
    EXPECT_EQ(standin::gui::canvasItems(map).size(), 1u);
}

TEST_F(RenderStandInTest, ImagesetsNameAreasOfATexture) {
    qengui::Texture* texture = qengui::Renderer::getSingleton().createTexture(1024, 0);
    ASSERT_NE(texture, nullptr);
    qengui::ImagesetManager& sets = qengui::ImagesetManager::getSingleton();
    qengui::Imageset* set = sets.createImageset("TestMapImage", texture);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(sets.createImageset("TestMapImage", texture), nullptr) << "the name is taken";

    // Four bytes for each of 800 * 600 pixels, 1,920,000 in all. The 2048-wide load below would
    // need more than that, so it has to be refused before any pixel is read.
    std::vector<uint8_t> pixels(800 * 600 * 4, 0xFF);
    EXPECT_TRUE(texture->loadFromMemory(0, 0, 0, 800, 600, pixels.data(), 0));
    EXPECT_FALSE(texture->loadFromMemory(0, 0, 0, 2048, 600, pixels.data(), 0)) << "larger than the texture";
    set->defineImage("Map", qengui::Rect{0, 0, 800, 600}, qengui::Point{0, 0});
    qengui::Rect area;
    qengui::Point offset;
    ASSERT_TRUE(standin::gui::imageDefinition("TestMapImage", "Map", area, offset));
    EXPECT_EQ(area, (qengui::Rect{0, 0, 800, 600}));
    set->undefineImage("Map");
    EXPECT_FALSE(set->isImageDefined("Map"));
    const auto loads = standin::gui::textureLoads();
    // Refused loads are logged as well, marked as not accepted.
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_TRUE(loads[0].accepted);
    EXPECT_FALSE(loads[1].accepted);

    // From here on texture and set must not be used: this call removes both.
    standin::gui::destroyImagesetsAndTextures();
    EXPECT_EQ(sets.getImageset("TestMapImage"), nullptr);
    EXPECT_EQ(standin::gui::liveTextures(), 0u);
    standin::gui::failTextureCreation(true);
    EXPECT_EQ(qengui::Renderer::getSingleton().createTexture(1024, 0), nullptr);
    standin::gui::destroyImagesetsAndTextures();
}
}  // namespace
