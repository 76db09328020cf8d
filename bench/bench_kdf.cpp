// Key derivation cost: our PBKDF2-HMAC-SHA256 at the engine's 1,000,000
// iterations against OpenSSL's PKCS5_PBKDF2_HMAC and against the floor set by
// 2,000,000 bare SHA-256 compressions (two per iteration), plus two
// derivations at once in each way the pair can run.
//
//   kaldren_bench --benchmark_filter=Kdf
//
// prints the usual table and then the ratios the derivation is judged by.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/pbkdf2.h"
#include "engine/sha256_kernels.h"

namespace {

using namespace kaldren;

constexpr std::uint32_t ITERS = 1'000'000;
// Two compressions per iteration gives 2,000,000. That is a multiple of 64, so the 64-block runs
// in Kdf_Bound and Kdf_BoundOpenSsl cover it exactly in 31,250 calls.
constexpr std::uint64_t COMPRESSIONS = 2 * std::uint64_t{ITERS};

// A password joined to a drive identifier, the engine's usual input.
const std::string PASSWORD =
    "correct horse battery staple:3f9a0c7d2b8e4f61a5c7d9e0b1f2a3c4d5e6f708192a3b4c5d6e7f8091a2b3c4";
const std::array<std::uint8_t, 16> SALT = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Views the password's characters without a terminator; the span stays valid because PASSWORD
// lives for the whole program.
std::span<const std::uint8_t> password_bytes() {
    return {reinterpret_cast<const std::uint8_t*>(PASSWORD.data()), PASSWORD.size()};
}

// Restores the derivation's defaults when a benchmark ends.
struct Settings {
    // Constructed only after skip_without_hardware has passed, so a skipped benchmark never
    // changes the derivation's settings.
    explicit Settings(bool portable, detail::Pbkdf2PairMode mode) {
        detail::pbkdf2_force_portable(portable);
        detail::pbkdf2_set_pair_mode(mode);
    }
    // Resets to hardware-allowed and automatic pairing whatever the constructor set, so the next
    // benchmark starts from the defaults.
    ~Settings() {
        detail::pbkdf2_force_portable(false);
        detail::pbkdf2_set_pair_mode(detail::Pbkdf2PairMode::automatic);
    }
};

// Portable runs always proceed. Hardware runs are marked as errors when the CPU lacks the SHA
// extensions, which also keeps them out of the ratios.
bool skip_without_hardware(benchmark::State& state, bool portable) {
    if (!portable && !detail::pbkdf2_hardware_available()) {
        state.SkipWithError("no SHA extensions on this CPU");
        return true;
    }
    return false;
}

void Kdf_Ours(benchmark::State& state, bool portable) {
    if (skip_without_hardware(state, portable)) return;
    Settings settings(portable, detail::Pbkdf2PairMode::automatic);
    std::array<std::uint8_t, 32> key{};
    for (auto _ : state) {
        // One full derivation of 1,000,000 iterations per timed iteration, writing a 32-byte key.
        pbkdf2_hmac_sha256(password_bytes(), SALT, ITERS, key);
        benchmark::DoNotOptimize(key.data());
    }
    // Called while settings is still alive, so the label names the backend that the forced
    // settings selected.
    state.SetLabel(detail::pbkdf2_backend_name());
}

void Kdf_OpenSsl(benchmark::State& state) {
    std::array<std::uint8_t, 32> key{};
    for (auto _ : state) {
        // OpenSSL takes char pointers and int lengths, hence the casts. Password, salt, count and
        // key length are the same as in Kdf_Ours.
        PKCS5_PBKDF2_HMAC(PASSWORD.data(), static_cast<int>(PASSWORD.size()), SALT.data(),
                          static_cast<int>(SALT.size()), ITERS, EVP_sha256(),
                          static_cast<int>(key.size()), key.data());
        benchmark::DoNotOptimize(key.data());
    }
}

// The bound: as many dependent compressions as one derivation needs, fed in
// 4 KiB runs so call overhead vanishes.
void Kdf_Bound(benchmark::State& state, bool portable) {
    if (skip_without_hardware(state, portable)) return;
    const detail::Sha256Backend& backend =
        portable ? detail::sha256_portable_backend() : detail::sha256_hardware_backend();
    constexpr std::uint64_t RUN = 64;
    std::vector<std::uint8_t> data(RUN * 64, 0x5a);
    for (auto _ : state) {
        std::uint32_t h[8];
        // Each timed iteration starts from the SHA-256 initial state. h is carried from call to
        // call, so every compression depends on the one before, as in the derivation's chain.
        std::copy(std::begin(detail::SHA256_IV), std::end(detail::SHA256_IV), h);
        // 31,250 calls of 64 blocks (4096 bytes) each.
        for (std::uint64_t done = 0; done < COMPRESSIONS; done += RUN) {
            backend.compress(h, data.data(), RUN);
        }
        benchmark::DoNotOptimize(h);
    }
    state.SetLabel(backend.name);
}

// The same bound through OpenSSL's own (assembly) SHA-256.
void Kdf_BoundOpenSsl(benchmark::State& state) {
    std::vector<std::uint8_t> data(4096, 0x5a);
    std::uint8_t digest[32];
    // One context serves all iterations; EVP_DigestInit_ex resets it at the start of each, and it
    // is freed after the loop.
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    for (auto _ : state) {
        EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
        // Each update is 4096 bytes, or 64 blocks, so this loop also makes 31,250 updates;
        // EVP_DigestFinal_ex adds the padding block.
        for (std::uint64_t done = 0; done < COMPRESSIONS; done += data.size() / 64) {
            EVP_DigestUpdate(ctx, data.data(), data.size());
        }
        EVP_DigestFinal_ex(ctx, digest, nullptr);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(ctx);
}

void Kdf_Pair(benchmark::State& state, bool portable, detail::Pbkdf2PairMode mode) {
    if (skip_without_hardware(state, portable)) return;
    Settings settings(portable, mode);
    // A second salt, so the pair derives two different keys rather than the same one twice.
    const std::array<std::uint8_t, 16> salt_b = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    std::array<std::uint8_t, 32> key_a{};
    std::array<std::uint8_t, 32> key_b{};
    for (auto _ : state) {
        // Both derivations use ITERS and run in the pair mode held by settings.
        pbkdf2_hmac_sha256_x2({password_bytes(), SALT, key_a}, {password_bytes(), salt_b, key_b},
                              ITERS);
        benchmark::DoNotOptimize(key_a.data());
        benchmark::DoNotOptimize(key_b.data());
    }
    state.SetLabel(detail::pbkdf2_backend_name());
}

using Mode = detail::Pbkdf2PairMode;

// Each run is a tenth to half a second; a fixed count keeps the whole set
// well under a minute. Real time, since the threaded pair uses two cores.
#define KDF_BENCH(name, iters, ...)      \
    BENCHMARK_CAPTURE(name, __VA_ARGS__) \
        ->Iterations(iters)              \
        ->UseRealTime()                  \
        ->Unit(benchmark::kMillisecond)

// BENCHMARK_CAPTURE names this run "Kdf_Ours/sha_ni" followed by the iteration and real-time
// suffixes, and that is the prefix RatioReporter::find looks up.
KDF_BENCH(Kdf_Ours, 10, sha_ni, false);
KDF_BENCH(Kdf_Ours, 4, portable, true);
KDF_BENCH(Kdf_Bound, 10, sha_ni, false);
KDF_BENCH(Kdf_Bound, 4, portable, true);
// Registered without KDF_BENCH because no arguments are captured, but with the same real time and
// unit.
BENCHMARK(Kdf_OpenSsl)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Kdf_BoundOpenSsl)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
KDF_BENCH(Kdf_Pair, 10, sha_ni_auto, false, Mode::automatic);
KDF_BENCH(Kdf_Pair, 10, sha_ni_interleaved, false, Mode::interleaved);
KDF_BENCH(Kdf_Pair, 10, sha_ni_threads, false, Mode::threads);
KDF_BENCH(Kdf_Pair, 4, portable_interleaved, true, Mode::interleaved);
KDF_BENCH(Kdf_Pair, 4, portable_threads, true, Mode::threads);

// Console output as usual, then the ratios between the runs above.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // Keyed by full run name. Runs that errored, such as skipped hardware runs, are left
            // out, so any ratio that needs them prints nothing.
            if (!r.error_occurred) seconds_[r.benchmark_name()] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The base Finalize runs first, so the ratios follow the finished table.
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n");
        // Each ratio is the first named time over the second. OpenSSL's time over ours gives a
        // speed-up; ours over a bound shows how far above the bound ours runs, e.g. 250 ms over
        // 200 ms prints 1.25.
        ratio("ours(sha_ni) speed-up over PKCS5_PBKDF2_HMAC", "Kdf_OpenSsl", "Kdf_Ours/sha_ni");
        ratio("ours(sha_ni) / bound(sha_ni)", "Kdf_Ours/sha_ni", "Kdf_Bound/sha_ni");
        ratio("ours(sha_ni) / bound(OpenSSL SHA-256)", "Kdf_Ours/sha_ni", "Kdf_BoundOpenSsl");
        // Pair time over single time: near 1 means both keys cost about one derivation, near 2
        // means no gain over two in a row.
        ratio("x2 auto / one (sha_ni)", "Kdf_Pair/sha_ni_auto", "Kdf_Ours/sha_ni");
        ratio("x2 interleaved / one (sha_ni)", "Kdf_Pair/sha_ni_interleaved", "Kdf_Ours/sha_ni");
        ratio("x2 threads / one (sha_ni)", "Kdf_Pair/sha_ni_threads", "Kdf_Ours/sha_ni");
        ratio("ours(portable) speed-up over PKCS5_PBKDF2_HMAC", "Kdf_OpenSsl", "Kdf_Ours/portable");
        ratio("ours(portable) / bound(portable)", "Kdf_Ours/portable", "Kdf_Bound/portable");
        ratio("x2 interleaved / one (portable)", "Kdf_Pair/portable_interleaved",
              "Kdf_Ours/portable");
        ratio("x2 threads / one (portable)", "Kdf_Pair/portable_threads", "Kdf_Ours/portable");
    }

  private:
    void ratio(const char* what, const std::string& num, const std::string& den) {
        const auto n = find(num);
        const auto d = find(den);
        // A run that find cannot locate reads as 0, and its line is then left out.
        if (n > 0 && d > 0) std::printf("%-50s %6.2f\n", what, n / d);
    }
    // Returns the first stored time, in map order, whose name is prefix itself or starts with
    // prefix followed by "/"; returns 0 when none matches.
    double find(const std::string& prefix) const {
        // Names carry an "/iterations:N/real_time" suffix.
        for (const auto& [name, t] : seconds_) {
            // rfind at position 0 is a starts-with test. The added "/" keeps a prefix such as
            // "Kdf_Pair/sha_ni" from matching "Kdf_Pair/sha_ni_auto".
            if (name.rfind(prefix + "/", 0) == 0 || name == prefix) return t;
        }
        return 0;
    }
    // Adjusted real time per run, in each run's own unit; every run here uses milliseconds, so the
    // ratios carry no unit.
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Unknown flags end the program with status 1 before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    // The custom reporter takes the place of the default console output.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
