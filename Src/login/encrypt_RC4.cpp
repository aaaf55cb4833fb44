// Implements RC4 over a 258-byte state and offers it as a cipher object whose state travels as a
// void pointer. makeKey, encrypt or decrypt, and freeKey belong together in that order, because
// makeKey allocates what freeKey wipes and releases; rc4CipherField runs the whole sequence for
// one field. Both directions are the same XOR, so a second pass with a fresh state of the same key
// restores the data.
#define CTRL_SOURCE "..\\Src\\encrypt_RC4"
#include "encrypt_RC4.h"

#include "Log.h"
#include "SecretWipe.h"

RC4State* rc4Init(const uint8_t* key, uint32_t keyLength, RC4State* state, bool noDiscard) noexcept {
    // The key is tested before anything is allocated, so a refusal leaves nothing to free.
    if (!key || keyLength == 0) return nullptr;
    RC4State* st = state ? state : static_cast<RC4State*>(qen::allocate(sizeof(RC4State)));
    if (!st) return nullptr;
    uint8_t* S = st->S;
    for (uint32_t n = 0; n < 256; ++n) S[n] = static_cast<uint8_t>(n);
    uint8_t m = 0;
    uint32_t k = 0;
    for (uint32_t n = 0; n < 256; ++n) {
        const uint8_t t = S[n];
        // The sum wraps at 256. With the one-byte key 5, step 0 gives m = 5 and swaps S[0] with
        // S[5]; step 1 gives m = 5 + 1 + 5 = 11.
        m = static_cast<uint8_t>(m + t + key[k]);
        S[n] = S[m];
        S[m] = t;
        if (++k == keyLength) k = 0;
    }
    st->i = 0;
    st->j = 0;
    // Needs i and j at zero first, since rc4Crypt starts from them. 1024 steps are four full
    // rounds of i, which ends at 0 again.
    if (!noDiscard) rc4Crypt(nullptr, nullptr, kRc4Discard, st);
    return st;
}

void rc4Crypt(const uint8_t* input, uint8_t* output, uint32_t length, RC4State* state) noexcept {
    if (!state) return;
    uint8_t* S = state->S;
    uint8_t i = state->i;
    uint8_t j = state->j;
    if (input && output) {
        for (uint32_t k = 0; k < length; ++k) {
            i = static_cast<uint8_t>(i + 1);
            const uint8_t a = S[i];
            j = static_cast<uint8_t>(j + a);
            const uint8_t b = S[j];
            S[i] = b;
            S[j] = a;
            // The index wraps too: 200 + 100 picks S[44]. Input and output may be the same buffer,
            // as each byte is read before it is written.
            output[k] = static_cast<uint8_t>(input[k] ^ S[static_cast<uint8_t>(a + b)]);
        }
    } else {
        for (uint32_t k = 0; k < length; ++k) {
            i = static_cast<uint8_t>(i + 1);
            const uint8_t a = S[i];
            j = static_cast<uint8_t>(j + a);
            S[i] = S[j];
            S[j] = a;
        }
    }
    // Storing the indices lets the next call continue the keystream where this one stopped.
    state->i = i;
    state->j = j;
}

bool encrypt_RC4::makeKey(const uint8_t* key, uint32_t keyLength, void** state, uint32_t* stateSize) {
    if (state) *state = nullptr;
    if (stateSize) *stateSize = 0;
    if (!state) return false;
    // An empty key has no schedule: refuse it, so that the caller sends nothing.
    RC4State* st = rc4Init(key, keyLength, nullptr, false);
    if (!st) return false;
    *state = st;
    if (stateSize) *stateSize = sizeof(RC4State);
    return true;
}

bool encrypt_RC4::freeKey(void* state) {
    if (!state) return false;
    // The permutation is the key in another form: it leaves no trace in freed memory.
    wipeSecret(state, sizeof(RC4State));
    qen::deallocate(state);
    return true;
}

bool encrypt_RC4::decrypt(uint8_t* data, uint32_t length, uint8_t** result, uint32_t* resultLength, void* state) {
    // Without a state or bytes the field would go out plain: report it.
    if (!state || (!data && length != 0)) return false;
    if (data) rc4Crypt(data, data, length, static_cast<RC4State*>(state));
    if (result) *result = data;
    if (resultLength) *resultLength = length;
    return true;
}

bool encrypt_RC4::encrypt(uint8_t* data, uint32_t length, uint8_t** result, uint32_t* resultLength, void* state) {
    return decrypt(data, length, result, resultLength, state);
}

bool rc4CipherField(encrypt_algorithm& cipher, const uint8_t* key, uint32_t keyLength, uint8_t* data,
                    uint32_t length) noexcept {
    void* state = nullptr;
    uint32_t size = 0;
    if (!cipher.makeKey(key, keyLength, &state, &size)) return false;
    uint8_t* result = nullptr;
    uint32_t resultLength = 0;
    // The result is kept so that the state is freed on failure as well.
    const bool ok = cipher.encrypt(data, length, &result, &resultLength, state);
    cipher.freeKey(state);
    return ok;
}
