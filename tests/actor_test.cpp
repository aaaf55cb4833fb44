// The actor list: bounds of the parse, the records and their getters, the last
// user (match and file), the display views and their dressing.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Actor.h"
#include "FormManager.h"
#include "IFormManager.h"
#include "client/IClientGlobal.h"
#include "host/sim/StandInViews.h"
#include "morvek/IniFile.h"
#include "support/HostFixture.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Texts = std::vector<std::string>;

// The fields follow the order of the 105-byte record: 32 bytes of name, four single bytes, 4 bytes
// of face and 65 bytes of appearance. All but the name default to zero, so a test sets just the
// fields it checks.
struct Rec {
    std::string name;  // bytes of the name field (up to 32; 32 means no terminator)
    uint8_t level = 0, sex = 0, nation = 0, profession = 0;
    uint32_t face = 0;
    std::array<uint8_t, 65> appearance{};
};

// Writes each field at its fixed offset instead of copying the struct, so padding and the
// machine's byte order play no part. The name starts at 0, level to profession take 32 to 35, the
// face 36 to 39 and the appearance 40 to 104.
Bytes recordBytes(const Rec& r) {
    Bytes out(105, 0);
    // The cap keeps a long name out of the level byte at 32. A shorter name is followed by the
    // zeros of the fresh buffer, which end it; a name of 32 bytes has no such end.
    std::memcpy(out.data(), r.name.data(), std::min<size_t>(r.name.size(), 32));
    out[32] = r.level;
    out[33] = r.sex;
    out[34] = r.nation;
    out[35] = r.profession;
    // The low byte goes first: 0x12345678 becomes 78 56 34 12 at offsets 36 to 39.
    for (int k = 0; k < 4; ++k) out[36 + k] = static_cast<uint8_t>(r.face >> (8 * k));
    std::copy(r.appearance.begin(), r.appearance.end(), out.begin() + 40);
    return out;
}

// The count is passed apart from the records, so a body can announce more or fewer than it
// carries. It is written low byte first, and n records give a body of 2 + 105 * n bytes.
Bytes listBody(uint16_t announced, const std::vector<Rec>& records) {
    Bytes out = {static_cast<uint8_t>(announced), static_cast<uint8_t>(announced >> 8)};
    for (const Rec& r : records) {
        const Bytes b = recordBytes(r);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

Rec named(const std::string& name, uint8_t profession = 0, uint8_t sex = 0) {
    Rec r;
    r.name = name;
    r.profession = profession;
    r.sex = sex;
    return r;
}

// Appearance entry k: style, flags, item id.
void setEntry(Rec& r, int k, uint8_t style, uint8_t flags, uint16_t item) {
    // Entry k takes bytes 1 + 4k to 4 + 4k, so entry 2 lies at 9 to 12 and byte 0 belongs to no
    // entry. k must not pass 15, whose last byte is index 64, the end of the array.
    r.appearance[1 + 4 * k] = style;
    r.appearance[2 + 4 * k] = flags;
    r.appearance[3 + 4 * k] = static_cast<uint8_t>(item);
    r.appearance[4 + 4 * k] = static_cast<uint8_t>(item >> 8);
}

// Every test starts with an empty record of views, so counts and indexes such as view(0) refer to
// the views made by that test alone. An Actor must be gone before the teardown, which a local
// variable in the test body ensures.
class ActorTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        standin::views().clear();
    }
    void TearDown() override {
        // The leftovers have to be read before the clear below wipes the record they come from.
        const Texts left = standin::views().leftovers();
        EXPECT_TRUE(left.empty()) << "views left: " << (left.empty() ? "" : left[0]);
        standin::views().clear();
        HostFixture::TearDown();
    }

    static std::string gbk(const std::string& utf8) { return standin::utf8ToGbk(utf8); }

    void writeLastUser(const std::string& bytes) { writeFile("UserData\\lastUser.dat", bytes); }
    // Builds the content of the last user file: one length byte, then the name without a
    // terminator. "beta" becomes the five bytes 04 62 65 74 61.
    static std::string lengthPrefixed(const std::string& name) {
        return std::string(1, static_cast<char>(name.size())) + name;
    }
};

