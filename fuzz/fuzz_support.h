#pragma once
// Shared pieces of the fuzz targets: a private scratch folder that every state
// path points into (never the real home), input files written into it, and a
// loud failure for a broken invariant.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace kaldren::fuzz {

// The scratch folder of this process. The first call creates it under the
// temporary folder ($TMPDIR), points HOME at it, re-derives every state path
// (init_paths) and creates the configuration folders; it is removed when the
// process exits normally. Every target calls it before anything else, in
// LLVMFuzzerInitialize and at the start of each input: until then the state
// paths name the real home.
struct Sandbox {
    std::filesystem::path root;    // everything below this is ours
    std::filesystem::path home;    // HOME; CONFIG_DIR is home/.kaldren
    std::filesystem::path script;  // the program's folder (no portable flag)
    std::filesystem::path work;    // input files of the targets
    std::filesystem::path drive;   // stands in for a USB drive's root folder
};
const Sandbox& sandbox();

// Replaces `path` with exactly `data` (plain write, no fsync: the scratch
// folder is thrown away).
void write_input(const std::filesystem::path& path, std::span<const std::uint8_t> data);
void write_input(const std::filesystem::path& path, std::string_view data);
std::string read_all(const std::filesystem::path& path);

// Prints what broke and aborts, which libFuzzer reports as a crash with the input.
[[noreturn]] void fail(const std::string& what);
inline void check(bool ok, const char* what) {
    if (!ok) fail(what);
}
inline void check(bool ok, const std::string& what) {
    if (!ok) fail(what);
}

// The drive identifier mixed into every key of the decrypt target and its seeds.
inline constexpr std::string_view FUZZ_USB_ID =
    "6b616c6472656e2d66757a7a2d7573622d6964656e7469666965722d30303031";
// The password the decrypt target tries. Most seed containers use another one
// (the wrong-password path); a few use this one for the real or the decoy
// slot, so the success path is reached too.
inline constexpr std::string_view FUZZ_PASSWORD = "pw";

}  // namespace kaldren::fuzz
