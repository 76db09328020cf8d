// Opening a container that has a decoy slot must take the same time whichever
// of its two passwords is typed: real and decoy keys are derived together.
// Each pair of benchmarks below should report the same time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/constants.h"
#include "core/paths.h"
#include "engine/file_ops.h"

namespace fs = std::filesystem;

namespace {

const std::string kUsb(64, 'c');

// A folder with one container per cipher, made once; state files go there too.
struct Fixture {
    fs::path dir;
    fs::path containers[3];
    Fixture() {
        char tmpl[] = "/tmp/kaldren-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
        kaldren::init_paths(dir, dir);
        for (int cipher = 0; cipher < 3; ++cipher) {
            const fs::path src = dir / ("file" + std::to_string(cipher));
            std::ofstream(src) << std::string(1024, 'r');
            containers[cipher] =
                kaldren::encrypt_file(src, "real password", kUsb, 0, "duress password",
                                      std::vector<std::uint8_t>(1024, 'd'), cipher);
        }
    }
    ~Fixture() { fs::remove_all(dir); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_VerifyWithDecoy(benchmark::State& state) {
    const int cipher = static_cast<int>(state.range(0));
    const char* pw = state.range(1) ? "duress password" : "real password";
    for (auto _ : state) {
        auto r = kaldren::verify_file(fixture().containers[cipher], pw, kUsb);
        if (!r.ok) state.SkipWithError("did not open");
    }
    state.SetLabel(std::string(state.range(1) ? "duress" : "real") + " password");
}

void BM_DecryptWithDecoy(benchmark::State& state) {
    const int cipher = static_cast<int>(state.range(0));
    const char* pw = state.range(1) ? "duress password" : "real password";
    const fs::path& c = fixture().containers[cipher];
    const fs::path copy = c.parent_path() / ("copy" + std::to_string(cipher) + ".kaldren");
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(c, copy, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        kaldren::decrypt_file(copy, pw, kUsb);
    }
    state.SetLabel(std::string(state.range(1) ? "duress" : "real") + " password");
}

}  // namespace

BENCHMARK(BM_VerifyWithDecoy)
    ->ArgNames({"cipher", "duress"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_DecryptWithDecoy)
    ->ArgNames({"cipher", "duress"})
    ->ArgsProduct({{0, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
