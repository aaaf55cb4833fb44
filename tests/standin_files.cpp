// The base-library stand-in's files: path mapping under the client root and
// configuration files written back in place.
#include <filesystem>

#include "morvek/Application.h"
#include "morvek/IniFile.h"
#include "support/HostFixture.h"

namespace {
class StandInFiles : public HostFixture {};

TEST_F(StandInFiles, LibraryPathsMapUnderTheClientRootAndDotDotIsRefused) {
    const std::string root = clientDir();
    struct Case {
        std::string libraryPath;
        std::string expected;
    };
    const std::string refused = standin::mapPath("..");
    const Case cases[] = {
        {"config.ini", root + "/config.ini"},
        {"Scp\\AssistData.csv", root + "/Scp/AssistData.csv"},
        {"\\Bin\\config.ini", root + "/Bin/config.ini"},
        {"Scp\\\\.\\MapChunnelClient.csv", root + "/Scp/MapChunnelClient.csv"},
        {"/etc/passwd", root + "/etc/passwd"},
        // A path built from getWorkDirectory() names the root already.
        {root + "\\UserData\\lastUser.dat", root + "/UserData/lastUser.dat"},
        {"..\\config.ini", refused},
        {"Scp\\..\\..\\etc\\passwd", refused},
        {"UserData/../../x", refused},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(standin::mapPath(c.libraryPath.c_str()), c.expected) << c.libraryPath;
    }
    EXPECT_EQ(refused.rfind(root, 0), std::string::npos) << "a refused path must not lie under the root";
    EXPECT_STREQ(qen::getWorkDirectory(), root.c_str());
    EXPECT_TRUE(qen::fileExists("config.ini"));
    EXPECT_TRUE(qen::fileExists("\\config.ini"));
    EXPECT_FALSE(qen::fileExists("missing.ini"));

    // Nothing can be written through a refused path, neither beside the root nor anywhere.
    qen::IniFile escape("..\\escape.ini");
    EXPECT_FALSE(escape.setInt("App", "x", 1));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(root).parent_path() / "escape.ini"));
}

TEST_F(StandInFiles, IniFileWritesBackInPlaceKeepingEveryOtherLine) {
    writeFile("config.ini",
              "; client settings\r\n"
              "[Network]\r\n"
              "ip = 10.0.0.1\r\n"
              "port=17000\r\n"
              "\r\n"
              "[App]\r\n"
              "LatestState=-1\r\n"
              "Big=4294967295\r\n"
              "Name=abc\r\n");
    qen::IniFile ini("config.ini");
    EXPECT_EQ(ini.getString("network", "IP", "none"), "10.0.0.1");  // names compare without case
    EXPECT_EQ(ini.getInt("Network", "port", 0), 17000);
    EXPECT_EQ(ini.getInt("App", "LatestState", 0), -1);
    EXPECT_EQ(ini.getInt("App", "Big", 0), -1);
    EXPECT_EQ(ini.getInt("App", "Name", 7), 7);  // not a number
    EXPECT_EQ(ini.getInt("App", "Missing", 42), 42);
    EXPECT_EQ(ini.getString("Nowhere", "ip", "dflt"), "dflt");

    EXPECT_TRUE(ini.setInt("App", "LatestState", 5));          // existing key
    EXPECT_TRUE(ini.setInt("Network", "EnableUDP", 1));        // new key in a section
    EXPECT_TRUE(ini.setString("Login", "version", "3"));       // new section
    EXPECT_FALSE(ini.setString("App", "Evil", "1\n[Other]"));  // no forged lines
    EXPECT_EQ(readFile("config.ini"),
              "; client settings\r\n"
              "[Network]\r\n"
              "ip = 10.0.0.1\r\n"
              "port=17000\r\n"
              "EnableUDP=1\r\n"
              "\r\n"
              "[App]\r\n"
              "LatestState=5\r\n"
              "Big=4294967295\r\n"
              "Name=abc\r\n"
              "\r\n"
              "[Login]\r\n"
              "version=3\r\n");

    // Another object on the same file reads what was written, at once.
    qen::IniFile again("\\config.ini");
    EXPECT_EQ(again.getInt("App", "LatestState", 0), 5);
    EXPECT_EQ(again.getInt("Login", "version", 0), 3);

    // A missing file (and folder) is created on the first set.
    qen::IniFile fresh("UserData\\sub\\new.ini");
    EXPECT_EQ(fresh.getInt("A", "b", -9), -9);
    EXPECT_TRUE(fresh.setInt("A", "b", 12));
    EXPECT_EQ(readFile("UserData/sub/new.ini"), "[A]\nb=12\n");
}
}  // namespace