// ---------------------------------------------------------------- bounds

TEST_F(ActorTest, ParseStoresOnlyWholeRecordsUpToThree) {
    // The expected count is the smallest of three numbers: the announced count, the whole records
    // that fit in the body, and 3. For "two announced, one byte short" the body has 2 + 210 - 1 =
    // 211 bytes; the 209 behind the count hold one whole record, so 1 is stored.
    struct Case {
        const char* what;
        uint16_t announced;
        uint32_t recordsInBody;
        int32_t trim;  // bytes cut off the end of the body
        uint16_t expected;
    };
    const Case cases[] = {
        {"none", 0, 0, 0, 0},
        {"three", 3, 3, 0, 3},
        {"four announced and sent", 4, 4, 0, 3},
        {"four announced, three sent", 4, 3, 0, 3},
        {"two announced, one byte short", 2, 2, 1, 1},
        {"all ones announced", 0xFFFF, 2, 0, 2},
        {"count shorter than its two bytes", 1, 0, 1, 0},
        {"announced zero with records", 0, 2, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<Rec> recs;
        for (uint32_t i = 0; i < c.recordsInBody; ++i) {
            Rec r = named("Hero" + std::to_string(i), 1, 0);
            // Levels 10, 11, 12 and so on tell the records apart, so a record stored in the wrong
            // slot shows up in the getter check below.
            r.level = static_cast<uint8_t>(10 + i);
            recs.push_back(r);
        }
        Bytes body = listBody(c.announced, recs);
        // With no records and a trim of 1, a single byte is left. The count itself is then
        // incomplete, and the list must be empty although 1 was announced.
        body.resize(body.size() - c.trim);
        Actor actor(body.data(), static_cast<uint32_t>(body.size()), 0);
        EXPECT_EQ(actor.getActorNum(), c.expected) << c.what;
        EXPECT_EQ(actor.getSelected(), 0u) << c.what;
        const auto* table = static_cast<const uint8_t*>(actor.getActorTable());
        // The first two bytes of the table carry the count that was stored, not the one announced:
        // 0xFFFF announced with two records sent reads back as 2.
        EXPECT_EQ(table[0] | (table[1] << 8), c.expected) << c.what;
        // Stored records are the body's bytes; the rest of the table is zero.
        for (uint32_t i = 0; i < 3; ++i) {
            // The table has the layout of the body with room for three records: 2 + 3 * 105 = 317
            // bytes.
            const uint8_t* rec = table + 2 + 105 * i;
            if (i < c.expected) {
                EXPECT_EQ(std::memcmp(rec, body.data() + 2 + 105 * i, 105), 0) << c.what << " record " << i;
                EXPECT_EQ(actor.getLevel(i), 10 + i) << c.what;
            } else {
                EXPECT_EQ(Bytes(rec, rec + 105), Bytes(105, 0)) << c.what << " record " << i;
                EXPECT_EQ(actor.getActorName(i), "") << c.what;
            }
        }
        // Three stored records still give two views, because only the first two records get one.
        // The count is taken while the actor lives, since its end releases them.
        EXPECT_EQ(standin::views().liveViews(), std::min<size_t>(c.expected, 2)) << c.what;
    }
}

// The length of 200 and the start index of 2 both have to be ignored when there is no body, or the
// parse would read through a null pointer.
TEST_F(ActorTest, NullBodyIsAnEmptyList) {
    Actor actor(nullptr, 200, 2);
    EXPECT_EQ(actor.getActorNum(), 0u);
    EXPECT_EQ(actor.getSelected(), 0u);
    EXPECT_EQ(standin::views().viewCount(), 0u);
}

// ---------------------------------------------------------------- records

TEST_F(ActorTest, GettersReadTheRecordFields) {
    Rec a = named("Alpha", 3, 1);
    a.level = 42;
    a.nation = 2;
    a.face = 0x12345678;
    Rec b = named(gbk("张三"), 0, 0);
    // All bits set checks that the face comes back as an unsigned 32-bit value, with no sign
    // extension and no special case for the highest number.
    b.face = 0xFFFFFFFF;
    const Bytes body = listBody(2, {a, b});
    Actor actor(body.data(), static_cast<uint32_t>(body.size()), 0);
    EXPECT_EQ(actor.getActorName(0), "Alpha");
    EXPECT_EQ(actor.getLevel(0), 42);
    EXPECT_EQ(actor.getSex(0), 1);
    EXPECT_EQ(actor.getNation(0), 2);
    EXPECT_EQ(actor.getProfession(0), 3);
    EXPECT_EQ(actor.getFaceID(0), 0x12345678u);
    EXPECT_EQ(actor.getFaceID(1), 0xFFFFFFFFu);
    EXPECT_EQ(actor.getActorName(1), gbk("张三"));
    // Out of the table: an empty record.
    EXPECT_EQ(actor.getActorName(7), "");
    // Index 3 is the first one behind the three slots of the table, so it checks the edge, while 7
    // and 5 lie well outside.
    EXPECT_EQ(actor.getLevel(3), 0);
    EXPECT_EQ(actor.getFaceID(3), 0u);
    EXPECT_EQ(actor.getView(5), nullptr);
}

TEST_F(ActorTest, NameIsShared) {
    const Bytes body = listBody(2, {named("Alpha"), named("beta")});
    Actor actor(body.data(), static_cast<uint32_t>(body.size()), 0);
    // The reference is kept on purpose to watch the shared text change. A caller that needs two
    // names at once has to copy the first before it asks for the second.
    const std::string& first = actor.getActorName(0);
    EXPECT_EQ(first, "Alpha");
    actor.getActorName(1);
    EXPECT_EQ(first, "beta");  // one text, overwritten at each call
}

TEST_F(ActorTest, NameWithoutTerminatorKeepsTheRecordAndCutsTheName) {
    Rec full = named(std::string(32, 'X'));
    full.level = 7;
    // 31 letters and the first byte of a double-byte character.
    Rec half = named(std::string(31, 'Y') + "\xD5");
    // Bytes after the terminator are kept as received (the record is a key).
    Rec tail = named(std::string("Zed\0junk", 8));
    const Bytes body = listBody(3, {full, half, tail});
    Actor actor(body.data(), static_cast<uint32_t>(body.size()), 0);
    EXPECT_EQ(actor.getActorName(0), std::string(32, 'X'));
    // The level sits directly behind the 32 name bytes, so this also checks that a name without an
    // end does not disturb the field after it.
    EXPECT_EQ(actor.getLevel(0), 7);
    // The lone 0xD5 at the last position is half a character, so the getter drops it and returns
    // 31 letters.
    EXPECT_EQ(actor.getActorName(1), std::string(31, 'Y'));
    EXPECT_EQ(actor.getActorName(2), "Zed");
    // The comparison covers the count and all three records, 317 bytes. The cut therefore happens
    // only in the text that the getter returns; the stored bytes, including "junk" behind the
    // zero, stay as they came.
    EXPECT_EQ(std::memcmp(actor.getActorTable(), body.data(), body.size()), 0);
}

TEST_F(ActorTest, SelectAndReset) {
    const Bytes three = listBody(3, {named("A"), named("B"), named("C")});
    Actor actor(three.data(), static_cast<uint32_t>(three.size()), 0);
    actor.select(2);
    EXPECT_EQ(actor.getSelected(), 2u);
    EXPECT_TRUE(actor.isSelected(2));
    EXPECT_EQ(actor.getCurrentName(), "C");
    actor.select(3);  // beyond the list: ignored
    EXPECT_EQ(actor.getSelected(), 2u);
    // A reset that still covers the index keeps it.
    actor.reset(three.data(), static_cast<uint32_t>(three.size()));
    EXPECT_EQ(actor.getSelected(), 2u);
    // A shorter list moves it to 0.
    const Bytes two = listBody(2, {named("A"), named("B")});
    actor.reset(two.data(), static_cast<uint32_t>(two.size()));
    EXPECT_EQ(actor.getSelected(), 0u);
    // An initial index beyond the list is 0.
    Actor other(two.data(), static_cast<uint32_t>(two.size()), 5);
    EXPECT_EQ(other.getSelected(), 0u);
}

// ---------------------------------------------------------------- last user

TEST_F(ActorTest, LastUserMatchesIgnoringAsciiCaseOnly) {
    struct Case {
        const char* what;
        // In the case "different length", "Alph" stands last. Since a later match wins, a
        // comparison that stopped at the shorter name would pick index 1 instead of 0.
        std::vector<std::string> names;
        std::string lastUser;
        uint32_t expected;
    };
    // In the double-byte case the two candidates differ in one byte, 0x61 against 0x41. Folding
    // byte by byte would make both match, and the later one would win with index 2; the expected 1
    // shows that only the plain letters "bc" were folded.
    const Case cases[] = {
        {"mixed case", {"Alpha", "beta"}, "BETA", 1},
        {"later match wins", {"Same", "same", "x"}, "SAME", 1},
        {"no match keeps the index", {"Alpha", "beta"}, "gamma", 0},
        // 0x81 0x61 and 0x81 0x41 are two characters that differ only in the
        // case bit of their second byte: never folded.
        {"double-byte name",
         {"Alpha",
          "\x81\x61"
          "bc",
          "\x81\x41"
          "BC"},
         "\x81\x61"
         "BC",
         1},
        {"double-byte name from text", {gbk("李四"), "Ab" + gbk("张三")}, "aB" + gbk("张三"), 1},
        {"different length", {"Alpha", "Alph"}, "ALPHA", 0},
    };
    for (const Case& c : cases) {
        // The file has to be in place before the actor is made, because the constructor reads it
        // and selects the match.
        writeLastUser(lengthPrefixed(c.lastUser));
        std::vector<Rec> recs;
        for (const std::string& n : c.names) recs.push_back(named(n));
        const Bytes body = listBody(static_cast<uint16_t>(recs.size()), recs);
        Actor actor(body.data(), static_cast<uint32_t>(body.size()), 0);
        // The name comes back with the case it has in the file, not with that of the matching
        // record.
        EXPECT_EQ(actor.getLastUser(), c.lastUser) << c.what;
        EXPECT_EQ(actor.getSelected(), c.expected) << c.what;
    }
}

TEST_F(ActorTest, NameComparison) {
    EXPECT_TRUE(Actor::sameName("AbC", "aBc"));
    // 0x81 opens a two-byte character, so 0x41 and 0x61 behind it are parts of characters, not the
    // letters A and a. In the next check the x behind such a pair is folded again.
    EXPECT_FALSE(Actor::sameName("\x81\x41", "\x81\x61"));
    EXPECT_TRUE(Actor::sameName("\x81\x41x", "\x81\x41X"));
    // A lone first byte at the end compares as it is.
    EXPECT_TRUE(Actor::sameName("a\x81", "A\x81"));
    // 0x5B and 0x7B differ by 0x20, just as a capital and its small letter do, so folding by that
    // bit alone would wrongly make them equal.
    EXPECT_FALSE(Actor::sameName("[", "{"));  // not letters: no folding
    EXPECT_FALSE(Actor::sameName("ab", "abc"));
}

TEST_F(ActorTest, SavedLastUserIsFoundAgain) {
    const Bytes body = listBody(2, {named("Alpha"), named("beta")});
    {
        Actor actor(body.data(), static_cast<uint32_t>(body.size()), 0);
        actor.saveLastUser();
    }
    // The literal is split because the A of Alpha is a hex digit and would otherwise be read as
    // part of the escape. The length 6 counts the length byte and five letters.
    EXPECT_EQ(readFile("UserData\\lastUser.dat"), std::string("\x05"
                                                              "Alpha",
                                                              6));
    {
        Actor actor(body.data(), static_cast<uint32_t>(body.size()), 0);
        actor.select(1);
        actor.saveLastUser();
    }
    // The second name is shorter than the first. Exactly five bytes must be left, with no tail of
    // "Alpha" behind them, or the next read would reject the file.
    EXPECT_EQ(readFile("UserData\\lastUser.dat"), std::string("\x04"
                                                              "beta",
                                                              5));
    Actor again(body.data(), static_cast<uint32_t>(body.size()), 0);
    EXPECT_EQ(again.getLastUser(), "beta");
    // The constructor was given index 0, so 1 can only come from the name in the file.
    EXPECT_EQ(again.getSelected(), 1u);
}

TEST_F(ActorTest, BadLastUserFilesAreRejected) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // A file is valid only if its size is exactly one more than its first byte. Each case breaks
    // that rule or has a name of length zero.
    const Case cases[] = {
        {"empty", ""},
        {"length zero", std::string(1, '\0')},
        {"shorter than announced", std::string("\x05"
                                               "Alp",
                                               4)},
        {"longer than announced", std::string("\x03"
                                              "Alpha",
                                              6)},
        {"far too long", std::string(1, '\x05') + std::string(400, 'a')},
    };
    // "Alp" stands second on purpose: it is what a lenient reader would get from both the too
    // short and the too long file, and it would then select index 1.
    const Bytes body = listBody(2, {named("x"), named("Alp")});
    for (const Case& c : cases) {
        writeLastUser(c.bytes);
        Actor actor(body.data(), static_cast<uint32_t>(body.size()), 0);
        EXPECT_EQ(actor.getLastUser(), "") << c.what;
        EXPECT_EQ(actor.getSelected(), 0u) << c.what;
        // The old text must be gone after a failed parse, so that a caller who ignores the result
        // does not go on with a stale name.
        std::string name = "old";
        EXPECT_FALSE(Actor::parseLastUser(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                          static_cast<uint32_t>(c.bytes.size()), name))
            << c.what;
        EXPECT_EQ(name, "") << c.what;
    }
    std::string name;
    EXPECT_TRUE(Actor::parseLastUser(reinterpret_cast<const uint8_t*>("\x03"
                                                                      "Alp"),
                                     4, name));
    EXPECT_EQ(name, "Alp");
}

