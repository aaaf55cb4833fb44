// The stream cipher: published keystreams from byte 1024 on, references for the
// long keys from an independent implementation, the key-state life cycle.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <string>
#include <vector>

#include "encrypt_RC4.h"
#include "host/morvek/StandIn.h"
#include "support/LoginMessages.h"

namespace {
using loginmsg::Bytes;
using loginmsg::hex;

// Plain RC4 keystream (no discard) of the key, from OpenSSL's legacy provider.
Bytes opensslKeystream(const Bytes& key, size_t length) {
    // The statics load each provider once, on the first call, and keep it for the rest of the
    // process. RC4 lives in OpenSSL's legacy provider, and loading any provider explicitly turns
    // off the automatic loading of the default one, so both are named.
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
    (void)legacy;
    (void)deflt;
    Bytes out(length, 0);
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The first init picks the cipher without a key, because the key length has to be set before
    // the key is read; RC4 otherwise expects 16 bytes. The && chain stops at the first failure, so
    // a null cipher or context is never used.
    bool ok = cipher && ctx && EVP_EncryptInit_ex2(ctx, cipher, nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(key.size())) == 1 &&
              EVP_EncryptInit_ex2(ctx, nullptr, key.data(), nullptr, nullptr) == 1;
    // Encrypting zeros leaves the bare keystream, since x ^ 0 = x.
    const Bytes zeros(length, 0);
    int written = 0;
    ok = ok && EVP_EncryptUpdate(ctx, out.data(), &written, zeros.data(), static_cast<int>(length)) == 1 &&
         static_cast<size_t>(written) == length;
    // Both free calls accept null, so they also run after a failed fetch. A failure is only
    // recorded: ASSERT macros need a void function, and this one still returns a buffer of the
    // requested length.
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    if (!ok) ADD_FAILURE() << "OpenSSL's RC4 is not available";
    return out;
}

// One field as the library's users cipher it: fresh state, one call, free.
Bytes cipherField(const Bytes& key, Bytes data) {
    // The data comes in by value, is ciphered in place and handed back, so the caller's bytes stay
    // as they were. The checks are EXPECTs because the function returns a value.
    encrypt_RC4 rc4;
    void* state = nullptr;
    uint32_t size = 0;
    EXPECT_TRUE(rc4.makeKey(key.data(), static_cast<uint32_t>(key.size()), &state, &size));
    // The state size does not depend on the key: the tests come through here with keys of 1 to 256
    // bytes.
    EXPECT_EQ(size, 258u);
    uint8_t* result = nullptr;
    uint32_t resultLength = 0;
    EXPECT_TRUE(rc4.encrypt(data.data(), static_cast<uint32_t>(data.size()), &result, &resultLength, state));
    // The result has to point at the input buffer itself. That is why returning data returns the
    // ciphered bytes, and why there is no second buffer to free.
    EXPECT_EQ(result, data.data());
    EXPECT_EQ(resultLength, data.size());
    EXPECT_TRUE(rc4.freeKey(state));
    return data;
}

// Both strings go through hex(), which takes digits with or without spaces between them.
struct Vector1024 {
    const char* key;
    const char* at1024;  // keystream bytes 1024..1039
};

// RC4 test vectors for key lengths of 40 to 256 bits, keystream at offset 1024.
const Vector1024 kPublished[] = {
    {"0102030405", "30 ab bc c7 c2 0b 01 60 9f 23 ee 2d 5f 6b b7 df"},
    {"01020304050607", "8e cb 67 a9 ba 1f 55 a5 a0 67 e2 b0 26 a3 67 6f"},
    {"0102030405060708", "c6 d0 e7 b2 26 25 9f a9 02 34 90 b2 61 67 ad 1d"},
    {"0102030405060708090a", "f4 49 03 1d e3 12 81 4e c6 f3 19 29 1f 4a 05 16"},
    {"0102030405060708090a0b0c0d0e0f10", "bd f0 32 4e 60 83 dc c6 d3 ce dd 3c a8 c5 3c 16"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", "93 61 0d 52 3d 1d 3f 00 62 b3 c2 a3 bb c7 c7 f0"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20",
     "7f ec 5b fd 9f 9b 89 ce 65 48 30 90 92 d7 e9 58"},
    {"833222772a", "78 28 d0 74 11 9c ab 5c 22 b2 94 d7 a9 bf a0 bb"},
    {"1910833222772a", "42 da ac 6a 8f 9a b9 a7 fd 13 7c 60 37 82 56 82"},
    {"641910833222772a", "bd a6 4f 65 27 6d 2a ac b8 f9 02 12 20 3a 80 8e"},
    {"8b37641910833222772a", "31 18 5a 6d 69 6f 0c fa 9b 42 80 8b 38 e1 32 a2"},
    {"ebb46227c6cc8b37641910833222772a", "b5 15 a8 c5 01 17 54 f5 90 03 05 8b db 81 51 4e"},
    {"c109163908ebe51debb46227c6cc8b37641910833222772a", "f5 85 4c db 76 c8 89 e3 ad 63 35 4e 5f 72 75 e3"},
    {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a",
     "34 77 c7 f7 64 a4 1b ac ef f9 0b f1 4f 92 b7 cc"},
};

// Bytes 0 to 1023 of the keystream have to be dropped by the key set-up, so the first byte a user
// ciphers meets byte 1024. The reference runs for 1040 bytes, 1024 skipped plus the 16 in the
// table; checking the table first tells a bad entry from a bad cipher.
TEST(Rc4Test, FirstBytesUsedArePublishedKeystreamFrom1024) {
    for (const Vector1024& v : kPublished) {
        const Bytes key = hex(v.key);
        const Bytes expected = hex(v.at1024);
        // The table itself, checked against the independent implementation.
        const Bytes reference = opensslKeystream(key, 1040);
        EXPECT_EQ(Bytes(reference.begin() + 1024, reference.end()), expected) << "table entry " << v.key;
        EXPECT_EQ(cipherField(key, Bytes(16, 0)), expected) << "key " << v.key;
    }
}

TEST(Rc4Test, LongKeysMatchTheReference) {
    // 256 is the longest key RC4 takes and the first length that no longer fits in a byte; 255 is
    // the last that does.
    for (size_t length : {1u, 4u, 105u, 255u, 256u}) {
        Bytes key(length);
        // The product is cut to 8 bits: index 0 gives 11, index 7 gives 270 - 256 = 14. As 37 is
        // odd, no value repeats within 256 bytes, so a misplaced key byte shows.
        for (size_t i = 0; i < length; ++i) key[i] = static_cast<uint8_t>(i * 37 + 11);
        // 300 bytes take the cipher's 8-bit index past its wrap at 256 within one call.
        Bytes plain(300);
        for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i);
        const Bytes stream = opensslKeystream(key, 1024 + plain.size());
        Bytes expected(plain.size());
        for (size_t i = 0; i < plain.size(); ++i) expected[i] = plain[i] ^ stream[1024 + i];
        EXPECT_EQ(cipherField(key, plain), expected) << "key length " << length;
    }
}

