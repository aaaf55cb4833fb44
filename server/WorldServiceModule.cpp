/*
 * Checks two kinds of in-game request and answers each with a result code and a text. handle picks
 * the method by action; each method tests the session phase, then the exact body size, and only
 * then reads fields at fixed offsets. The verdict is reached while the secret is still readable,
 * the secret copies are wiped next, and the log line and answer come last. A request outside the
 * game phase gets no answer. The set of unused card codes is the state kept between requests.
 */
#include "WorldServiceModule.h"

#include <algorithm>

#include "AccountStore.h"
#include "LoginProtocol.h"

namespace loopback {

using namespace proto;

namespace {

// True when a zero byte lies within the width bytes from at. There is no bounds check here, so the
// caller must have verified the body size first.
bool terminated(const Bytes& b, size_t at, size_t width) {
    return std::find(b.begin() + long(at), b.begin() + long(at + width), 0) != b.begin() + long(at + width);
}

// A real name: 1 to 31 bytes, no control byte (blanks and double-byte characters allowed).
bool validPersonName(const std::string& name) {
    if (name.empty() || name.size() > 31) return false;
    // Read as unsigned char: with a signed char, the bytes of double-byte characters from 0x80 up
    // would be negative and fail the control-byte test.
    for (unsigned char ch : name)
        if (ch < 0x20 || ch == 0x7F) return false;
    return true;
}

}  // namespace

bool WorldServiceModule::validIdNumber(const Bytes& id) {
    auto digit = [](uint8_t ch) { return ch >= '0' && ch <= '9'; };
    if (id.size() == 15) return std::all_of(id.begin(), id.end(), digit);
    if (id.size() != 18 || !std::all_of(id.begin(), id.begin() + 17, digit)) return false;
    // The weighted digit sum modulo 11 indexes the check characters. Sixteen zeros and then a 1
    // give sum 2, so the last character must be X; a 1 and then sixteen zeros give sum 7, which
    // needs 5. A lowercase x counts as X. The 15-digit form has no check character and passes on
    // digits alone.
    static const int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 17; ++i) sum += (id[size_t(i)] - '0') * kWeights[i];
    const char check = "10X98765432"[sum % 11];
    uint8_t last = id[17] == 'x' ? 'X' : id[17];
    return last == uint8_t(check);
}

bool WorldServiceModule::handle(Connection& c, ReceivedRequest& r) {
    switch (r.action) {
        case kWorldAntiAddict:
            onAntiAddict(c, r);
            break;
        case kWorldNpcActiveCard:
            onNpcActiveCard(c, r);
            break;
        default:
            // An unknown action still counts as handled: it is noted in the log and gets no
            // answer.
            r.outcome = "ignored";
            ctx_.line(ServerContext::who(c) + "<- world service action " + std::to_string(r.action) + " ignored");
    }
    return true;
}

void WorldServiceModule::sendAnswer(Connection& c, uint16_t action, uint32_t result, const std::string& text) {
    // Longer text is cut to the field, and the transcript line below shows the same cut text. The
    // body starts zeroed, so shorter text needs no padding step.
    size_t n = std::min(text.size(), kWorldTextSize);
    Bytes body(kWorldAnswerSize, 0);
    for (size_t i = 0; i < 4; ++i) body[i] = uint8_t(result >> (8 * i));
    std::copy_n(text.begin(), n, body.begin() + 4);
    ctx_.send(c, kModuleWorld, action, body);
    ctx_.line(ServerContext::who(c) + "-> world service action " + std::to_string(action) + " result " +
              std::to_string(result) + " \"" + ServerContext::printable(text.substr(0, n)) + "\"");
}