TEST_F(ActorTest, MissingFileAndFolder) {
    std::error_code ec;
    // The error code overload is used so that a failed removal does not throw out of the test.
    std::filesystem::remove_all(standin::mapPath("UserData"), ec);
    const Bytes body = listBody(1, {named("Alpha")});
    Actor actor(body.data(), static_cast<uint32_t>(body.size()), 0);
    EXPECT_EQ(actor.getLastUser(), "");
    actor.saveLastUser();  // the folder is gone: nothing written, nothing reported
    EXPECT_FALSE(std::filesystem::exists(standin::mapPath("UserData\\lastUser.dat")));
}

// ---------------------------------------------------------------- views

TEST_F(ActorTest, ViewsForTheFirstTwoRecordsOnly) {
    const Bytes body = listBody(3, {named("A", 3, 1), named("B", 0, 0), named("C", 2, 1)});
    // Checked first, because the later check for "restored" means something only if the loader was
    // not synchronous to begin with.
    ASSERT_FALSE(standin::resourceLoaderSynchronous());
    Actor actor(body.data(), static_cast<uint32_t>(body.size()), 0);
    ASSERT_EQ(standin::views().viewCount(), 2u);
    EXPECT_EQ(actor.getView(0), standin::views().view(0));
    EXPECT_EQ(actor.getView(1), standin::views().view(1));
    EXPECT_EQ(actor.getView(2), nullptr);
    // The loader is synchronous while the views are made, and restored after.
    EXPECT_FALSE(standin::resourceLoaderSynchronous());
    struct Expected {
        uint32_t model;
        // The model number is profession * 2 + sex + 1: profession 3 with sex 1 gives 8,
        // profession 0 with sex 0 gives 1.
        uint8_t profession;
    } expected[] = {{3 * 2 + 1 + 1, 3}, {0 * 2 + 0 + 1, 0}};
    for (int i = 0; i < 2; ++i) {
        const standin::RecordingView* v = standin::views().view(i);
        EXPECT_EQ(v->type(), 5u);
        EXPECT_TRUE(v->madeSynchronously());
        // The description is the byte 4 followed by the model number as four bytes, low byte
        // first.
        EXPECT_EQ(v->description(), (Bytes{4, static_cast<uint8_t>(expected[i].model), 0, 0, 0}));
        // The appearance bytes are all zero here, so no dressing commands follow and this is the
        // complete list of calls, in order.
        EXPECT_EQ(v->callTexts(), (Texts{"flag 0x0", "flag 0x80001", "state 0", "cmd 14 0 0",
                                         "cmd 54 " + std::to_string(expected[i].profession) + " 0"}));
    }
}

