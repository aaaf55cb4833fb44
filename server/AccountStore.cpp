/*
 * Keeps the login accounts and their actors in memory and converts them to and from a line-based
 * text file. parse builds a complete new list before it replaces the current one, and format
 * writes lines that parse understands; load and save put AtomicFileWriter around these two. add
 * checks a new account against the stored ones, so that account names and actor names each stay
 * unique over the store. Operations that can fail return false and put a reason into the caller's
 * optional error string.
 */
#include "AccountStore.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "hostcommon/AtomicFileWriter.h"

namespace loopback {
namespace {

// The account file holds password hashes: its owner alone reads it.
constexpr uint32_t kAccountFileMode = 0600;
// 4 MiB (4,194,304 bytes), given to the file reader both in load and in save's re-read.
constexpr size_t kAccountFileLimit = 4u << 20;

// Splits at blanks, tabs and carriage returns, so files with CRLF line ends parse as well: "queue
// 5\r" gives "queue" and "5". The words are views into the line, whose text must outlive them.
std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        // Blanks at the end of a line leave start equal to i. Skipping that case means no word is
        // ever empty, which parse relies on when it reads w[0][0].
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Accepts decimal digits only, and the whole word must be used up: "12x", "-1", the empty word and
// values beyond 64 bits all fail. out is written only on success.
bool parseNumber(std::string_view s, uint64_t limit, uint64_t& out) {
    uint64_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v > limit) return false;
    out = v;
    return true;
}

bool validActor(const ActorInfo& a) { return validName(a.name); }

// Returns false in every case, so callers can report and leave in one statement; error may be
// null.
bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// Reads "actor <name> key=value ...". Fields may come in any order, a repeated one takes its last
// value, and one left out keeps the value a came with. On failure a may be partly filled, so the
// caller has to drop it.
bool parseActor(const std::vector<std::string_view>& w, ActorInfo& a, std::string& why) {
    if (w.size() < 2 || !validName(w[1])) {
        why = "actor needs a valid name";
        return false;
    }
    a.name = std::string(w[1]);
    for (size_t k = 2; k < w.size(); ++k) {
        std::string_view item = w[k];
        size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            why = "actor field without '='";
            return false;
        }
        std::string_view key = item.substr(0, eq), value = item.substr(eq + 1);
        uint64_t v = 0;
        if (key == "appearance") {
            Bytes b;
            if (!fromHex(value, b) || b.size() != kAppearanceSize) {
                why = "appearance must be 65 bytes of hex";
                return false;
            }
            std::copy(b.begin(), b.end(), a.appearance.begin());
            continue;
        }
        // face and map are 32 bits wide, the others one byte; the limit makes the narrowing casts
        // below lossless. An unknown key is held to 255 too, so "foo=300" is reported as a bad
        // number and "foo=1" as an unknown field.
        uint64_t limit = (key == "face" || key == "map") ? 0xFFFFFFFFu : 0xFFu;
        if (!parseNumber(value, limit, v)) {
            why = "bad number for " + std::string(key);
            return false;
        }
        if (key == "level")
            a.level = uint8_t(v);
        else if (key == "sex")
            a.sex = uint8_t(v);
        else if (key == "nation")
            a.nation = uint8_t(v);
        else if (key == "profession")
            a.profession = uint8_t(v);
        else if (key == "face")
            a.faceId = uint32_t(v);
        else if (key == "map")
            a.mapId = uint32_t(v);
        else {
            why = "unknown actor field " + std::string(key);
            return false;
        }
    }
    return true;
}

}  // namespace

// The order and widths of these fields form the record's layout. mapId is not part of it. Names
// have at most 31 bytes, one less than the 32 given to the name field.
Bytes ActorInfo::record() const {
    ByteWriter w;
    w.fixedText(name, 32).u8(level).u8(sex).u8(nation).u8(profession).u32(faceId);
    w.bytes(appearance.data(), appearance.size());
    return w.take();
}

// Compares byte for byte, so case matters. The pointer refers into actors and is good only until
// that vector changes.
const ActorInfo* Account::findActor(std::string_view actorName) const {
    for (const auto& a : actors)
        if (a.name == actorName) return &a;
    return nullptr;
}

