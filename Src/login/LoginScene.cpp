// Builds, draws and frees the picture, model, camera and viewport behind the login-step forms.
// LoginSceneForm::enterScene restores the context and takes the server module before it builds the
// scene; release frees the scene before giving the module back. A frame passes from the form
// through LoginScene::render to renderLoginScene, which draws the background first and the model
// over it. The scenes share one clock for the model's time step.
#define CTRL_SOURCE "..\\Src\\LoginScene"
#include "LoginScene.h"

#include "HostServices.h"
#include "Log.h"
#include "LoginServerProtocol.h"
#include "UIModelHolder.h"
#include "client/IClientGlobal.h"
#include "client/IRenderSystem.h"
#include "lumetra/Camera.h"
#include "lumetra/Image.h"
#include "lumetra/Matrix.h"
#include "lumetra/Particle.h"
#include "lumetra/Viewport.h"
#include "morvek/ClientGlobal.h"
#include "morvek/Timer.h"
#include "qengui/WindowManager.h"

namespace {

constexpr const char* kBackgroundFile = "UI201\\bg\\55592.jpg";
constexpr const char* kModelFile = "UI201\\UIModel\\loginForm\\logging_EF.Mz";

// The time of the last login-scene frame, shared by the forms that draw it.
struct SceneClock {
    bool taken = false;
    float lastFrame = 0.0f;
};

SceneClock& sceneClock() {
    static SceneClock s;
    return s;
}

}  // namespace

// With taken false again, the next frame counts as a first one and gets a time step of 0.
void LoginScene::forgetProcessState() noexcept { sceneClock() = SceneClock{}; }

bool LoginScene::build(qen::IRenderSystem* renderSystem) {
    // Old objects go first, so a repeated build replaces the scene instead of leaking it.
    release();
    buildView();
    buildBackground(renderSystem, kBackgroundFile);
    // Only the model decides the result. On false the view and background stay until release, but
    // render draws nothing, since renderLoginScene needs both picture and model.
    return buildModel(kModelFile);
}

void LoginScene::buildView() {
    viewport_ = new qen::Viewport;
    if (viewport_) camera_ = new qen::Camera(viewport_);
}

void LoginScene::buildBackground(qen::IRenderSystem* renderSystem, const char* file) {
    background_ = new qen::ImageRect;
    if (background_) background_->initialize(renderSystem, file, true, nullptr, 3, 3, 1, 1, 0);
}

bool LoginScene::buildModel(const char* file) noexcept {
    model_ = new UIModelHolder;
    if (!model_) {
        CTRL_LOG(kLogError, "LoginScene::buildModel: out of memory");
        return false;
    }
    if (!model_->create(file)) {
        model_->release();
        delete model_;
        model_ = nullptr;
        return false;
    }
    return true;
}

void LoginScene::release() noexcept {
    if (background_) {
        background_->finalize();
        delete background_;
        background_ = nullptr;
    }
    if (model_) {
        model_->release();
        delete model_;
        model_ = nullptr;
    }
    // The camera was made on the viewport, so it is given up before the viewport goes.
    if (camera_) {
        camera_->release();
        camera_ = nullptr;
    }
    if (viewport_) {
        viewport_->release();
        viewport_ = nullptr;
    }
}

void LoginScene::render(qen::IRenderSystem* renderSystem, const char* frameWindow) {
    renderLoginScene(renderSystem, background_, model_, frameWindow);
}

void renderStretchedBackground(qen::IRenderSystem* renderSystem, qen::ImageRect* background, uint32_t width,
                               uint32_t height) {
    if (!background->getWidth() || !background->getHeight()) return;
    const float sx = static_cast<float>(width) / static_cast<float>(background->getWidth());
    const float sy = static_cast<float>(height) / static_cast<float>(background->getHeight());
    // Kept by value and put back below, because the scale is for this picture only. A 640 pixel
    // wide image in a 1280 pixel window gets sx = 2.
    const qen::Matrix4 world = renderSystem->getWorldMatrix();
    renderSystem->setWorldMatrix(world * qen::Matrix4::scaling(sx, sy, 1.0f));
    background->render(1.0f);
    renderSystem->setWorldMatrix(world);
}

void renderLoginScene(qen::IRenderSystem* renderSystem, qen::ImageRect* background, UIModelHolder* model,
                      const char* frameWindow) {
    if (!renderSystem || !background || !model) return;
    uint32_t width = 0, height = 0;
    renderSystem->getWindowSize(&width, &height);
    renderStretchedBackground(renderSystem, background, width, height);
    qen::ParticleSystem::set25dMode(true);
    SceneClock& s = sceneClock();
    const float now = static_cast<float>(qen::getTickMs());
    // On the first frame lastFrame becomes now, so the model's step is 0 instead of the whole tick
    // count.
    if (!s.taken) {
        s.lastFrame = now;
        s.taken = true;
    }
    qengui::WindowManager& windows = qengui::WindowManager::getSingleton();
    if (frameWindow && windows.isWindowPresent(frameWindow) && windows.isWindowVisible(frameWindow)) {
        const qen::Matrix4 projection =
            qen::Matrix4::orthogonalProjection(-500.0f, 500.0f, 350.0f, -350.0f, -10000.0f, 10000.0f);
        const qen::Matrix4 view = qen::Matrix4::rotationX(36.0f) * qen::Matrix4::rotationY(44.0f);
        // Both matrices belong to the render system and outlive this call, so the model's fixed
        // layout is undone afterwards.
        const qen::Matrix4 oldProjection = renderSystem->getProjectionMatrix();
        const qen::Matrix4 oldView = renderSystem->getViewMatrix();
        renderSystem->setProjectionMatrix(projection);
        renderSystem->setViewMatrix(view);
        model->update(now, now - s.lastFrame, renderSystem);
        model->render(renderSystem);
        renderSystem->setProjectionMatrix(oldProjection);
        renderSystem->setViewMatrix(oldView);
    }
    // Updated even while the window is hidden, so the model does not jump by the hidden time when
    // it shows again. Frames at 1000 and 1016 give a step of 16.
    s.lastFrame = now;
    qen::ParticleSystem::set25dMode(false);
}

void LoginSceneForm::render(qen::IRenderSystem* renderSystem) { scene_.render(renderSystem, frameWindow_); }

void LoginSceneForm::release() {
    scene_.release();
    giveBackServer({loginproto::kModule});
}

bool LoginSceneForm::enterScene() {
    restoreContextHandle();
    takeServer({loginproto::kModule});
    return scene_.build(host::renderSystem());
}