TEST_F(ActorTest, ViewsAreReleasedOnTheNextParseAndAtTheEnd) {
    const Bytes two = listBody(2, {named("A"), named("B")});
    {
        Actor actor(two.data(), static_cast<uint32_t>(two.size()), 0);
        // The pointer is still used after the reset, because the record keeps released views:
        // viewCount counts all that were made, liveViews only those not yet released.
        standin::RecordingView* first = standin::views().view(0);
        actor.reset(two.data(), static_cast<uint32_t>(two.size()));
        ASSERT_EQ(standin::views().viewCount(), 4u);
        EXPECT_EQ(standin::views().liveViews(), 2u);
        const Texts calls = first->callTexts();
        ASSERT_GE(calls.size(), 2u);
        // The order matters: a view is detached while it still exists and released after that.
        EXPECT_EQ(Texts(calls.end() - 2, calls.end()), (Texts{"detach", "release"}));
        EXPECT_EQ(first->releaseCount(), 1u);
        const Bytes none = listBody(0, {});
        actor.reset(none.data(), static_cast<uint32_t>(none.size()));
        EXPECT_EQ(standin::views().liveViews(), 0u);
        EXPECT_EQ(actor.getView(0), nullptr);
        actor.reset(two.data(), static_cast<uint32_t>(two.size()));
        EXPECT_EQ(standin::views().liveViews(), 2u);
    }
    EXPECT_EQ(standin::views().liveViews(), 0u);
    // Six views were made in all, two by the constructor, two by the first reset and two by the
    // last. Each must be released exactly once, neither leaked nor released twice.
    for (size_t i = 0; i < standin::views().viewCount(); ++i) EXPECT_EQ(standin::views().view(i)->releaseCount(), 1u);
}

