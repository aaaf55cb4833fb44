// The stand-in's configuration files refuse a set whose section or key the reads
// could not find again: such a set used to answer true, and a line break in the
// name wrote further lines (a forged key) into the file.
#include <gtest/gtest.h>

#include <string>

#include "morvek/IniFile.h"
#include "support/HostFixture.h"

namespace {
class IniFileNamesTest : public HostFixture {};

struct Name {
    const char* why;
    const char* section;
    const char* key;
};

TEST_F(IniFileNamesTest, ASetOfANameTheReadsCannotFindChangesNothing) {
    const std::string original = "[App]\nLatestState=2\n";
    const Name names[] = {
        {"line break in the key", "App", "Enter\nLatestState"},
        {"carriage return in the key", "App", "Enter\rx"},
        {"line break in the section", "Other]\n[App", "LatestState"},
        {"bracket in the section", "App]x", "LatestState"},
        {"equals sign in the key", "App", "LatestState=9"},
        {"blank around the key", "App", " LatestState"},
        {"blank around the section", " App", "LatestState"},
        {"comment key", "App", ";LatestState"},
        {"section-like key", "App", "[Net"},
    };
    for (const Name& n : names) {
        SCOPED_TRACE(n.why);
        writeFile("config.ini", original);
        qen::IniFile ini("config.ini");
        EXPECT_FALSE(ini.setString(n.section, n.key, "5"));
        EXPECT_FALSE(ini.setInt(n.section, n.key, 5));
        EXPECT_EQ(readFile("config.ini"), original);
        EXPECT_EQ(ini.getInt("App", "LatestState", 0), 2);
    }
}

TEST_F(IniFileNamesTest, PlainNamesStillRoundTrip) {
    writeFile("config.ini", "[App]\nLatestState=2\n");
    qen::IniFile ini("config.ini");
    ASSERT_TRUE(ini.setInt("App", "Enter", 1));
    ASSERT_TRUE(ini.setString("", "odd key;#[", "x"));
    EXPECT_EQ(ini.getInt("App", "Enter", 0), 1);
    EXPECT_EQ(ini.getString("", "odd key;#[", ""), "x");
    EXPECT_EQ(ini.getInt("App", "LatestState", 0), 2);
}
}  // namespace
