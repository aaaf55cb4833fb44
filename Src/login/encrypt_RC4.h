// The one cipher of the login dialogue: RC4 that discards the first 1024
// keystream bytes. Every ciphered field uses a fresh key state (makeKey, one
// encrypt or decrypt over the field, freeKey). Keys arrive at run time.
#pragma once
#include <cstdint>
#include "ModuleAlloc.h"

// The abstract cipher; no virtual destructor (instances live for the library's life).
class encrypt_algorithm {
public:
    // A new key state from the key; false (and *state null) for an empty key.
    virtual bool makeKey(const uint8_t* key, uint32_t keyLength, void** state, uint32_t* stateSize) = 0;
    // False, and nothing done, for a null state.
    virtual bool freeKey(void* state) = 0;
    // Ciphers the bytes in place; *result = data, *resultLength = length.
    virtual bool decrypt(uint8_t* data, uint32_t length, uint8_t** result, uint32_t* resultLength, void* state) = 0;
    virtual bool encrypt(uint8_t* data, uint32_t length, uint8_t** result, uint32_t* resultLength, void* state) = 0;

protected:
    ~encrypt_algorithm() = default;
};

struct RC4State {
    uint8_t S[256];
    uint8_t i;
    uint8_t j;
};
static_assert(sizeof(RC4State) == 258, "the key state is 258 bytes");

constexpr uint32_t kRc4Discard = 1024;

// Key schedule into the given state, or into a new one from the module heap
// when state is null; then, unless noDiscard, drops 1024 keystream bytes.
// Null for an empty key (the schedule cycles through the key) or when no
// memory could be had.
RC4State* rc4Init(const uint8_t* key, uint32_t keyLength, RC4State* state, bool noDiscard) noexcept;
// length keystream bytes: output[k] = input[k] ^ keystream[k], or only advances
// the state when input is null. A null state does nothing.
void rc4Crypt(const uint8_t* input, uint8_t* output, uint32_t length, RC4State* state) noexcept;

class encrypt_RC4 final : public encrypt_algorithm, public ModuleAlloc {
public:
    bool makeKey(const uint8_t* key, uint32_t keyLength, void** state, uint32_t* stateSize) override;
    bool freeKey(void* state) override;
    bool decrypt(uint8_t* data, uint32_t length, uint8_t** result, uint32_t* resultLength, void* state) override;
    bool encrypt(uint8_t* data, uint32_t length, uint8_t** result, uint32_t* resultLength, void* state) override;
};

// One fresh state of the key over the whole field, in place: what every user of
// the cipher does for one field. False (data untouched) for an empty key.
bool rc4CipherField(encrypt_algorithm& cipher, const uint8_t* key, uint32_t keyLength, uint8_t* data,
                    uint32_t length) noexcept;
