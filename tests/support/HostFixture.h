// The fixture of every test that drives the library as the host does: a fresh
// copy of the bundled client folder, a StandInHost over it, the trace mask at
// 31 and empty records. At TearDown it resets process state (what an unload
// would end) and fails the test on any registration still held by the host,
// the world's included (a game entered and never left).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ProcessState.h"
#include "host/lumetra/StandInRender.h"
#include "host/morvek/StandIn.h"
#include "host/qengui/StandInGui.h"
#include "host/qengui/StandInWindows.h"
#include "host/sim/StandInHost.h"
#include "host/sim/StandInWorld.h"
#include "morvek/Stream.h"

#ifndef CTRL_CLIENT_DIR
#error "CTRL_CLIENT_DIR names the bundled client folder"
#endif

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "ctrl-client-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        ASSERT_NE(::mkdtemp(buffer.data()), nullptr) << "cannot make a temporary client folder";
        dir_ = buffer.data();
        std::filesystem::copy(CTRL_CLIENT_DIR, dir_, std::filesystem::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << "cannot copy " << CTRL_CLIENT_DIR << ": " << ec.message();

        standin::failAllocationAfter(0);
        standin::setTraceLevel(1 | 2 | 4 | 8 | 16);
        standin::setTickMs(0);
        standin::setRandomSeed(1);
        standin::releaseAllKeys();
        standin::gui::clearWindows();
        standin::gui::resetGeometry();
        standin::render::reset();
        qen::getResourceLoader()->setSynchronous(false);
        host_ = std::make_unique<standin::StandInHost>(dir_);
        standin::clearRecords();
        host_->clearRecords();
        standin::setAllocRecording(false);
        standin::clearAllocRecord();
    }

    void TearDown() override {
        standin::failAllocationAfter(0);
        standin::setAllocRecording(false);
        standin::clearAllocRecord();
        if (host_) {
            resetProcessState();
            const std::vector<std::string> leftover = host_->leftoverRegistrations();
            std::string list;
            for (const std::string& l : leftover) list += "\n  " + l;
            EXPECT_TRUE(leftover.empty()) << "registrations left with the host:" << list;
            const std::vector<std::string> alive = standin::render::leftovers();
            std::string aliveList;
            for (const std::string& l : alive) aliveList += "\n  " + l;
            EXPECT_TRUE(alive.empty()) << "render objects left alive:" << aliveList;
            host_.reset();
        }
        standin::gui::clearWindows();
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }

    standin::StandInHost& host() { return *host_; }
    // The host's world: maps, entities, the hero (StandInWorld's builder).
    standin::StandInWorld& world() { return host_->world(); }

    // The allocator's record of allocations and frees, from now on (off again at TearDown).
    static void startAllocRecord() {
        standin::clearAllocRecord();
        standin::setAllocRecording(true);
    }
    const std::string& clientDir() const { return dir_; }

    // Every trace line so far as UTF-8, without its line end.
    std::vector<std::string> traceTexts() const {
        std::vector<std::string> out;
        for (const standin::TraceLine& line : standin::traceLines()) {
            std::string text = standin::gbkToUtf8(line.text);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            out.push_back(text);
        }
        return out;
    }

    // Whether a line of this level (0: any level) contains the UTF-8 text.
    bool hasTrace(uint32_t level, const std::string& utf8Substring) const {
        const std::string needle = standin::utf8ToGbk(utf8Substring);
        for (const standin::TraceLine& line : standin::traceLines()) {
            if ((level == 0 || line.level == level) && line.text.find(needle) != std::string::npos) return true;
        }
        return false;
    }

    // Files of the client folder by library path ("config.ini", "Scp\\X.csv" or "Scp/X.csv").
    void writeFile(const std::string& relPath, const std::string& bytes) {
        const std::filesystem::path path = standin::mapPath(relPath.c_str());
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        ASSERT_TRUE(out) << "cannot write " << path;
        out << bytes;
    }

    std::string readFile(const std::string& relPath) const {
        std::ifstream in(standin::mapPath(relPath.c_str()), std::ios::binary);
        if (!in) return {};
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

private:
    std::string dir_;
    std::unique_ptr<standin::StandInHost> host_;
};