// Blanks and control characters are refused because names are written as single words in the
// account file, where a blank would split them. Bytes from 0x80 up are allowed; the loop reads
// unsigned char so that they do not turn negative and fail the test against 0x20.
bool validName(std::string_view name) {
    if (name.empty() || name.size() > 31) return false;
    for (unsigned char c : name)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

// All checks come before the push_back, so a refused account leaves the store as it was.
bool AccountStore::add(std::string_view name, std::string_view password, const AccountOptions& options,
                       std::string* error) {
    if (!validName(name)) return fail(error, "invalid account name");
    if (find(name)) return fail(error, "account exists");
    if (options.actors.size() > kMaxActors) return fail(error, "too many actors");
    for (const auto& a : options.actors) {
        if (!validActor(a)) return fail(error, "invalid actor name");
        if (actorNameTaken(a.name)) return fail(error, "actor name taken");
    }
    // The new actors are not in the store yet, so actorNameTaken cannot see two equal names within
    // the same request; the pairs are compared here.
    for (size_t i = 0; i < options.actors.size(); ++i)
        for (size_t k = i + 1; k < options.actors.size(); ++k)
            if (options.actors[i].name == options.actors[k].name) return fail(error, "actor name repeated");
    if (options.matrixCard && !options.matrixCard->valid()) return fail(error, "invalid matrix card");
    Account acc;
    acc.name = std::string(name);
    acc.password = PasswordHash::make(password, options.hashIterations);
    // The hash is made before anything is stored, so an account without a usable one is never
    // added.
    if (!acc.password.valid()) return fail(error, "no random source for the salt");
    acc.locked = options.locked;
    acc.matrixCard = options.matrixCard;
    acc.queueSteps = options.queueSteps;
    acc.actors = options.actors;
    accounts_.push_back(std::move(acc));
    return true;
}

bool AccountStore::remove(std::string_view name) {
    for (auto it = accounts_.begin(); it != accounts_.end(); ++it)
        if (it->name == name) {
            accounts_.erase(it);
            return true;
        }
    return false;
}

// The pointer refers into accounts_: add, remove and a successful parse or load can invalidate it,
// so look the account up again after any of them.
Account* AccountStore::find(std::string_view name) {
    for (auto& a : accounts_)
        if (a.name == name) return &a;
    return nullptr;
}

const Account* AccountStore::find(std::string_view name) const {
    for (const auto& a : accounts_)
        if (a.name == name) return &a;
    return nullptr;
}

bool AccountStore::actorNameTaken(std::string_view actorName) const {
    for (const auto& acc : accounts_)
        if (acc.findActor(actorName)) return true;
    return false;
}

// An account line opens an account, and the lines after it apply to that account until the next
// one. Empty lines and lines starting with '#' are skipped. Empty text is valid and gives an empty
// store.
bool AccountStore::parse(std::string_view text, std::string* error) {
    std::vector<Account> parsed;
    size_t lineNo = 0;
    size_t pos = 0;
    // The <= gives the empty rest after a final line break its own pass, and empty text one pass;
    // the breaks on end == text.size() finish the loop.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        auto where = [&](const std::string& why) { return "line " + std::to_string(lineNo) + ": " + why; };
        auto w = splitWords(line);
        if (w.empty() || w[0][0] == '#') {
            if (end == text.size()) break;
            continue;
        }
        if (w[0] == "account") {
            if (w.size() != 3 || !validName(w[1])) return fail(error, where("account <name> <hash>"));
            Account acc;
            acc.name = std::string(w[1]);
            if (!PasswordHash::parse(w[2], acc.password)) return fail(error, where("bad password hash"));
            for (const auto& other : parsed)
                if (other.name == acc.name) return fail(error, where("account repeated"));
            parsed.push_back(std::move(acc));
        } else {
            if (parsed.empty()) return fail(error, where("'" + std::string(w[0]) + "' before any account"));
            // The reference stays valid through this branch because only the account branch adds
            // to parsed.
            Account& acc = parsed.back();
            uint64_t v = 0;
            // A known keyword with the wrong number of words matches none of these conditions and
            // ends up as an unknown line.
            if (w[0] == "locked" && w.size() == 1) {
                acc.locked = true;
            } else if (w[0] == "queue" && w.size() == 2 && parseNumber(w[1], 1000, v)) {
                acc.queueSteps = uint32_t(v);
            } else if (w[0] == "matrix" && w.size() >= 3) {
                MatrixCard card;
                uint64_t r = 0, c = 0;
                // Both dimensions are 1 to 100, so they fit a byte. The word count must match
                // exactly: "matrix 2 3" needs 6 values, 9 words in all.
                if (!parseNumber(w[1], 100, r) || !parseNumber(w[2], 100, c) || r == 0 || c == 0 ||
                    w.size() != 3 + r * c)
                    return fail(error, where("matrix <rows> <columns> then rows*columns values"));
                card.rows = uint8_t(r);
                card.columns = uint8_t(c);
                for (size_t k = 3; k < w.size(); ++k) {
                    if (!parseNumber(w[k], 0xFFFF, v)) return fail(error, where("bad matrix value"));
                    card.values.push_back(uint16_t(v));
                }
                acc.matrixCard = std::move(card);
            } else if (w[0] == "actor") {
                ActorInfo a;
                std::string why;
                if (!parseActor(w, a, why)) return fail(error, where(why));
                if (acc.actors.size() >= kMaxActors) return fail(error, where("more than 3 actors"));
                // parsed already contains the current account, so this finds a repeat within it as
                // well as in earlier ones.
                for (const auto& other : parsed)
                    if (other.findActor(a.name)) return fail(error, where("actor name repeated"));
                acc.actors.push_back(std::move(a));
            } else {
                return fail(error, where("unknown line '" + std::string(w[0]) + "'"));
            }
        }
        if (end == text.size()) break;
    }
    // Reached only when every line was accepted; after an error the store still holds its former
    // accounts.
    accounts_ = std::move(parsed);
    return true;
}

