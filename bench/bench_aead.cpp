// Throughput of the two slot ciphers through the engine's streaming layer, on
// the chunk sizes the file operations use.
#include <benchmark/benchmark.h>

#include "core/constants.h"
#include "core/file_io.h"
#include "engine/aead.h"

namespace {

// One stream per iteration, so each timing covers setting up the cipher, one update over the whole
// chunk and the finish step. The arguments are cipher id, chunk size in bytes, and 1 for encrypt
// or 0 for decrypt.
void BM_Aead(benchmark::State& state) {
    const int cipher = static_cast<int>(state.range(0));
    const std::size_t chunk = static_cast<std::size_t>(state.range(1));
    const bool encrypt = state.range(2) != 0;
    kaldren::Key32 key;
    const kaldren::Bytes nonce(12, 7);
    kaldren::Bytes buf(chunk, 0x5a);
    for (auto _ : state) {
        kaldren::AeadStream s(
            cipher, key, nonce,
            encrypt ? kaldren::AeadStream::Mode::Encrypt : kaldren::AeadStream::Mode::Decrypt);
        // Output goes back into buf, so later iterations work on the previous iteration's output.
        s.update(buf, buf.data());
        if (encrypt)
            benchmark::DoNotOptimize(s.finish_encrypt());
        else
            benchmark::DoNotOptimize(s.finish_decrypt(kaldren::Bytes(16)));
    }
    // Bytes per run are iterations times chunk, e.g. 50 iterations of 1 MiB give 50 MiB.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk));
    state.SetLabel(
        std::string(cipher == kaldren::CIPHER_AES ? "AES-256-GCM" : "ChaCha20-Poly1305") +
        (encrypt ? " encrypt" : " decrypt"));
}

}  // namespace

// Eight runs: two ciphers, chunks of 16 KiB (16 << 10 = 16384) and 1 MiB, encrypt then decrypt.
BENCHMARK(BM_Aead)
    ->ArgNames({"cipher", "chunk", "enc"})
    ->ArgsProduct({{kaldren::CIPHER_AES, kaldren::CIPHER_CHACHA20}, {16 << 10, 1 << 20}, {1, 0}});
