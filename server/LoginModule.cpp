/*
 * Takes a client from the handshake to the game world, with session.phase deciding which requests
 * are accepted at each point. A login passes a password check, then an optional matrix card, then
 * actor selection, and from there an optional queue leads to the map entry. Login and actor
 * deletion run in two halves: the first decodes the body and moves the request into the password
 * check, the second runs in its callback and finishes the request. The session carries what later
 * steps need, such as the account name, the open challenge, the actor records last sent and the
 * queue counters.
 */
#include "LoginModule.h"

#include <algorithm>
#include <cstring>

#include "DropRc4.h"
#include "LoginProtocol.h"

namespace loopback {

using namespace proto;

namespace {

std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

// The result is false only when onLogin or onDeleteActor has moved the request into a password
// callback; r is then moved-from, so the caller must neither read nor finish it. An unknown action
// counts as done and does not close the connection.
bool LoginModule::handle(Connection& c, ReceivedRequest& r) {
    switch (r.action) {
        case kLoginLogin:
            return onLogin(c, r);
        case kLoginMatrixAnswer:
            onMatrixAnswer(c, r);
            return true;
        case kLoginCreateActor:
            onCreateActor(c, r);
            return true;
        case kLoginDeleteActor:
            return onDeleteActor(c, r);
        case kLoginEnterGame:
            onEnterGame(c, r);
            return true;
        case kLoginSwitchState:
            onSwitchState(c, r);
            return true;
        case kLoginForceLogin:
            onForceLogin(c, r);
            return true;
        default:
            r.outcome = "ignored";
            ctx_.line(ServerContext::who(c) + "<- login action " + std::to_string(r.action) + " ignored");
            return true;
    }
}

void LoginModule::sendHandshake(Connection& c) {
    const LoginServerOptions& o = ctx_.options();
    Bytes key;
    // In mode 0 the key stays empty. Otherwise a fixed key wins over a random one and brings its
    // own length, so keyLength counts only while no fixed key is set.
    if (o.cryptMode != 0) key = ctx_.hooks().fixedKey().empty() ? randomBytes(o.keyLength) : ctx_.hooks().fixedKey();
    ctx_.sendHandshake(c, o.cryptMode, key);
}

// ------------------------------------------------------------------ login

bool LoginModule::onLogin(Connection& c, ReceivedRequest& r) {
    Session& s = c.session;
    std::string who = ServerContext::who(c) + "<- login request";
    // The readers below use fixed offsets and lengths, so any other size has to be turned away
    // before the body is touched.
    if (r.body.size() != kLoginRequestSize) {
        r.outcome = "refused: body of " + std::to_string(r.body.size()) + " bytes";
        ctx_.line(who + " of " + std::to_string(r.body.size()) + " bytes refused");
        ctx_.sendText(c, 1, "Malformed login request.");
        return true;
    }
    // Every other phase ends here, the matrix card phase included; a client has to be back in
    // AwaitLogin before it can log in again.
    if (s.phase != Phase::AwaitLogin) {
        r.outcome = "ignored: already logged in";
        ctx_.line(who + " ignored: already logged in");
        return true;
    }
    // Mode 0 means a plain body and mode 2 a body ciphered with the session key; other modes
    // cannot be read here. The mode is taken from the session and not from the options, which may
    // have changed since this client's handshake. RC4 cannot be keyed with zero bytes, hence the
    // test for an empty key.
    if (!s.handshakeSent || (s.mode != 0 && s.mode != 2) || (s.mode == 2 && s.key.empty())) {
        r.outcome = "refused: no usable handshake";
        ctx_.line(who + " refused: no usable handshake");
        ctx_.sendText(c, 1, "Login request without a usable handshake.");
        return true;
    }
    // The cipher works in place, so it runs on a copy and leaves r.body untouched.
    Bytes plain = r.body;
    if (s.mode == 2) DropRc4::crypt(s.key.data(), s.key.size(), plain.data(), plain.size());
    // The layout is version 4 and account 32, which makes 36, then the password at 36 to 67, then
    // machine 24 and partner 4 from 68 on, 96 bytes in all.
    ByteReader head(plain.data(), 36);
    uint32_t version = head.u32();
    std::string accountName = head.fixedText(32);
    Bytes password = ServerContext::secretField(plain, 36, 32);
    ByteReader tail(plain.data() + 68, 28);
    std::string machine = tail.fixedText(24);
    uint32_t partner = tail.u32();
    r.fields["version"] = std::to_string(version);
    r.fields["account"] = accountName;
    r.fields["machine"] = machine;
    r.fields["partnerId"] = std::to_string(partner);
    r.fields["mode"] = std::to_string(s.mode);
    if (ctx_.options().recordSecrets) r.fields["password"] = textOf(password);
    // The request takes its copy before the local buffer is wiped; the other way round it would
    // record wiped bytes.
    r.plain = plain;
    wipe(plain);
    // The request waits in the check's callback: it holds no password meanwhile.
    ctx_.wipeSecrets(r);
    std::string desc = who + " account \"" + ServerContext::printable(accountName) + "\" version " +
                       std::to_string(version) + " partner " + std::to_string(partner);
    // A required version of 0 lets every version through. This exit comes before checkPassword
    // takes over the password, so it has to wipe the password itself.
    if (ctx_.options().requiredVersion && version != ctx_.options().requiredVersion) {
        wipe(password);
        r.outcome = "refused: version";
        ctx_.line(desc + ": refused, version");
        ctx_.sendText(c, 1, "Client version not supported.");
        return true;
    }
    // An unknown account goes to the check as well, with a null record, so both kinds of failure
    // come back through loginChecked. The callback owns the request from here on, and it holds the
    // name and description by value because this call may have returned when it runs.
    const Account* acc = ctx_.accounts().find(accountName);
    ctx_.checkPassword(c, acc ? &acc->password : nullptr, std::move(password),
                       [this, r = std::move(r), accountName, desc](Connection* conn, bool ok) mutable {
                           loginChecked(conn, r, accountName, desc, ok);
                       });
    return false;
}

// Second half of a login. Each path calls finish, because onLogin returned false and left that to
// this method. The account is looked up again by name instead of being kept as a pointer, since
// the store can be replaced or grow while the check runs; if the account has gone by then, even a
// right password is refused.
void LoginModule::loginChecked(Connection* c, ReceivedRequest& r, const std::string& accountName,
                               const std::string& desc, bool ok) {
    Account* acc = ok ? ctx_.accounts().find(accountName) : nullptr;
    if (!c || !c->open()) {
        r.outcome = acc ? "accepted: connection gone" : "refused: account or password";
        ctx_.line(desc + ": connection gone");
        ctx_.finish(c, std::move(r));
        return;
    }
    if (!acc) {
        // One answer for an unknown account and a wrong password.
        r.outcome = "refused: account or password";
        ctx_.line(desc + ": refused");
        ctx_.sendText(*c, 1, "Wrong account or password.");
        uint32_t cap = ctx_.options().maxLoginFailures;
        // Failures are counted per connection, and a cap of 0 turns the limit off. With a cap of
        // 3, the third refusal marks the connection for closing, after its text has been sent.
        if (cap && ++c->session.loginFailures >= cap) {
            ctx_.line(ServerContext::who(*c) + std::to_string(cap) + " refused logins, closed");
            c->closing = true;
        }
        ctx_.finish(c, std::move(r));
        return;
    }
    r.outcome = "accepted";
    ctx_.line(desc + ": accepted");
    // The later handlers find the account through session.account, so it is set before afterLogin.
    // Clearing unlocked makes a locked account go through the unlock step again at each login.
    c->session.account = acc->name;
    c->session.unlocked = false;
    c->authenticated = true;
    afterLogin(*c, *acc);
    ctx_.finish(c, std::move(r));
}

// An account without a valid card goes straight to actor selection. The failure count is reset
// here and not in sendMatrixChallenge, which also runs after a wrong answer and would keep the
// limit from ever being reached.
void LoginModule::afterLogin(Connection& c, Account& acc) {
    if (acc.matrixCard && acc.matrixCard->valid()) {
        c.session.phase = Phase::MatrixCard;
        c.session.matrixFailures = 0;
        ctx_.sendSwitchState(c, kStateMatrixCard, "matrix card");
        sendMatrixChallenge(c, acc);
        return;
    }
    toActorSelection(c, acc);
}

// A locked account gets the selection state and its list first, and the unlock state after them.
// While the phase is Unlock, creating, deleting and entering are ignored, until onForceLogin sets
// unlocked and calls this again.
void LoginModule::toActorSelection(Connection& c, Account& acc) {
    c.session.phase = Phase::SelectActor;
    ctx_.sendSwitchState(c, kStateSelectActor, "actor selection");
    sendActorList(c, acc);
    if (acc.locked && !c.session.unlocked) {
        c.session.phase = Phase::Unlock;
        ctx_.sendSwitchState(c, kStateUnlock, "account held elsewhere");
    }
}

// Besides sending the list, this stores each record byte for byte in sentRecords, because
// onDeleteActor uses the record the client received as cipher key. Any change to the actors must
// therefore be followed by a new list. Actors beyond kMaxActors are not sent, and so cannot be
// deleted either.
void LoginModule::sendActorList(Connection& c, const Account& acc) {
    ByteWriter w;
    size_t count = std::min(acc.actors.size(), kMaxActors);
    w.u16(uint16_t(count));
    c.session.sentRecords.clear();
    for (size_t i = 0; i < count; ++i) {
        Bytes rec = acc.actors[i].record();
        c.session.sentRecords[acc.actors[i].name] = rec;
        w.bytes(rec);
    }
    ctx_.send(c, kModuleLogin, kLoginActorInfo, w.take());
    ctx_.line(ServerContext::who(c) + "-> actor list of " + std::to_string(count));
}

// ------------------------------------------------------------------ matrix card

void LoginModule::sendMatrixChallenge(Connection& c, const Account& acc) {
    // Key, token and cells in the session are replaced on each call, so an answer to an earlier
    // challenge no longer matches. The account must have a card with at least one cell: the card
    // is dereferenced here, and the cell count is a divisor below.
    Session& s = c.session;
    const MatrixCard& card = *acc.matrixCard;
    Bytes key = randomBytes(4);
    if (key.size() != 4) key = {1, 2, 3, 4};
    std::memcpy(s.matrixKey, key.data(), 4);
    s.matrixToken = uint16_t(randomU32());
    // Three distinct cells (fewer cells than three on a tiny card repeat).
    size_t cells = size_t(card.rows) * card.columns;
    size_t picked[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        // A repeated cell is drawn again, at most 32 times, so the loop always ends. With fewer
        // than three cells the first draw is kept, since three different ones do not exist.
        for (int attempt = 0; attempt < 32; ++attempt) {
            picked[i] = randomU32() % cells;
            bool repeated = false;
            for (int k = 0; k < i; ++k) repeated = repeated || picked[k] == picked[i];
            if (!repeated || cells < 3) break;
        }
        // Cells are numbered along the rows: on a card with 10 columns, cell 27 is row 2, column
        // 7.
        s.matrixRows[i] = uint8_t(picked[i] / card.columns);
        s.matrixColumns[i] = uint8_t(picked[i] % card.columns);
    }
    ByteWriter w;
    // The key travels in two halves around the ciphered part: 2 key bytes, token 2, rows 3,
    // columns 3, 2 key bytes, 12 in all. Only the 8 bytes from offset 2 are ciphered; if the key
    // halves were too, the client could not put the key together.
    w.bytes(s.matrixKey, 2)
        .u16(s.matrixToken)
        .bytes(s.matrixRows, 3)
        .bytes(s.matrixColumns, 3)
        .bytes(s.matrixKey + 2, 2);
    Bytes body = w.take();
    DropRc4::crypt(s.matrixKey, 4, body.data() + 2, 8);
    ctx_.send(c, kModuleLogin, kLoginMatrixCard, body);
    ctx_.line(ServerContext::who(c) + "-> matrix challenge (" + std::to_string(s.matrixRows[0]) + "," +
              std::to_string(s.matrixColumns[0]) + ") (" + std::to_string(s.matrixRows[1]) + "," +
              std::to_string(s.matrixColumns[1]) + ") (" + std::to_string(s.matrixRows[2]) + "," +
              std::to_string(s.matrixColumns[2]) + ")");
}

void LoginModule::onMatrixAnswer(Connection& c, ReceivedRequest& r) {
    Session& s = c.session;
    std::string who = ServerContext::who(c) + "<- matrix answer";
    Account* acc = ctx_.accounts().find(s.account);
    // The card is tested again although the phase implies one, because the account may have been
    // replaced since the challenge went out.
    if (s.phase != Phase::MatrixCard || !acc || !acc->matrixCard) {
        r.outcome = "ignored: no challenge";
        ctx_.line(who + " ignored: no challenge");
        return;
    }
    // A body of the wrong size is answered with result 1 but not counted as a failure, and the
    // challenge stays open for another answer.
    if (r.body.size() != kMatrixAnswerSize) {
        r.outcome = "refused: body of " + std::to_string(r.body.size()) + " bytes";
        ctx_.line(who + " of " + std::to_string(r.body.size()) + " bytes refused");
        ctx_.send(c, kModuleLogin, kLoginMatrixResponse, ByteWriter().u32(1).take());
        return;
    }
    Bytes plain = r.body;
    // The answer is ciphered with the key of the open challenge. Its 14 bytes are the token 2,
    // rows 3, columns 3 and three values of 2 bytes each.
    DropRc4::crypt(s.matrixKey, 4, plain.data(), plain.size());
    ByteReader rd(plain);
    uint16_t token = rd.u16();
    Bytes rows = rd.bytes(3), cols = rd.bytes(3);
    // Elements in a braced list are evaluated from left to right, so the three reads follow the
    // order on the wire. As function arguments they would have no such guarantee.
    uint16_t values[3] = {rd.u16(), rd.u16(), rd.u16()};
    bool ok = token == s.matrixToken && std::equal(rows.begin(), rows.end(), s.matrixRows) &&
              std::equal(cols.begin(), cols.end(), s.matrixColumns);
    // Values are compared only if the token and the cells were echoed correctly. The bounds are
    // tested because the card may have been replaced by a smaller one since the challenge.
    for (int i = 0; i < 3 && ok; ++i) {
        uint8_t row = s.matrixRows[i], col = s.matrixColumns[i];
        ok =
            row < acc->matrixCard->rows && col < acc->matrixCard->columns && acc->matrixCard->at(row, col) == values[i];
    }
    r.fields["token"] = std::to_string(token);
    r.fields["cells"] = std::to_string(rows[0]) + "," + std::to_string(cols[0]) + " " + std::to_string(rows[1]) + "," +
                        std::to_string(cols[1]) + " " + std::to_string(rows[2]) + "," + std::to_string(cols[2]);
    if (ctx_.options().recordSecrets)
        r.fields["values"] =
            std::to_string(values[0]) + " " + std::to_string(values[1]) + " " + std::to_string(values[2]);
    r.plain = plain;
    wipe(plain);
    ctx_.wipeSecrets(r);
    // This array lies outside the request, so wipeSecrets does not reach it. It is wiped once ok
    // is settled and before the first exit below.
    wipe(values, sizeof values);
    if (ok) {
        r.outcome = "accepted";
        ctx_.line(who + ": accepted");
        ctx_.send(c, kModuleLogin, kLoginMatrixResponse, ByteWriter().u32(0).take());
        toActorSelection(c, *acc);
        return;
    }
    ++s.matrixFailures;
    r.outcome = "refused";
    ctx_.line(who + ": refused (" + std::to_string(s.matrixFailures) + ")");
    ctx_.send(c, kModuleLogin, kLoginMatrixResponse, ByteWriter().u32(1).take());
    // With a limit of 3, the first two wrong answers each bring a new challenge, and the third
    // sends the client back to login with the connection still open. Unlike the login cap, a limit
    // of 0 does not switch this off: the first wrong answer already reaches it.
    if (s.matrixFailures >= ctx_.options().maxMatrixFailures) {
        ctx_.sendText(c, 1, "Too many wrong matrix card answers.");
        s.phase = Phase::AwaitLogin;
        s.account.clear();
        ctx_.sendSwitchState(c, kStateLogin, "login");
        return;
    }
    sendMatrixChallenge(c, *acc);
}

// ------------------------------------------------------------------ actors

void LoginModule::onCreateActor(Connection& c, ReceivedRequest& r) {
    std::string who = ServerContext::who(c) + "<- create actor";
    Account* acc = ctx_.accounts().find(c.session.account);
    if (c.session.phase != Phase::SelectActor || !acc) {
        r.outcome = "ignored: not at actor selection";
        ctx_.line(who + " ignored: not at actor selection");
        return;
    }
    if (r.body.size() != kCreateActorSize) {
        r.outcome = "refused: body of " + std::to_string(r.body.size()) + " bytes";
        ctx_.line(who + " of " + std::to_string(r.body.size()) + " bytes refused");
        ctx_.sendText(c, 1, "Malformed creation request.");
        return;
    }
    ByteReader rd(r.body);
    // The name field must hold its terminator: a full 32-byte name is refused.
    bool terminated = std::find(r.body.begin(), r.body.begin() + 32, 0) != r.body.begin() + 32;
    std::string name = rd.fixedText(32);
    // The reads must keep the wire order: name 32, then 4, 1, 1, 1 and 4 bytes, 43 in all.
    uint32_t arg2 = rd.u32();
    uint8_t sex = rd.u8();
    uint8_t arg3 = rd.u8();
    uint8_t profession = rd.u8();
    uint32_t clientValue = rd.u32();
    r.fields["name"] = name;
    r.fields["face"] = std::to_string(arg2);
    r.fields["sex"] = std::to_string(sex);
    r.fields["nation"] = std::to_string(arg3);
    r.fields["profession"] = std::to_string(profession);
    r.fields["clientValue"] = std::to_string(clientValue);
    // The first test that fails picks the text. The name is looked up in the whole store, while
    // the limit on the number of actors applies to this account alone.
    std::string refusal;
    if (!terminated || !validName(name))
        refusal = "Invalid actor name.";
    else if (ctx_.accounts().actorNameTaken(name))
        refusal = "Actor name already taken.";
    else if (acc->actors.size() >= kMaxActors)
        refusal = "No room for another actor.";
    if (!refusal.empty()) {
        r.outcome = "refused: " + refusal;
        ctx_.line(who + " \"" + ServerContext::printable(name) + "\": refused");
        ctx_.sendText(c, 1, refusal);
        return;
    }
    ActorInfo a;
    a.name = name;
    a.level = 1;
    a.sex = sex;
    a.nation = arg3;
    a.profession = profession;
    a.faceId = arg2;
    acc->actors.push_back(a);
    ctx_.persist();
    r.outcome = "accepted";
    ctx_.line(who + " \"" + ServerContext::printable(name) + "\": created");
    // The new list also puts the new actor's record into sentRecords; without it the actor could
    // not be deleted in this session.
    sendActorList(c, *acc);
}

bool LoginModule::onDeleteActor(Connection& c, ReceivedRequest& r) {
    std::string who = ServerContext::who(c) + "<- delete actor";
    Account* acc = ctx_.accounts().find(c.session.account);
    if (c.session.phase != Phase::SelectActor || !acc) {
        r.outcome = "ignored: not at actor selection";
        ctx_.line(who + " ignored: not at actor selection");
        return true;
    }
    if (r.body.size() != kDeleteActorSize) {
        r.outcome = "refused: body of " + std::to_string(r.body.size()) + " bytes";
        ctx_.line(who + " of " + std::to_string(r.body.size()) + " bytes refused");
        ctx_.sendText(c, 1, "Malformed deletion request.");
        return true;
    }
    ByteReader rd(r.body);
    std::string name = rd.fixedText(32);
    r.fields["name"] = name;
    // The actor has to be in the list last sent, because that record is the key, and still in the
    // account, which may have changed since.
    auto rec = c.session.sentRecords.find(name);
    if (rec == c.session.sentRecords.end() || !acc->findActor(name)) {
        r.outcome = "refused: no such actor";
        ctx_.line(who + " \"" + ServerContext::printable(name) + "\": no such actor");
        ctx_.sendText(c, 1, "No such actor.");
        return true;
    }
    Bytes plain = r.body;
    // The name in the first 32 bytes is plain, since it selects the key; only the password in
    // bytes 32 to 63 is ciphered.
    DropRc4::crypt(rec->second.data(), rec->second.size(), plain.data() + 32, 32);
    Bytes password = ServerContext::secretField(plain, 32, 32);
    if (ctx_.options().recordSecrets) r.fields["password"] = textOf(password);
    r.plain = plain;
    wipe(plain);
    // The request waits in the check's callback: it holds no password meanwhile.
    ctx_.wipeSecrets(r);
    ctx_.checkPassword(
        c, &acc->password, std::move(password),
        [this, r = std::move(r), name](Connection* conn, bool ok) mutable { deleteChecked(conn, r, name, ok); });
    return false;
}

// Second half of a deletion. While the check ran, the client may have disconnected, gone back to
// login or entered the game, so account and phase are tested anew, and all these cases share one
// outcome. Each path calls finish, as onDeleteActor returned false.
void LoginModule::deleteChecked(Connection* c, ReceivedRequest& r, const std::string& name, bool ok) {
    Account* acc = c ? ctx_.accounts().find(c->session.account) : nullptr;
    if (!c || !c->open() || !acc || c->session.phase != Phase::SelectActor) {
        r.outcome = "ignored: connection gone";
        ctx_.finish(c, std::move(r));
        return;
    }
    std::string who = ServerContext::who(*c) + "<- delete actor \"" + ServerContext::printable(name) + "\"";
    if (!ok) {
        r.outcome = "refused: password";
        ctx_.line(who + ": wrong password");
        ctx_.sendText(*c, 1, "Wrong password.");
        ctx_.finish(c, std::move(r));
        return;
    }
    // Removal goes by name, so it changes nothing if the actor has gone in the meantime, and the
    // request still counts as accepted.
    acc->actors.erase(
        std::remove_if(acc->actors.begin(), acc->actors.end(), [&](const ActorInfo& a) { return a.name == name; }),
        acc->actors.end());
    ctx_.persist();
    r.outcome = "accepted";
    ctx_.line(who + ": deleted");
    sendActorList(*c, *acc);
    ctx_.finish(c, std::move(r));
}

// ------------------------------------------------------------------ entering the game

void LoginModule::onEnterGame(Connection& c, ReceivedRequest& r) {
    Session& s = c.session;
    std::string who = ServerContext::who(c) + "<- enter game";
    Account* acc = ctx_.accounts().find(s.account);
    if (s.phase != Phase::SelectActor || !acc) {
        r.outcome = "ignored: not at actor selection";
        ctx_.line(who + " ignored: not at actor selection");
        return;
    }
    if (r.body.size() != kEnterGameSize) {
        r.outcome = "refused: body of " + std::to_string(r.body.size()) + " bytes";
        ctx_.line(who + " of " + std::to_string(r.body.size()) + " bytes refused");
        ctx_.sendText(c, 1, "Malformed request.");
        return;
    }
    ByteReader rd(r.body);
    std::string name = rd.fixedText(32);
    r.fields["name"] = name;
    if (!acc->findActor(name)) {
        r.outcome = "refused: no such actor";
        ctx_.line(who + " \"" + ServerContext::printable(name) + "\": no such actor");
        ctx_.sendText(c, 1, "No such actor.");
        return;
    }
    r.outcome = "accepted";
    ctx_.line(who + " \"" + ServerContext::printable(name) + "\": accepted");
    s.enteringActor = name;
    // A new run number disarms any timer left over from an earlier queue. queueTotal stays fixed
    // while queueLeft counts down; an account with 0 steps skips the queue and gets its map entry
    // within this call.
    ++s.queueRun;
    s.queueTotal = acc->queueSteps;
    s.queueLeft = acc->queueSteps;
    if (s.queueLeft > 0) {
        s.phase = Phase::Queue;
        ctx_.sendSwitchState(c, kStateQueue, "queue of " + std::to_string(s.queueTotal));
    } else {
        s.phase = Phase::Game;
        ctx_.sendSwitchState(c, kStateGame, "game");
    }
    queueStep(c);
}

// One step of the queue: a position while places are left, then the game state and the
// map to enter.
void LoginModule::queueStep(Connection& c) {
    Session& s = c.session;
    const Account* acc = ctx_.accounts().find(s.account);
    const ActorInfo* actor = acc ? acc->findActor(s.enteringActor) : nullptr;
    // With 2 steps the client is told 2 of 2, then 1 of 2 one interval later; the third call finds
    // 0 left and switches to the game.
    if (s.phase == Phase::Queue && s.queueLeft > 0) {
        ctx_.send(c, kModuleLogin, kLoginQueueOrder, ByteWriter().u32(s.queueLeft).u32(s.queueTotal).take());
        ctx_.line(ServerContext::who(c) + "-> queue position " + std::to_string(s.queueLeft) + " of " +
                  std::to_string(s.queueTotal));
        --s.queueLeft;
        ctx_.transport().scheduleLocked(c.id, ctx_.options().queueIntervalMs,
                                        [this, run = s.queueRun](Connection& conn) {
                                            // Going back to actor selection or entering again
                                            // raises queueRun, which turns the old timer into a
                                            // no-op. Otherwise two timers could count down the
                                            // same queue.
                                            if (conn.session.queueRun == run) queueStep(conn);
                                        });
        return;
    }
    if (s.phase == Phase::Queue) {
        s.phase = Phase::Game;
        ctx_.sendSwitchState(c, kStateGame, "game");
    }
    // A client that went back to login with a step still pending is stopped here, since that path
    // changes the phase but not queueRun.
    if (s.phase != Phase::Game) return;
    // Map 1 is the fallback when the account or actor can no longer be found.
    mapEntry_.sendMapEntry(c, actor ? actor->mapId : 1);
}

void LoginModule::onSwitchState(Connection& c, ReceivedRequest& r) {
    Session& s = c.session;
    std::string who = ServerContext::who(c) + "<- switch state";
    if (r.body.size() < 4) {
        r.outcome = "refused: short";
        ctx_.line(who + " of " + std::to_string(r.body.size()) + " bytes ignored");
        return;
    }
    uint32_t state = ByteReader(r.body).u32();
    r.fields["state"] = std::to_string(state);
    Account* acc = ctx_.accounts().find(s.account);
    // Going back to login is accepted in any phase. The stored records are dropped with the
    // account name, so nothing of the old account's list can serve as a key later.
    if (state == kStateLogin) {
        r.outcome = "accepted";
        ctx_.line(who + " 0: back to login");
        s.phase = Phase::AwaitLogin;
        s.account.clear();
        s.sentRecords.clear();
        ctx_.sendSwitchState(c, kStateLogin, "login");
        return;
    }
    if (state == kStateSelectActor && acc && (s.phase == Phase::Game || s.phase == Phase::Queue)) {
        r.outcome = "accepted";
        ctx_.line(who + " 1: back to actor selection");
        // Both lines must come before toActorSelection: the first disarms a pending queue step,
        // and without the second a locked account would land in the unlock state again.
        ++s.queueRun;
        s.unlocked = true;  // the account is this connection's already
        toActorSelection(c, *acc);
        return;
    }
    r.outcome = "ignored";
    ctx_.line(who + " " + std::to_string(state) + " ignored");
}

void LoginModule::onForceLogin(Connection& c, ReceivedRequest& r) {
    std::string who = ServerContext::who(c) + "<- force login";
    Account* acc = ctx_.accounts().find(c.session.account);
    if (c.session.phase != Phase::Unlock || !acc) {
        r.outcome = "ignored: not at unlock";
        ctx_.line(who + " ignored: not at unlock");
        return;
    }
    r.outcome = "accepted";
    ctx_.line(who + ": accepted");
    // Both progress messages and the end message go out in a row without waiting; no other session
    // is touched here. Each progress body is 2 + 128 = 130 bytes. The account's locked flag stays
    // set, so its next login meets the unlock step again.
    auto progress = [&](uint16_t value, const std::string& text) {
        ByteWriter w;
        w.u16(value).fixedText(text, 128);
        ctx_.send(c, kModuleLogin, kLoginForceProgress, w.take());
        ctx_.line(ServerContext::who(c) + "-> force login progress " + std::to_string(value));
    };
    progress(50, "Closing the other session...");
    progress(100, "The account is free.");
    ctx_.send(c, kModuleLogin, kLoginForceLoginEnd, {});
    ctx_.line(ServerContext::who(c) + "-> force login end");
    c.session.unlocked = true;
    toActorSelection(c, *acc);
}

}  // namespace loopback