// Whatever is written here must be readable by parse, so a new field needs a change in both.
std::string AccountStore::format() const {
    std::ostringstream out;
    out << "# loopback login server accounts (see server/README.md)\n";
    for (const auto& acc : accounts_) {
        out << "account " << acc.name << ' ' << acc.password.format() << '\n';
        if (acc.locked) out << "locked\n";
        if (acc.queueSteps) out << "queue " << acc.queueSteps << '\n';
        if (acc.matrixCard) {
            // The casts matter: a stream prints a uint8_t as a character, not as a number.
            out << "matrix " << unsigned(acc.matrixCard->rows) << ' ' << unsigned(acc.matrixCard->columns);
            for (uint16_t v : acc.matrixCard->values) out << ' ' << v;
            out << '\n';
        }
        for (const auto& a : acc.actors) {
            out << "actor " << a.name << " level=" << unsigned(a.level) << " sex=" << unsigned(a.sex)
                << " nation=" << unsigned(a.nation) << " profession=" << unsigned(a.profession) << " face=" << a.faceId
                << " map=" << a.mapId;
            // An appearance of zeros only is left out of the line.
            bool any = false;
            for (uint8_t b : a.appearance) any = any || b != 0;
            if (any) out << " appearance=" << toHex(a.appearance.data(), a.appearance.size());
            out << '\n';
        }
    }
    return out.str();
}

// A missing file is an error here, not an empty store. Any failure leaves the current accounts in
// place.
bool AccountStore::load(const std::string& path, std::string* error) {
    std::string text;
    std::string why;
    switch (hostcommon::AtomicFileWriter::read(path, text, kAccountFileLimit, &why)) {
        case hostcommon::AtomicFileWriter::ReadResult::kMissing:
            return fail(error, "cannot open " + path + ": no such file");
        case hostcommon::AtomicFileWriter::ReadResult::kFailed:
            return fail(error, why);
        case hostcommon::AtomicFileWriter::ReadResult::kRead:
            break;
    }
    return parse(text, error);
}

bool AccountStore::save(const std::string& path, std::string* error) const {
    // Under the folder's lock the file is read again and the accounts that
    // another writer (another server, --add-account) put there since are kept
    // beside this store's own; a file that cannot be read or is not valid is
    // never replaced.
    auto merge = [this, &path](hostcommon::AtomicFileWriter::ReadResult found, std::string& content, std::string* why) {
        // Works on a copy: the accounts taken over from the disk go into the file only, not into
        // this store. Its own accounts come first, the others follow in file order.
        AccountStore merged;
        merged.accounts_ = accounts_;
        if (found == hostcommon::AtomicFileWriter::ReadResult::kRead) {
            AccountStore onDisk;
            std::string parseError;
            if (!onDisk.parse(content, &parseError))
                return fail(why, path + " is not a valid account file, not replaced: " + parseError);
            for (Account& other : onDisk.accounts_) {
                if (merged.find(other.name)) continue;  // this store's own version holds
                // An actor name is unique over all accounts: one taken meanwhile stays with this store's account.
                other.actors.erase(std::remove_if(other.actors.begin(), other.actors.end(),
                                                  [&](const ActorInfo& a) { return merged.actorNameTaken(a.name); }),
                                   other.actors.end());
                merged.accounts_.push_back(std::move(other));
            }
        }
        content = merged.format();
        return true;
    };
    hostcommon::AtomicFileWriter::Options options;
    options.mode = kAccountFileMode;
    options.readLimit = kAccountFileLimit;
    std::string why;
    if (!hostcommon::AtomicFileWriter::update(path, merge, options, &why)) return fail(error, why);
    return true;
}

}  // namespace loopback