TEST_F(ActorTest, AViewThatCannotBeMadeStaysNull) {
    standin::views().failCreates(1);
    const Bytes two = listBody(2, {named("A"), named("B")});
    Actor actor(two.data(), static_cast<uint32_t>(two.size()), 0);
    EXPECT_EQ(actor.getView(0), nullptr);
    // The second view keeps index 1; a failed first view leaves a gap and does not shift the
    // others.
    ASSERT_NE(actor.getView(1), nullptr);
    EXPECT_EQ(standin::views().viewCount(), 1u);
}

TEST_F(ActorTest, WithoutTheHostNoViewsAndNoCrash) {
    standin::setClientGlobal(nullptr);
    const Bytes two = listBody(2, {named("A"), named("B")});
    Actor actor(two.data(), static_cast<uint32_t>(two.size()), 0);
    EXPECT_EQ(actor.getView(0), nullptr);
    // The host is put back while the actor is still alive, so the actor's end and the teardown of
    // the fixture both run with a host.
    standin::setClientGlobal(&host());
}

// ---------------------------------------------------------------- dressing

class DressingTest : public ActorTest {
protected:
    void SetUp() override {
        ActorTest::SetUp();
        // A group is a part number and two pairs of resources, the first pair for sex 0 and the
        // second for sex 1. A resource of 0 is skipped without ending the pair: {0, 23} still
        // sends 23.
        SEquipRule coloured{};
        // The scale is in percent, 150 being sent as 1.50, and colours are divided by 255, so 128
        // becomes 0.502.
        coloured.scale = 150;
        coloured.alpha = 255;
        coloured.red = 255;
        coloured.green = 128;
        coloured.blue = 0;
        coloured.groups[0] = {3, {{11, 0}, {21, 22}}};
        coloured.groups[1] = {16, {{5, 5}, {5, 5}}};  // no such part
        coloured.groups[2] = {-1, {{5, 5}, {5, 5}}};
        coloured.groups[3] = {4, {{12, 13}, {0, 23}}};
        standin::views().setEquipRule(101, coloured);
        SEquipRule plain{};
        plain.scale = 100;
        plain.groups[0] = {1, {{31, 0}, {31, 0}}};
        standin::views().setEquipRule(102, plain);
        // Alpha is set although the scale is 0, which shows that a scale of 0 suppresses the
        // colour command as well as the part commands.
        SEquipRule unscaled{};
        unscaled.alpha = 9;
        unscaled.groups[0] = {1, {{41, 42}, {41, 42}}};
        standin::views().setEquipRule(103, unscaled);

        SAppearanceRule v101{};
        // Variant A has its part number in word 1 and its resources from word 2 on, so variant 2
        // reads word 4. B has its part in word 11 and its resources from word 12 on; C has one
        // pair, words 22 and 23.
        v101.words[1] = 7;
        v101.words[2 + 2] = 70;
        v101.words[11] = 8;
        v101.words[12 + 1] = 80;
        v101.words[22] = 9;
        v101.words[23] = 90;
        standin::views().setAppearanceRule(101, 1, v101);
        SAppearanceRule v102 = v101;
        v102.words[2 + 2] = 0;  // variant A has no resource: B and C apply
        standin::views().setAppearanceRule(102, 1, v102);
    }

