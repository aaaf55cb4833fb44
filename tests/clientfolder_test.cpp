// The headless host's rewrite of "config.ini": whatever spelling the file's
// Network section and keys have (the base library finds them regardless of
// case and spaces), the library reads the loopback server's address from the
// rewritten file, only the two values change or are added, and every other
// line stays where it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/app/ClientFolder.h"
#include "morvek/IniFile.h"
#include "support/HostFixture.h"

namespace {
constexpr const char* kLoopback = "127.0.0.1";
constexpr uint16_t kPort = 17654;

// One spelling of the file: what labels the case in a failure message, before is written to disk,
// and after is the whole text expected back, compared byte for byte with its line ends.
struct ConfigCase {
    const char* what;
    std::string before;
    std::string after;
};

class ClientFolderPointing : public HostFixture {};

TEST_F(ClientFolderPointing, TheLibraryReadsTheLoopbackAddressFromEveryVariantOfTheFile) {
    // Missing keys go in after the section's last non-blank line, ahead of the blank line that
    // parts it from the next section. A section that has to be added goes at the end behind one
    // blank line, but an empty file gets no such blank line.
    const std::vector<ConfigCase> cases = {
        {"lower-case section", "[network]\nip=10.0.0.9\nport=1\n", "[network]\nip=127.0.0.1\nport=17654\n"},
        {"spaces around the keys", "[Network]\nip = 10.0.0.9\nport = 1\nEnableUDP = 1\n",
         "[Network]\nip=127.0.0.1\nport=17654\nEnableUDP = 1\n"},
        {"keys of another case, CRLF line ends", "[NETWORK]\r\nIP=10.0.0.9\r\nPort=1\r\n",
         "[NETWORK]\r\nip=127.0.0.1\r\nport=17654\r\n"},
        {"spaces around the section", "  [ Network ]  \nip=10.0.0.9\nport=1\n",
         "  [ Network ]  \nip=127.0.0.1\nport=17654\n"},
        {"port missing, a blank line before the next section",
         "; servers\n[Network]\nip=10.0.0.9\n\n[Login]\nversion=1\n",
         "; servers\n[Network]\nip=127.0.0.1\nport=17654\n\n[Login]\nversion=1\n"},
        {"both keys missing, no final line end", "[Network]\nEnableUDP=1\n\n[Login]\nversion=1",
         "[Network]\nEnableUDP=1\nip=127.0.0.1\nport=17654\n\n[Login]\nversion=1"},
        {"keys in another section only", "[Login]\nip=10.0.0.9\n",
         "[Login]\nip=10.0.0.9\n\n[Network]\nip=127.0.0.1\nport=17654\n"},
        {"no Network section", "[Login]\nversion=1\nPartnerID=0\n",
         "[Login]\nversion=1\nPartnerID=0\n\n[Network]\nip=127.0.0.1\nport=17654\n"},
        {"an empty file", "", "[Network]\nip=127.0.0.1\nport=17654\n"},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("config.ini", c.before);
        headless::ClientFolder folder;
        std::string error;
        ASSERT_TRUE(folder.open(clientDir(), true, error)) << error;
        ASSERT_TRUE(folder.pointAt(kLoopback, kPort, error)) << error;

        // The first two checks go through the library's own lookup, so they show the values are
        // found. The text comparison then shows that no other line moved or changed.
        const qen::IniFile ini("config.ini");
        EXPECT_EQ(ini.getString("Network", "ip", ""), kLoopback);
        EXPECT_EQ(ini.getInt("Network", "port", 0), kPort);
        EXPECT_EQ(readFile("config.ini"), c.after);
    }
}

// Written as it stands, this address would split the ip line in two and open a Login section, so
// that port=1 below it would become a Login key. pointAt therefore has to refuse the value before
// it touches the file, which is why the unchanged text is checked as well as the error.
TEST_F(ClientFolderPointing, AnAddressThatWouldForgeALineLeavesTheFileAlone) {
    const std::string before = "[Network]\nip=10.0.0.9\nport=1\n";
    writeFile("config.ini", before);
    headless::ClientFolder folder;
    std::string error;
    ASSERT_TRUE(folder.open(clientDir(), true, error)) << error;
    EXPECT_FALSE(folder.pointAt("127.0.0.1\n[Login]", kPort, error));
    EXPECT_NE(error.find("no configuration value"), std::string::npos) << error;
    EXPECT_EQ(readFile("config.ini"), before);
}
}  // namespace
