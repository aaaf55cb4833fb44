// Costs of the message path: one RC4-ciphered field as the login request does
// it (fresh key, 1024 bytes dropped, 96 bytes, freed) against the same work with
// OpenSSL's RC4 (goal: at most 1.2 times its time); raw RC4 throughput on 4 KB
// against OpenSSL's (no goal); building and reading the 96-byte login request
// with Buffer and BufferView against a memcpy of 96 bytes. Allocations are
// counted by allocator (OpenSSL's own go to malloc and are not among them).
//
// Why these baselines: the cipher is one the client must speak byte for byte,
// so a user who did not take the library's would take the one every Linux
// system already has, the crypto library's RC4, driven as its manual says
// (a context per key, its own key schedule, the 1024 dropped bytes
// enciphered and thrown away as the field's protocol asks); it does the same
// key set-up and the same bytes of keystream, so the ratio is what the
// library's own cipher costs over that choice. For the login request the
// user's other choice is no serialisation at all: a packed struct of the 96
// bytes copied into the send buffer and out of the receive buffer, two
// memcpys of 96 bytes. It does the least any writer and reader of those
// bytes can do, so the difference is the whole price of the checked,
// bounded reads and writes that Buffer and BufferView add.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <vector>

#include "AllocationCounters.h"
#include "Buffer.h"
#include "encrypt_RC4.h"

namespace {
const uint8_t kKey[16] = {0x3A, 0x91, 0x07, 0xC4, 0x5E, 0x22, 0xF0, 0x18,
                          0x6B, 0xD9, 0x44, 0x81, 0x0F, 0xA7, 0x53, 0xEE};

EVP_CIPHER* opensslRc4() {
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
    static EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
    (void)legacy;
    (void)deflt;
    return cipher;
}

EVP_CIPHER_CTX* opensslContext(const uint8_t* key, int length) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex2(ctx, opensslRc4(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_set_key_length(ctx, length);
    EVP_EncryptInit_ex2(ctx, nullptr, key, nullptr, nullptr);
    return ctx;
}

void BM_LoginField_Rc4(benchmark::State& state) {
    encrypt_RC4 rc4;
    uint8_t field[96] = {};
    const bench::Allocations before = bench::allocationsNow();
    for (auto _ : state) {
        void* key = nullptr;
        uint32_t size = 0;
        uint8_t* result = nullptr;
        uint32_t resultLength = 0;
        rc4.makeKey(kKey, sizeof(kKey), &key, &size);
        rc4.encrypt(field, sizeof(field), &result, &resultLength, key);
        rc4.freeKey(key);
        benchmark::DoNotOptimize(field);
    }
    bench::reportAllocations(state, before);
}
BENCHMARK(BM_LoginField_Rc4);

void BM_LoginField_OpenSsl(benchmark::State& state) {
    if (!opensslRc4()) {
        state.SkipWithError("OpenSSL's RC4 is not available");
        return;
    }
    uint8_t field[96] = {};
    uint8_t drop[1024] = {};
    const bench::Allocations before = bench::allocationsNow();
    for (auto _ : state) {
        EVP_CIPHER_CTX* ctx = opensslContext(kKey, sizeof(kKey));
        int n = 0;
        EVP_EncryptUpdate(ctx, drop, &n, drop, sizeof(drop));
        EVP_EncryptUpdate(ctx, field, &n, field, sizeof(field));
        EVP_CIPHER_CTX_free(ctx);
        benchmark::DoNotOptimize(field);
    }
    bench::reportAllocations(state, before);
}
BENCHMARK(BM_LoginField_OpenSsl);

void BM_Throughput4K_Rc4(benchmark::State& state) {
    RC4State key;
    rc4Init(kKey, sizeof(kKey), &key, false);
    std::vector<uint8_t> data(4096, 0x5A);
    const bench::Allocations before = bench::allocationsNow();
    for (auto _ : state) {
        rc4Crypt(data.data(), data.data(), static_cast<uint32_t>(data.size()), &key);
        benchmark::DoNotOptimize(data.data());
    }
    bench::reportAllocations(state, before);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_Throughput4K_Rc4);

void BM_Throughput4K_OpenSsl(benchmark::State& state) {
    if (!opensslRc4()) {
        state.SkipWithError("OpenSSL's RC4 is not available");
        return;
    }
    EVP_CIPHER_CTX* ctx = opensslContext(kKey, sizeof(kKey));
    std::vector<uint8_t> data(4096, 0x5A);
    const bench::Allocations before = bench::allocationsNow();
    for (auto _ : state) {
        int n = 0;
        EVP_EncryptUpdate(ctx, data.data(), &n, data.data(), 4096);
        benchmark::DoNotOptimize(data.data());
    }
    bench::reportAllocations(state, before);
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_Throughput4K_OpenSsl);

struct LoginFields {
    uint32_t version = 555;
    char account[32] = "player0001";
    char password[32] = "not-a-real-password";
    char machine[24] = "MACHINE-ID-0123";
    uint32_t partner = 7;
};

void BM_LoginRequest_BufferAndView(benchmark::State& state) {
    const LoginFields in;
    LoginFields out;
    const bench::Allocations before = bench::allocationsNow();
    for (auto _ : state) {
        Buffer<256> b;
        b.beginMessage(12, 25);
        b << in.version;
        b.write(in.account, 32).write(in.password, 32).write(in.machine, 24);
        b << in.partner;
        BufferView v(b.data() + kMsgHeadSize, b.offset() - kMsgHeadSize);
        v >> out.version;
        v.read(out.account, 32).read(out.password, 32).read(out.machine, 24);
        v >> out.partner;
        benchmark::DoNotOptimize(out);
    }
    bench::reportAllocations(state, before);
}
BENCHMARK(BM_LoginRequest_BufferAndView);

void BM_LoginRequest_Memcpy96(benchmark::State& state) {
    uint8_t in[96];
    std::memset(in, 0x21, sizeof(in));
    uint8_t wire[96];
    uint8_t out[96];
    const bench::Allocations before = bench::allocationsNow();
    for (auto _ : state) {
        benchmark::DoNotOptimize(in);
        std::memcpy(wire, in, 96);
        benchmark::DoNotOptimize(wire);
        std::memcpy(out, wire, 96);
        benchmark::DoNotOptimize(out);
    }
    bench::reportAllocations(state, before);
}
BENCHMARK(BM_LoginRequest_Memcpy96);
}  // namespace
