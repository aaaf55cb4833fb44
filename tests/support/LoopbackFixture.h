// The end-to-end tests' common ground: a copy of the bundled client folder,
// the stand-in host with its one server connection over TCP on loopback, and
// the loopback login server. TearDown fails a test that leaves a registration.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FormBase.h"
#include "FormManager.h"
#include "IFormManager.h"
#include "LoginServer.h"
#include "ProcessState.h"
#include "host/morvek/StandIn.h"
#include "host/qengui/StandInGui.h"
#include "host/sim/StandInHost.h"
#include "host/sim/TcpConnection.h"

namespace e2e {

// The stand-in host with its one server connection over TCP.
class TcpHost : public standin::StandInHost {
public:
    using StandInHost::StandInHost;
    INetConnection* getNetConnection() override { return &tcp; }
    standin::TcpConnection tcp;
};

class LoopbackFixture : public ::testing::Test {
protected:
    // A fresh temporary copy of the client folder named `<prefix>-XXXXXX`.
    void makeClientDir(const char* prefix) {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / (std::string(prefix) + "-XXXXXX")).string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        ASSERT_NE(::mkdtemp(buffer.data()), nullptr);
        dir_ = buffer.data();
        std::filesystem::copy(CTRL_CLIENT_DIR, dir_, std::filesystem::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
    }

    // The host over the client folder, with every trace level, the clock at 0
    // and no GUI windows; the server must be up.
    void startHost() {
        standin::setTraceLevel(1 | 2 | 4 | 8 | 16);
        standin::setTickMs(0);
        standin::gui::clearWindows();
        host_ = std::make_unique<TcpHost>(dir_);
        standin::clearRecords();
        host_->clearRecords();
        ASSERT_TRUE(server_.running()) << server_.lastError();
    }

    void TearDown() override {
        if (gFormManager) manager_->release();
        if (host_) {
            resetProcessState();
            EXPECT_TRUE(host_->leftoverRegistrations().empty());
            host_->tcp.disconnect();
            host_.reset();
        }
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

    // "config.ini" naming the server lists as the login form reads them.
    void writeConfig(const std::string& ip, const std::string& port) {
        std::ofstream(std::filesystem::path(dir_) / "config.ini")
            << "[Network]\nip=" << ip << "\nport=" << port << "\nEnableUDP=0\nis_nated=0\n\n[Login]\nversion=1\n";
    }

    // Frames (connection polled, forms updated) until done, at most 5 seconds.
    template <class Done>
    bool runUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            host_->tcp.poll();
            manager_->update();
            if (done()) return true;
            ::usleep(2000);
        }
        return false;
    }

    // The current form's id; all ones without one.
    static uint32_t currentId() {
        FormBase* form = gFormManager ? gFormManager->getCurrentForm() : nullptr;
        return form ? form->getFormId() : 0xFFFFFFFFu;
    }

    bool runUntilForm(uint32_t formId) {
        return runUntil([&] { return currentId() == formId; });
    }

    static bool traceHas(const std::string& text) {
        for (const standin::TraceLine& line : standin::traceLines())
            if (line.text.find(text) != std::string::npos) return true;
        return false;
    }

    loopback::LoginServer server_;
    std::string dir_;
    std::unique_ptr<TcpHost> host_;
    IFormManager* manager_ = nullptr;
};

}  // namespace e2e