TEST(Rc4Test, EveryByteOfA256ByteKeyCounts) {
    Bytes key(256, 0x5C);
    const Bytes base = cipherField(key, Bytes(32, 0));
    // Only the last key byte changes, from 0x5C to 0x5D. A key schedule that stopped one byte
    // short would give the same stream twice.
    key[255] ^= 1;
    EXPECT_NE(cipherField(key, Bytes(32, 0)), base);
}

TEST(Rc4Test, EncryptThenDecryptWithFreshStatesGivesThePlainBytes) {
    const Bytes key = hex("de ad be ef");
    const std::string text = "account and password, 96 bytes of the login request";
    Bytes data(text.begin(), text.end());
    encrypt_RC4 rc4;
    void* state = nullptr;
    uint32_t size = 0;
    uint8_t* result = nullptr;
    uint32_t resultLength = 0;
    ASSERT_TRUE(rc4.makeKey(key.data(), 4, &state, &size));
    ASSERT_TRUE(rc4.encrypt(data.data(), static_cast<uint32_t>(data.size()), &result, &resultLength, state));
    rc4.freeKey(state);
    EXPECT_NE(data, Bytes(text.begin(), text.end()));
    // Decryption is the same XOR, but the first state has already moved on, so it needs a new one
    // that starts at the same place. The old state is freed first because makeKey overwrites the
    // pointer.
    ASSERT_TRUE(rc4.makeKey(key.data(), 4, &state, &size));
    ASSERT_TRUE(rc4.decrypt(data.data(), static_cast<uint32_t>(data.size()), &result, &resultLength, state));
    rc4.freeKey(state);
    EXPECT_EQ(data, Bytes(text.begin(), text.end()));
}

TEST(Rc4Test, CallsOnOneStateContinueTheStream) {
    const Bytes key = hex("0102030405");
    const Bytes whole = cipherField(key, Bytes(96, 0));
    encrypt_RC4 rc4;
    void* state = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(rc4.makeKey(key.data(), 5, &state, &size));
    // 50 + 46 = 96, the length of the single call. The second call has to go on at byte 50 of the
    // stream; if each call dropped bytes again, b would differ from the tail of whole.
    Bytes a(50, 0), b(46, 0);
    uint8_t* result = nullptr;
    uint32_t resultLength = 0;
    rc4.encrypt(a.data(), 50, &result, &resultLength, state);
    rc4.encrypt(b.data(), 46, &result, &resultLength, state);
    rc4.freeKey(state);
    a.insert(a.end(), b.begin(), b.end());
    EXPECT_EQ(a, whole);
}

