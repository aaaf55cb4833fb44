// Turns an actor-list body into a bounded table, preselects the last user's record and builds
// dressed views for the leading records. The constructor reads the last-user file first, because
// parse compares that name with each record; parse then fills the table and replaces the views,
// and the current name is taken from the table at the end. A later reset parses again with the
// name read at construction. saveLastUser writes the form that parseLastUser accepts.
#define CTRL_SOURCE "..\\Src\\Actor"
#include "Actor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "FailurePolicy.h"
#include "HostServices.h"
#include "Log.h"
#include "StringHelper.h"
#include "client/IClientGlobal.h"
#include "client/IEntityClient.h"
#include "client/IVisualManager.h"
#include "lumetra/Color.h"
#include "morvek/Application.h"
#include "morvek/ClientGlobal.h"
#include "morvek/File.h"
#include "morvek/Stream.h"

// getActorTable hands out the table as one block, so padding after the count would shift every
// record from byte 2 + 105 * i.
static_assert(offsetof(Actor::Table, records) == 2, "the records follow the count directly");

namespace {
// Appearance block, offsets inside it.
constexpr uint32_t kEntryCount = 12;
// The extra part follows the twelve 4-byte entries that start at byte 1: 1 + 4 * 12 = 49.
constexpr uint32_t kExtraPartOffset = 49;
// Views of the actor list.
constexpr uint32_t kViewType = 5;
constexpr uint8_t kViewStreamTag = 4;
constexpr uint32_t kFlagsRemoved = 0x40000;
constexpr uint32_t kFlagsAdded = 0x80001;
// View commands.
constexpr int32_t kCmdPart = 0;
constexpr int32_t kCmdScale = 1;
constexpr int32_t kCmdColour = 2;
constexpr int32_t kCmdVariant = 3;
constexpr int32_t kCmdStand = 14;
constexpr int32_t kCmdProfession = 54;
constexpr uint32_t kMaxPart = 16;
// Roughly 1/255, mapping a byte to a colour component: 255 gives about 1.0001, 0 gives 0.
constexpr float kColourScale = 0.003922f;
// Longest last-user file: the length byte and up to 255 name bytes.
constexpr uint32_t kLastUserFileMax = 256;

// Has static lifetime because the getters return references into it for an index out of range.
const ActorRecord kEmptyRecord = {};

bool isLeadByte(uint8_t c) noexcept { return c >= 0x81 && c <= 0xFE; }
uint8_t foldAscii(uint8_t c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; }
// Joins single bytes, so the source needs no alignment: 0x34 0x12 reads as 0x1234.
uint16_t u16At(const uint8_t* p) noexcept { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool lastUserPath(char* out, size_t size) noexcept {
    const char* root = qen::getWorkDirectory();
    const int n = std::snprintf(out, size, "%s\\UserData\\lastUser.dat", root ? root : "");
    // snprintf returns the length it wanted to write, so a value of size or more means a cut path,
    // which must not be used.
    return n > 0 && static_cast<size_t>(n) < size;
}

void applyPart(EntityView* view, int32_t part, int32_t resource, int32_t scale, const SEquipRule& rule) noexcept {
    if (part < 0 || part >= static_cast<int32_t>(kMaxPart) || resource <= 0 || scale <= 0) return;
    view->command(kCmdPart, part, resource);
    // The scale is a percentage: 150 becomes 1.5. The command receives the address of this local,
    // which is valid only during the call.
    float factor = static_cast<float>(scale) / 100.0f;
    view->command(kCmdScale, part, reinterpret_cast<intptr_t>(&factor));
    // Alpha 0 means the rule has no colour of its own, so no colour command is sent.
    if (rule.alpha != 0) {
        qen::Color4 colour(static_cast<float>(rule.red) * kColourScale, static_cast<float>(rule.green) * kColourScale,
                           static_cast<float>(rule.blue) * kColourScale, static_cast<float>(rule.alpha) * kColourScale);
        view->command(kCmdColour, part, reinterpret_cast<intptr_t>(&colour));
    }
}

void applyRule(EntityView* view, const SEquipRule& rule, uint8_t sex) noexcept {
    // Sex 0 takes the first set of resources, any other value the second.
    const int pair = sex == 0 ? 0 : 1;
    for (const SEquipPartGroup& group : rule.groups) {
        for (int32_t resource : group.resources[pair]) applyPart(view, group.part, resource, rule.scale, rule);
    }
}

void applyVariants(EntityView* view, ISchemeCenter* center, uint16_t itemId, const uint8_t* entry,
                   uint8_t sex) noexcept {
    const SAppearanceRule* variants = center->getAppearanceRule(itemId, sex);
    if (!variants) return;
    const int32_t* w = variants->words;
    // Low four bits, high four bits and the flag bit each choose a variant. With entry[0] = 0x23,
    // a is 3 and b is 2: w[1] and w[5] are sent if both are nonzero, and nothing else. Otherwise b
    // tries w[11] and w[14], and c may add its own pair.
    const uint32_t a = entry[0] & 0x0F;
    const uint32_t b = entry[0] >> 4;
    const bool c = (entry[1] & 1) != 0;
    if (a != 0 && w[1] != 0 && w[2 + a] != 0) {
        view->command(kCmdVariant, w[1], w[2 + a]);
        return;
    }
    if (b != 0 && w[11] != 0 && w[12 + b] != 0) view->command(kCmdVariant, w[11], w[12 + b]);
    if (c && w[22] != 0 && w[23] != 0) view->command(kCmdVariant, w[22], w[23]);
}

// Dresses a view from a record's appearance bytes.
void dress(EntityView* view, const uint8_t* appearance, uint8_t sex) noexcept {
    ISchemeCenter* center = host::schemeCenter();
    if (center) {
        // Entry k: style at 1 + 4k, flags at 2 + 4k, item id at 3 + 4k.
        bool missing = false;
        // This pass stops at the first item without a rule. If that is entry 3, entries 0 to 2 are
        // already dressed; the second pass starts over at 0, skips entry 3 and goes on to 11.
        for (uint32_t k = 0; k < kEntryCount && !missing; ++k) {
            const uint8_t* entry = appearance + 1 + 4 * k;
            const uint16_t id = u16At(entry + 2);
            if (id == 0) continue;
            const SEquipRule* rule = center->getEquipRule(id, 0);
            if (!rule) {
                missing = true;
                break;
            }
            applyRule(view, *rule, sex);
            applyVariants(view, center, id, entry, sex);
        }
        if (missing) {
            for (uint32_t k = 0; k < kEntryCount; ++k) {
                const uint8_t* entry = appearance + 1 + 4 * k;
                const uint16_t id = u16At(entry + 2);
                if (id == 0) continue;
                const SEquipRule* rule = center->getEquipRule(id, 0);
                if (!rule) continue;
                applyRule(view, *rule, sex);
                applyVariants(view, center, id, entry, sex);
            }
        }
    }
    // Sent even when there is no scheme center, since it needs no rule.
    const uint16_t extra = u16At(appearance + kExtraPartOffset);
    if (extra != 0) view->command(kCmdVariant, 2, extra);
}
}  // namespace

// The selected argument is only a starting choice: a last-user match in parse replaces it, and an
// index not below the count becomes 0.
Actor::Actor(const void* body, uint32_t length, uint32_t selected) : selected_(selected) {
    std::memset(&table_, 0, sizeof(table_));
    char path[1024];
    if (lastUserPath(path, sizeof(path))) {
        uint8_t bytes[kLastUserFileMax];
        uint32_t got = 0;
        if (qen::readWholeFile(path, bytes, sizeof(bytes), &got)) parseLastUser(bytes, got, lastUser_);
    }
    parse(body, length);
    setCurrentName(selected_);
}

Actor::~Actor() { releaseViews(); }

void Actor::reset(const void* body, uint32_t length) {
    parse(body, length);
    setCurrentName(0);
}

void Actor::select(uint32_t index) {
    if (index >= table_.count) return;
    selected_ = index;
    setCurrentName(index);
}

const ActorRecord& Actor::record(uint32_t index) const noexcept {
    // The limit is the table size, not the count. Records between the two read as empty because
    // parse clears the whole table first.
    return index < kMaxActors ? table_.records[index] : kEmptyRecord;
}

const std::string& Actor::getActorName(uint32_t index) const noexcept {
    static std::string shared;
    // On failure the shared text is cleared, so that the name from an earlier call is not returned
    // for this index.
    if (!CTRL_BEST_EFFORT("Actor::getActorName", [this, index] { shared = nameOf(record(index)); })) shared.clear();
    return shared;
}

const uint32_t& Actor::getFaceID(uint32_t index) const noexcept {
    static const uint32_t kZero = 0;
    return index < kMaxActors ? faceIds_[index] : kZero;
}

void Actor::setCurrentName(uint32_t index) noexcept {
    if (!CTRL_BEST_EFFORT("Actor::setCurrentName", [this, index] { currentName_ = nameOf(record(index)); }))
        currentName_.clear();
}

std::string Actor::nameOf(const ActorRecord& record) {
    const char* text = record.name;
    // The bound keeps a name that fills all 32 bytes without a terminator from running on into the
    // level byte.
    const size_t length = strnlen(text, kNameSize);
    // A field cut inside a double-byte character drops its lone first byte.
    return std::string(text, StringHelper::cp936Prefix(text, length, length));
}

bool Actor::sameName(const std::string& a, const std::string& b) noexcept {
    if (a.size() != b.size()) return false;
    size_t i = 0;
    while (i < a.size()) {
        const uint8_t x = static_cast<uint8_t>(a[i]);
        const uint8_t y = static_cast<uint8_t>(b[i]);
        // Both bytes of a double-byte character must match exactly. Folding the second would make
        // 0x41 and 0x61 equal, although they belong to different characters. A lead byte at the
        // very end has no partner and is compared alone.
        if (isLeadByte(x) && i + 1 < a.size()) {
            if (x != y || a[i + 1] != b[i + 1]) return false;
            i += 2;
            continue;
        }
        if (foldAscii(x) != foldAscii(y)) return false;
        ++i;
    }
    return true;
}

bool Actor::parseLastUser(const uint8_t* bytes, uint32_t length, std::string& name) noexcept {
    name.clear();
    if (!bytes || length < 1) return false;
    const uint32_t n = bytes[0];
    // The length must fit exactly: 03 41 42 43 gives a three-byte name, while the same bytes with
    // one more behind them are rejected.
    if (n == 0 || length != 1 + n) return false;
    if (!CTRL_BEST_EFFORT("Actor::parseLastUser", [&] { name.assign(reinterpret_cast<const char*>(bytes + 1), n); })) {
        name.clear();
        return false;
    }
    return true;
}

void Actor::saveLastUser() const noexcept {
    char path[1024];
    if (!lastUserPath(path, sizeof(path))) return;
    const std::string& name = getActorName(selected_);
    uint8_t bytes[1 + kNameSize];
    // At most 32 bytes, so the name fits the buffer and its length fits the leading byte. An empty
    // name writes a single 0, which parseLastUser refuses.
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(name.size(), kNameSize));
    bytes[0] = static_cast<uint8_t>(n);
    std::memcpy(bytes + 1, name.data(), n);
    qen::writeWholeFile(path, bytes, 1 + n);
}

