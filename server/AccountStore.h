// The accounts of the loopback login server and their text file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PasswordHash.h"

namespace loopback {

constexpr size_t kActorRecordSize = 105;
constexpr size_t kAppearanceSize = 65;
constexpr size_t kMaxActors = 3;

struct ActorInfo {
    std::string name;  // 1 to 31 bytes, no blank
    uint8_t level = 1;
    uint8_t sex = 0;
    uint8_t nation = 0;
    uint8_t profession = 0;
    uint32_t faceId = 0;
    std::array<uint8_t, kAppearanceSize> appearance{};
    uint32_t mapId = 1;  // the map the actor enters the game on

    // The 105-byte record as it goes on the wire: name zero-padded in 32 bytes.
    Bytes record() const;
};

// A security card: rows x columns cells of values the player reads off the card.
struct MatrixCard {
    uint8_t rows = 0;
    uint8_t columns = 0;
    std::vector<uint16_t> values;  // row-major, rows * columns entries

    bool valid() const { return rows > 0 && columns > 0 && values.size() == size_t(rows) * columns; }
    uint16_t at(uint8_t row, uint8_t column) const { return values[size_t(row) * columns + column]; }
};

struct AccountOptions {
    bool locked = false;  // held elsewhere: the unlock step follows actor selection
    std::optional<MatrixCard> matrixCard;
    uint32_t queueSteps = 0;        // queue positions sent before the game is entered
    std::vector<ActorInfo> actors;  // at most kMaxActors
    uint32_t hashIterations = PasswordHash::kDefaultIterations;
};

struct Account {
    std::string name;
    PasswordHash password;
    bool locked = false;
    std::optional<MatrixCard> matrixCard;
    uint32_t queueSteps = 0;
    std::vector<ActorInfo> actors;

    const ActorInfo* findActor(std::string_view actorName) const;
};

// Names of accounts and actors: 1 to 31 bytes, no blank, no control byte.
bool validName(std::string_view name);

class AccountStore {
public:
    // False when the name is invalid or taken, an actor is invalid, or no salt could be made.
    bool add(std::string_view name, std::string_view password, const AccountOptions& options,
             std::string* error = nullptr);
    bool remove(std::string_view name);
    Account* find(std::string_view name);
    const Account* find(std::string_view name) const;
    bool actorNameTaken(std::string_view actorName) const;
    const std::vector<Account>& accounts() const { return accounts_; }
    std::vector<Account>& accounts() { return accounts_; }

    // Text form; parse replaces the store's accounts only when the whole text is valid.
    bool parse(std::string_view text, std::string* error = nullptr);
    std::string format() const;
    bool load(const std::string& path, std::string* error = nullptr);
    // Written to a temporary file beside it and renamed, so a crash leaves the old file.
    bool save(const std::string& path, std::string* error = nullptr) const;

private:
    std::vector<Account> accounts_;
};

}  // namespace loopback