void WorldServiceModule::onAntiAddict(Connection& c, ReceivedRequest& r) {
    std::string who = ServerContext::who(c) + "<- world anti-addict request";
    if (c.session.phase != Phase::Game) {
        r.outcome = "ignored: not in the game";
        ctx_.line(who + " ignored: not in the game");
        return;
    }
    if (r.body.size() != kAntiAddictSize) {
        r.outcome = "refused: body of " + std::to_string(r.body.size()) + " bytes";
        ctx_.line(who + " of " + std::to_string(r.body.size()) + " bytes refused");
        ctx_.wipeSecrets(r);
        sendAnswer(c, kWorldAntiAddictRet, 1, "Malformed anti-addiction request.");
        return;
    }
    ByteReader rd(r.body);
    std::string name = rd.fixedText(32);
    Bytes id = ServerContext::secretField(r.body, 32, 32);
    bool whole = terminated(r.body, 0, 32) && terminated(r.body, 32, 32);
    // Both fields must be terminated as well as valid, so text that runs to the very end of its
    // field is refused. The refusal doesn't tell the client which of the two failed.
    bool ok = whole && validPersonName(name) && validIdNumber(id);
    r.fields["name"] = name;
    if (ctx_.options().recordSecrets) r.fields["idNumber"] = std::string(id.begin(), id.end());
    // Copied before wipeSecrets, which is handed the whole request. The local id is a separate
    // copy and needs its own wipe, possible only now that the check and the optional recording are
    // done.
    r.plain = r.body;
    ctx_.wipeSecrets(r);
    wipe(id);
    if (!ok) {
        r.outcome = "refused";
        ctx_.line(who + ": refused");
        sendAnswer(c, kWorldAntiAddictRet, 1, "Name or ID number not accepted.");
        return;
    }
    r.outcome = "accepted";
    ctx_.line(who + ": accepted");
    sendAnswer(c, kWorldAntiAddictRet, 0, "Anti-addiction limit removed.");
}

void WorldServiceModule::onNpcActiveCard(Connection& c, ReceivedRequest& r) {
    std::string who = ServerContext::who(c) + "<- world NPC activation card";
    if (c.session.phase != Phase::Game) {
        r.outcome = "ignored: not in the game";
        ctx_.line(who + " ignored: not in the game");
        return;
    }
    if (r.body.size() != kNpcActiveCardSize) {
        r.outcome = "refused: body of " + std::to_string(r.body.size()) + " bytes";
        ctx_.line(who + " of " + std::to_string(r.body.size()) + " bytes refused");
        ctx_.wipeSecrets(r);
        sendAnswer(c, kWorldNpcActiveCardRet, 1, "Malformed NPC activation card request.");
        return;
    }
    // The 32-byte code sits between two u32 values: bytes 0 to 3, code at 4 to 35, bytes 36 to 39.
    // Both numbers are recorded but play no part in the verdict.
    uint32_t first = ByteReader(r.body.data(), 4).u32();
    uint32_t last = ByteReader(r.body.data() + 36, 4).u32();
    Bytes code = ServerContext::secretField(r.body, 4, 32);
    r.fields["reserved"] = std::to_string(first) + " " + std::to_string(last);
    bool whole = terminated(r.body, 4, 32);
    std::string key(code.begin(), code.end());
    auto card = cards_.find(key);
    // The empty test keeps a blank field from matching even if an empty code was added to the set.
    bool ok = whole && !code.empty() && card != cards_.end();
    // Erasing on acceptance makes a code single-use: a repeat of the same request is refused
    // unless the code is added again. A refused request leaves the set unchanged.
    if (ok) cards_.erase(card);
    if (ctx_.options().recordSecrets) r.fields["code"] = key;
    r.plain = r.body;
    ctx_.wipeSecrets(r);
    // key and code each hold the card code, so both are wiped, after the lookup and the optional
    // recording have used them.
    wipe(key);
    wipe(code);
    if (!ok) {
        r.outcome = "refused";
        ctx_.line(who + ": refused");
        sendAnswer(c, kWorldNpcActiveCardRet, 1, "NPC activation card not accepted.");
        return;
    }
    r.outcome = "accepted";
    ctx_.line(who + ": accepted");
    sendAnswer(c, kWorldNpcActiveCardRet, 0, "NPC activation card accepted.");
}

}  // namespace loopback