void Actor::parse(const void* body, uint32_t length) noexcept {
    // Cleared before any check, so a null or short body leaves an empty list instead of the old
    // one.
    std::memset(&table_, 0, sizeof(table_));
    std::fill(std::begin(faceIds_), std::end(faceIds_), 0u);
    const auto* bytes = static_cast<const uint8_t*>(body);
    if (bytes && length >= 2) {
        const uint32_t announced = u16At(bytes);
        // Never more than the table holds or the body carries whole.
        const uint32_t present = (length - 2) / kRecordSize;
        // A body of 212 bytes holds (212 - 2) / 105 = 2 whole records, so an announced count of 3
        // is cut to 2.
        const uint32_t count = std::min<uint32_t>({announced, kMaxActors, present});
        table_.count = static_cast<uint16_t>(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* src = bytes + 2 + kRecordSize * i;
            ActorRecord& r = table_.records[i];
            // Kept byte for byte: the record is also the key of the delete request.
            std::memcpy(r.name, src, kNameSize);
            r.level = src[32];
            r.sex = src[33];
            r.nation = src[34];
            r.profession = src[35];
            std::memcpy(r.faceID, src + 36, 4);
            std::memcpy(r.appearance, src + 40, sizeof(r.appearance));
            faceIds_[i] = static_cast<uint32_t>(src[36]) | (static_cast<uint32_t>(src[37]) << 8) |
                          (static_cast<uint32_t>(src[38]) << 16) | (static_cast<uint32_t>(src[39]) << 24);
            // An empty last name would otherwise match a record without a name.
            if (!lastUser_.empty()) {
                // Without the name the last user's actor is simply not preselected.
                CTRL_BEST_EFFORT("Actor::parse, last user", [&] {
                    // The loop does not stop at a match, so the last of several equal names wins.
                    if (sameName(nameOf(r), lastUser_)) selected_ = i;
                });
            }
        }
    }
    // Runs after the matching and also covers an empty list, where the selection becomes 0.
    if (selected_ >= table_.count) selected_ = 0;

    // Must come before building: buildView overwrites its slot without releasing what was there,
    // and slots past the new count have to end up null.
    releaseViews();
    const uint32_t n = std::min<uint32_t>(table_.count, kViewCount);
    qen::ResourceLoader* loader = qen::getResourceLoader();
    // The views are built with synchronous loading; the earlier setting is kept and put back
    // afterwards for the loader's other users.
    const bool previous = loader ? loader->setSynchronous(true) : false;
    for (uint32_t i = 0; i < n; ++i) buildView(i);
    if (loader) loader->setSynchronous(previous);
}