TEST(Rc4Test, EmptyKeyIsRefusedWithoutState) {
    encrypt_RC4 rc4;
    const uint8_t key[1] = {7};
    const standin::AllocCounters before = standin::allocCounters();
    // The outputs start with values that are neither null nor zero, so the checks show that
    // makeKey clears them on refusal and does not just leave them alone. The pointer is never
    // followed.
    void* state = reinterpret_cast<void*>(0x1);
    uint32_t size = 99;
    EXPECT_FALSE(rc4.makeKey(key, 0, &state, &size));
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(size, 0u);
    state = reinterpret_cast<void*>(0x1);
    EXPECT_FALSE(rc4.makeKey(nullptr, 5, &state, &size));
    EXPECT_EQ(state, nullptr);
    // The total count is unchanged after both refusals, so the arguments are rejected before the
    // heap is touched.
    EXPECT_EQ(standin::allocCounters().allocations, before.allocations);
    uint8_t field[4] = {1, 2, 3, 4};
    EXPECT_FALSE(rc4CipherField(rc4, key, 0, field, 4));
    EXPECT_EQ(Bytes(field, field + 4), (Bytes{1, 2, 3, 4}));
}

TEST(Rc4Test, KeyStateComesFromTheModuleHeapAndIsFreed) {
    encrypt_RC4 rc4;
    const uint8_t key[3] = {1, 2, 3};
    const standin::AllocCounters before = standin::allocCounters();
    void* state = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(rc4.makeKey(key, 3, &state, &size));
    // The count is compared with the one taken before, so blocks held elsewhere do not matter. One
    // key state is exactly one block.
    EXPECT_EQ(standin::allocCounters().blocksLive, before.blocksLive + 1);
    EXPECT_TRUE(rc4.freeKey(state));
    EXPECT_EQ(standin::allocCounters().blocksLive, before.blocksLive);
    EXPECT_FALSE(rc4.freeKey(nullptr));

    standin::failAllocationAfter(1);
    state = nullptr;
    EXPECT_FALSE(rc4.makeKey(key, 3, &state, &size));
    // The setting goes back to 0 right after the call, before the result is checked.
    standin::failAllocationAfter(0);
    EXPECT_EQ(state, nullptr);
}

TEST(Rc4Test, WithoutAStateNothingIsCipheredAndThatIsReported) {
    // A field "ciphered" without a state would go out plain.
    encrypt_RC4 rc4;
    uint8_t data[3] = {1, 2, 3};
    uint8_t* result = nullptr;
    uint32_t resultLength = 0;
    EXPECT_FALSE(rc4.encrypt(data, 3, &result, &resultLength, nullptr));
    EXPECT_FALSE(rc4.decrypt(data, 3, &result, &resultLength, nullptr));
    EXPECT_EQ(Bytes(data, data + 3), (Bytes{1, 2, 3}));
}

TEST(Rc4Test, InitWithoutDiscardAndIntoAGivenState) {
    const Bytes key = hex("0102030405");
    RC4State state;
    // The fourth argument true keeps the keystream from byte 0. On success the given state comes
    // back as the return value; here it lies on the stack and needs no free.
    ASSERT_EQ(rc4Init(key.data(), 5, &state, true), &state);
    Bytes out(16, 0);
    rc4Crypt(out.data(), out.data(), 16, &state);
    EXPECT_EQ(out, hex("b2 39 63 05 f0 3d c0 27 cc c3 52 4a 0a 11 18 a8"));  // offset 0
    // Advancing without input skips keystream bytes.
    ASSERT_EQ(rc4Init(key.data(), 5, &state, true), &state);
    // The state is set up again because the 16 bytes above had moved it on. Skipping 1024 then
    // puts the next 16 bytes at 1024 to 1039, the published entry for this same key.
    rc4Crypt(nullptr, nullptr, 1024, &state);
    Bytes at1024(16, 0);
    rc4Crypt(at1024.data(), at1024.data(), 16, &state);
    EXPECT_EQ(at1024, hex(kPublished[0].at1024));
    rc4Crypt(at1024.data(), at1024.data(), 16, nullptr);  // no state: nothing
    EXPECT_EQ(at1024, hex(kPublished[0].at1024));
    EXPECT_EQ(rc4Init(key.data(), 0, &state, false), nullptr);
}
}  // namespace