    static Texts dressingOf(const standin::RecordingView* view) {
        Texts cmds = view->commandTexts();
        // Drop the two commands every view gets first (14 and 54).
        return Texts(cmds.begin() + 2, cmds.end());
    }

    static const Texts kItem101;
    static const Texts kItem102;
};

const Texts DressingTest::kItem101 = {
    "cmd 0 3 21", "cmd 1 3 x1.50", "cmd 2 3 rgba 1.000 0.502 0.000 1.000",
    "cmd 0 3 22", "cmd 1 3 x1.50", "cmd 2 3 rgba 1.000 0.502 0.000 1.000",
    "cmd 0 4 23", "cmd 1 4 x1.50", "cmd 2 4 rgba 1.000 0.502 0.000 1.000",
    "cmd 3 7 70",  // variant A applies: B and C are not looked at
};
// Rule 102 has alpha 0, so no colour command appears, and the zero behind 31 adds no second
// resource.
const Texts DressingTest::kItem102 = {"cmd 0 1 31", "cmd 1 1 x1.00", "cmd 3 8 80", "cmd 3 9 90"};

TEST_F(DressingTest, RulesAndVariantsInEntryOrder) {
    Rec r = named("A", 1, 1);
    setEntry(r, 0, 0x12, 0x01, 101);
    setEntry(r, 1, 0x10, 0x01, 0);    // empty entry: skipped
    setEntry(r, 2, 0x12, 0x01, 102);  // A = 2 without a resource, then B = 1 and C
    setEntry(r, 3, 0x00, 0x00, 103);  // scale 0: no part commands, no variant record
    // These two bytes form one number, low byte first: 0x55 + 0x01 * 256 = 341. They lie where
    // setEntry would write entry 12, so a test that uses them must not set that entry.
    r.appearance[49] = 0x55;
    r.appearance[50] = 0x01;
    const Bytes body = listBody(1, {r});
    Actor actor(body.data(), static_cast<uint32_t>(body.size()), 0);
    Texts expected = kItem101;
    expected.insert(expected.end(), kItem102.begin(), kItem102.end());
    expected.push_back("cmd 3 2 341");  // the extra part resource
    EXPECT_EQ(dressingOf(standin::views().view(0)), expected);
    // The empty entry causes no lookup at all, while item 103 is looked up in both tables although
    // it sends nothing.
    EXPECT_EQ(standin::views().lookups(), (Texts{"equip 101", "appearance 101 sex 1", "equip 102",
                                                 "appearance 102 sex 1", "equip 103", "appearance 103 sex 1"}));
}