void Actor::buildView(uint32_t index) noexcept {
    IVisualManager* visuals = host::visualManager();
    if (!visuals) return;
    const ActorRecord& r = table_.records[index];
    EntityView* view = nullptr;
    // A view that cannot be described is not built; the list itself stands.
    CTRL_BEST_EFFORT("Actor::buildView", [&] {
        qen::MemoryStream stream(1024);
        // Each profession takes two consecutive model numbers, one per sex, counted from 1:
        // profession 3 with sex 1 gives 3 * 2 + 1 + 1 = 8.
        const uint32_t model = static_cast<uint32_t>(r.profession) * 2 + r.sex + 1;
        // The tag, then the model as a little-endian u32: model 8 becomes 04 08 00 00 00.
        const uint8_t description[5] = {kViewStreamTag, static_cast<uint8_t>(model), static_cast<uint8_t>(model >> 8),
                                        static_cast<uint8_t>(model >> 16), static_cast<uint8_t>(model >> 24)};
        stream.write(description, sizeof(description));
        // Back to the start, so that createView reads from the tag byte.
        stream.rewind();
        view = visuals->createView(kViewType, &stream, stream.length());
    });
    // Still null if the guarded step failed, which is what getView then reports for this record.
    views_[index] = view;
    if (!view) return;
    view->removeFlag(kFlagsRemoved);
    view->addFlag(kFlagsAdded);
    view->setState(0);
    view->command(kCmdStand, 0, 0);
    view->command(kCmdProfession, r.profession, 0);
    dress(view, r.appearance, r.sex);
}

void Actor::releaseViews() noexcept {
    for (EntityView*& view : views_) {
        if (!view) continue;
        view->detach();
        view->release();
        // Nulling the slot makes a repeated call harmless, as when the destructor follows a parse.
        // A pointer taken from getView before a reset must be fetched again.
        view = nullptr;
    }
}
