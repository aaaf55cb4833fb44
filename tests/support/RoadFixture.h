// The headless road against the loopback login server over real TCP on
// loopback: what the end-to-end road tests set up alike.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "IFormManager.h"
#include "LoginServer.h"
#include "host/app/Road.h"
#include "support/HostFixture.h"

namespace e2e {

class RoadFixture : public HostFixture {
protected:
    // Real TCP, a password of this run (no built-in secret), "config.ini"
    // naming the server, the screens, and a road that logs in as "demo" and
    // keeps its lines. The account itself is each test's to add.
    void startRoad() {
        host().useRealNetwork();
        ASSERT_TRUE(server_.running()) << server_.lastError();
        password_ = freshPassword();
        writeFile("config.ini", "[Network]\nip=127.0.0.1\nport=" + std::to_string(server_.port()) +
                                    "\nEnableUDP=1\nis_nated=0\n\n[Login]\nversion=1\nPartnerID=0\n");
        road::prepareScreens(host());
        road_ = std::make_unique<road::Road>(host(), [this](const std::string& line) { lines_.push_back(line); });
        road_->setAccount("demo", password_);
    }

    loopback::LoginServer server_;
    std::string password_;
    std::unique_ptr<road::Road> road_;
    std::vector<std::string> lines_;
    IFormManager* manager_ = nullptr;

private:
    static std::string freshPassword() {
        std::random_device source;
        std::uniform_int_distribution<int> pick('a', 'z');
        std::string out = "Pw-";
        for (int i = 0; i < 16; ++i) out.push_back(static_cast<char>(pick(source)));
        return out;
    }
};

}  // namespace e2e