TEST_F(DressingTest, SexZeroUsesTheFirstPairAndAlphaZeroSendsNoColour) {
    Rec r = named("A", 1, 0);
    setEntry(r, 0, 0x00, 0x00, 101);
    setEntry(r, 1, 0x00, 0x00, 102);
    const Bytes body = listBody(1, {r});
    Actor actor(body.data(), static_cast<uint32_t>(body.size()), 0);
    // The appearance rules were registered for sex 1 only, so no variant command follows here.
    // Part 4 now gets both of its resources, 12 and 13.
    EXPECT_EQ(dressingOf(standin::views().view(0)),
              (Texts{"cmd 0 3 11", "cmd 1 3 x1.50", "cmd 2 3 rgba 1.000 0.502 0.000 1.000", "cmd 0 4 12",
                     "cmd 1 4 x1.50", "cmd 2 4 rgba 1.000 0.502 0.000 1.000", "cmd 0 4 13", "cmd 1 4 x1.50",
                     "cmd 2 4 rgba 1.000 0.502 0.000 1.000", "cmd 0 1 31", "cmd 1 1 x1.00"}));
}

TEST_F(DressingTest, AnEntryWithoutRuleStartsTheSecondPass) {
    Rec r = named("A", 1, 1);
    setEntry(r, 0, 0x12, 0x01, 101);
    // The missing rule ends the first pass, and the second starts again at entry 0 but steps over
    // this entry. Item 101 is therefore sent twice and item 102 once.
    setEntry(r, 1, 0x00, 0x00, 999);  // no rule
    setEntry(r, 2, 0x12, 0x01, 102);
    const Bytes body = listBody(1, {r});
    Actor actor(body.data(), static_cast<uint32_t>(body.size()), 0);
    Texts expected = kItem101;                                          // pass 1 until the entry without rule
    expected.insert(expected.end(), kItem101.begin(), kItem101.end());  // pass 2 from the start
    expected.insert(expected.end(), kItem102.begin(), kItem102.end());
    EXPECT_EQ(dressingOf(standin::views().view(0)), expected);
}
// ---------------------------------------------------------------- form manager

