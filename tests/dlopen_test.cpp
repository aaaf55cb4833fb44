// The built shared library, loaded as the host loads it: by path, with the
// entry found by name. Its code is a second copy beside the one the tests link,
// with globals of its own; the host services and the allocator are shared.
#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/HostFixture.h"

#include "FormManager.h"
#include "IFormManager.h"

#ifndef CTRL_LIBRARY_PATH
#error "CTRL_LIBRARY_PATH names the built controller library"
#endif

namespace {

class SharedLibraryTest : public HostFixture {
protected:
    void TearDown() override {
        if (library_) dlclose(library_);
        HostFixture::TearDown();
    }
    void* load() {
        library_ = dlopen(CTRL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(library_, nullptr) << dlerror();
        return library_;
    }
    void* library_ = nullptr;
};

using CreateFn = IFormManager* (*)();

TEST_F(SharedLibraryTest, ExportsTheEntryAndHidesTheInternals) {
    void* library = load();
    ASSERT_NE(library, nullptr);
    EXPECT_NE(dlsym(library, "CreateFormManager"), nullptr);
    EXPECT_EQ(dlsym(library, "gFormManager"), nullptr);
    EXPECT_EQ(dlsym(library, "_Z17resetProcessStatev"), nullptr);
    EXPECT_EQ(dlsym(library, "_ZN11FormManager8switchToEj"), nullptr);
}

TEST_F(SharedLibraryTest, HostCreatesDrivesAndReleasesTheLoadedLibrary) {
    void* library = load();
    ASSERT_NE(library, nullptr);
    auto create = reinterpret_cast<CreateFn>(dlsym(library, "CreateFormManager"));
    ASSERT_NE(create, nullptr);
    EXPECT_NE(reinterpret_cast<void*>(create), reinterpret_cast<void*>(&CreateFormManager));

    // The host's own allocations do not go through the base library's allocator...
    standin::AllocCounters before = standin::allocCounters();
    int* hostValue = new int(7);
    std::vector<int> hostVector(100, 1);
    EXPECT_EQ(standin::allocCounters().allocations, before.allocations);
    delete hostValue;

    // ...the library's do.
    before = standin::allocCounters();
    IFormManager* manager = create();
    ASSERT_NE(manager, nullptr);
    EXPECT_GT(standin::allocCounters().allocations, before.allocations);
    EXPECT_GT(standin::allocCounters().blocksLive, before.blocksLive);
    EXPECT_EQ(gFormManager, nullptr) << "the loaded copy keeps its globals apart from the linked one";

    manager->switchToLoginForm();
    EXPECT_TRUE(manager->isInLogin());
    EXPECT_TRUE(hasTrace(16, "LoginForm::onEnter"));
    EXPECT_NE(host().connectionHandler(), nullptr);

    standin::gui::setWindow("Root/BottomBar/StaticImagePingShow", true);
    host().setPing(33);
    host().clearRecords();
    for (int frame = 0; frame < 5; ++frame) {
        manager->update();
        manager->render(host().getRenderSystem());
        host().advance(16);
    }
    ASSERT_EQ(host().scriptCalls().size(), 5u);
    EXPECT_EQ(host().scriptCalls()[4].name, "OnBottomBar_PingShow");
    EXPECT_EQ(host().scriptCalls()[4].values.at(0).number, 33u);

    manager->release();
    EXPECT_EQ(standin::allocCounters().blocksLive, before.blocksLive);
    EXPECT_TRUE(host().leftoverRegistrations().empty());
}

}  // namespace
