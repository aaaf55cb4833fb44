/*
 * Records what is done to display views, and serves equipment and appearance records from tables.
 * createView makes a recording view that StandInViews owns; flag, state, command, attach, detach
 * and release calls on it are appended to its list, which callText turns into text. Releasing only
 * counts, so a released view stays readable until the views are cleared, which ends the pointers
 * that createView gave out.
 */
#include "host/sim/StandInViews.h"

#include <cstdarg>
#include <cstdio>
#include "host/morvek/StandIn.h"
#include "morvek/Stream.h"

namespace standin {
namespace {
// Declared apart from its definition to carry the attribute by which the compiler checks the
// arguments against the format.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char text[160];
    va_list args;
    va_start(args, fmt);
    // Text beyond 159 characters is cut off, still with its closing zero.
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    return text;
}

ViewCall makeCall(ViewCall::Kind kind, int32_t cmd, int64_t p1, int64_t p2) {
    ViewCall c;
    c.kind = kind;
    c.cmd = cmd;
    c.p1 = p1;
    c.p2 = p2;
    return c;
}

std::string callText(const ViewCall& c) {
    switch (c.kind) {
        case ViewCall::kSetFlag:
            return format("flag 0x%llx", static_cast<unsigned long long>(c.p1));
        case ViewCall::kSetState:
            return format("state %lld", static_cast<long long>(c.p1));
        case ViewCall::kCommand:
            // Commands 1 and 2 show the value read through the second parameter in place of its
            // address, which could differ from run to run: parameter 2 with a scale of 0.5 gives
            // "cmd 1 2 x0.50".
            if (c.cmd == 1) return format("cmd 1 %lld x%.2f", static_cast<long long>(c.p1), c.scale);
            if (c.cmd == 2)
                return format("cmd 2 %lld rgba %.3f %.3f %.3f %.3f", static_cast<long long>(c.p1), c.colour.r,
                              c.colour.g, c.colour.b, c.colour.a);
            return format("cmd %d %lld %lld", c.cmd, static_cast<long long>(c.p1), static_cast<long long>(c.p2));
        case ViewCall::kAttach:
            return "attach";
        case ViewCall::kDetach:
            return "detach";
        case ViewCall::kRelease:
            return "release";
    }
    return "?";
}
}  // namespace

void RecordingView::setFlag(uint32_t flags) {
    flags_ = flags;
    calls_.push_back(makeCall(ViewCall::kSetFlag, 0, flags, 0));
}

void RecordingView::setState(uint32_t state) {
    state_ = state;
    calls_.push_back(makeCall(ViewCall::kSetState, 0, state, 0));
}

int32_t RecordingView::command(int32_t cmd, intptr_t param1, intptr_t param2) {
    ViewCall call = makeCall(ViewCall::kCommand, cmd, param1, param2);
    // Commands 1 and 2 carry the address of a scale and of a colour.
    if (cmd == 1 && param2) call.scale = *reinterpret_cast<const float*>(param2);
    // The value is copied now, because the caller's colour may be gone by the time the texts are
    // made.
    if (cmd == 2 && param2) call.colour = *reinterpret_cast<const qen::Color4*>(param2);
    calls_.push_back(call);
    return 0;
}

bool RecordingView::attach(void* parent) {
    parent_ = parent;
    calls_.push_back(makeCall(ViewCall::kAttach, 0, 0, 0));
    return parent != nullptr;
}

void RecordingView::detach() {
    parent_ = nullptr;
    calls_.push_back(makeCall(ViewCall::kDetach, 0, 0, 0));
}

void RecordingView::release() {
    ++releases_;
    calls_.push_back(makeCall(ViewCall::kRelease, 0, 0, 0));
}

std::vector<std::string> RecordingView::callTexts() const {
    std::vector<std::string> out;
    for (const ViewCall& c : calls_) out.push_back(callText(c));
    return out;
}

std::vector<std::string> RecordingView::commandTexts() const {
    std::vector<std::string> out;
    for (const ViewCall& c : calls_)
        if (c.kind == ViewCall::kCommand) out.push_back(callText(c));
    return out;
}

EntityView* StandInViews::createView(uint32_t type, qen::MemoryStream* stream, uint32_t length) {
    if (failCreates_ > 0) {
        --failCreates_;
        return nullptr;
    }
    std::vector<uint8_t> description;
    if (stream) {
        // Takes the smaller of the two lengths: with length 20 and a stream of 12 bytes, 12 are
        // copied.
        const uint32_t n = length < stream->length() ? length : stream->length();
        description.assign(stream->data(), stream->data() + n);
    }
    views_.push_back(
        std::make_unique<RecordingView>(type, std::move(description), resourceLoaderSynchronous(), kNewViewFlags));
    // The vector holds unique pointers, so this address stays good when the vector grows.
    return views_.back().get();
}

const SEquipRule* StandInViews::getEquipRule(uint32_t itemId, uint32_t flag) {
    lookups_.push_back(format("equip %u", itemId));
    auto it = equip_.find(itemId);
    // Points into the map, so a later set for the same item changes what the caller sees, and
    // clear() ends it.
    return it == equip_.end() ? nullptr : &it->second;
}

const SAppearanceRule* StandInViews::getAppearanceRule(uint32_t itemId, uint32_t sex) {
    lookups_.push_back(format("appearance %u sex %u", itemId, sex));
    auto it = appearance_.find({itemId, sex});
    return it == appearance_.end() ? nullptr : &it->second;
}

size_t StandInViews::liveViews() const {
    size_t n = 0;
    for (const auto& v : views_)
        if (!v->released()) ++n;
    return n;
}

std::vector<std::string> StandInViews::leftovers() const {
    std::vector<std::string> out;
    // The index counts released views as well, so it can be passed to view().
    for (size_t i = 0; i < views_.size(); ++i)
        if (!views_[i]->released()) out.push_back(format("view %zu type %u live", i, views_[i]->type()));
    return out;
}

void StandInViews::clear() {
    clearViews();
    equip_.clear();
    appearance_.clear();
}

// Resets the pending failures too, so a failCreates count left over from one test does not reach
// the next.
void StandInViews::clearViews() {
    views_.clear();
    lookups_.clear();
    failCreates_ = 0;
}

StandInViews& views() {
    static StandInViews instance;
    return instance;
}
}  // namespace standin