TEST_F(ActorTest, ListWithoutWholeRecordsDoesNotCountAsActors) {
    // The progress marker reaches 4 only for a list that really carries actors.
    IFormManager* manager = CreateFormManager();
    ASSERT_NE(manager, nullptr);
    gFormManager->switchToSelectActorForm();
    const int32_t before = qen::IniFile("config.ini").getInt("App", "LatestState", 0);
    ASSERT_LT(before, 4);
    // Two actors are announced but no record follows, so the list object exists and is empty. A
    // check for a list pointer alone would wrongly move the marker on.
    Bytes announcedOnly = listBody(2, {});
    gFormManager->setActorList(announcedOnly.data(), static_cast<uint32_t>(announcedOnly.size()));
    ASSERT_NE(gFormManager->getActorList(), nullptr);
    EXPECT_EQ(gFormManager->getActorList()->getActorNum(), 0u);
    EXPECT_EQ(qen::IniFile("config.ini").getInt("App", "LatestState", 0), before);
    const Bytes two = listBody(2, {named("A"), named("B")});
    gFormManager->setActorList(two.data(), static_cast<uint32_t>(two.size()));
    EXPECT_EQ(qen::IniFile("config.ini").getInt("App", "LatestState", 0), 4);
    EXPECT_EQ(standin::views().liveViews(), 2u);
    // The release must come before the teardown, which reports any view still alive.
    manager->release();
    // The release deleted the list and, with it, its views.
    EXPECT_EQ(standin::views().liveViews(), 0u);
}
}  // namespace
