// The 3D scene behind the login-side screens: a full-screen background picture,
// one scene model, and the viewport and camera the screens draw figures with.
// The objects live from build until release (or the scene's end). Also the
// base of the login-step forms drawn over it.
#pragma once
#include <cstdint>
#include "FormBase.h"
#include "ModuleAlloc.h"

class UIModelHolder;
namespace qen {
class Camera;
class IRenderSystem;
class ImageRect;
class Viewport;
}  // namespace qen

class LoginScene : public ModuleAlloc {
public:
    LoginScene() noexcept = default;
    ~LoginScene() { release(); }
    LoginScene(const LoginScene&) = delete;
    LoginScene& operator=(const LoginScene&) = delete;

    // The login, matrix-card and unlock forms' scene, made anew: viewport and
    // camera, background, model. True when the model loaded.
    bool build(qen::IRenderSystem* renderSystem);
    // Forgets the time of the last scene frame (an unload of the library).
    static void forgetProcessState() noexcept;
    // The single pieces, for a screen that makes them in its own order.
    void buildView();
    void buildBackground(qen::IRenderSystem* renderSystem, const char* file);
    // True when the model loaded; a model that did not load is dropped.
    bool buildModel(const char* file) noexcept;

    // Background, model, camera, viewport.
    void release() noexcept;

    // renderLoginScene over this scene's background and model.
    void render(qen::IRenderSystem* renderSystem, const char* frameWindow);

    qen::ImageRect* background() const noexcept { return background_; }
    UIModelHolder* model() const noexcept { return model_; }
    qen::Camera* camera() const noexcept { return camera_; }
    qen::Viewport* viewport() const noexcept { return viewport_; }

private:
    qen::ImageRect* background_ = nullptr;
    UIModelHolder* model_ = nullptr;
    qen::Camera* camera_ = nullptr;
    qen::Viewport* viewport_ = nullptr;
};

// The background stretched over a window of the given size, under the
// render system's world matrix; a picture without a size draws nothing.
void renderStretchedBackground(qen::IRenderSystem* renderSystem, qen::ImageRect* background, uint32_t width,
                               uint32_t height);

// The login scene's drawing, shared by the login, matrix-card and unlock
// forms: the background stretched over the window, then, while the GUI window
// `frameWindow` exists and is visible, the model in its fixed layout.
void renderLoginScene(qen::IRenderSystem* renderSystem, qen::ImageRect* background, UIModelHolder* model,
                      const char* frameWindow);

// A screen of the login step drawn over the login scene (login, matrix card,
// unlock): it reads the login server's module while current and draws the
// scene's model in its own GUI window.
class LoginSceneForm : public FormBase {
public:
    void update() override {}
    void render(qen::IRenderSystem* renderSystem) override;
    // The scene ends, the module and the connection are given back.
    void release() override;

protected:
    explicit LoginSceneForm(const char* frameWindow) noexcept : frameWindow_(frameWindow) {}
    // The saved context handle back, the module and the connection taken, the
    // scene made anew. True when its model loaded.
    bool enterScene();

    LoginScene scene_;

private:
    const char* frameWindow_;
};
