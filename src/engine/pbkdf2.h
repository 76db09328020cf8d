#pragma once
// PBKDF2-HMAC-SHA256: the one key-derivation primitive of the engine. Every
// container slot and backup blob pays 1,000,000 iterations of it, so callers
// go through these two functions and never call a library KDF directly.
//
// The iterations run as bare SHA-256 compressions on precomputed HMAC states,
// on the CPU's SHA extensions when it has them and in portable code otherwise.
#include <cstdint>
#include <optional>
#include <span>

namespace kaldren {

// Derives out.size() bytes from password and salt. `out` must not overlap
// password or salt. Throws std::invalid_argument when iterations is 0.
void pbkdf2_hmac_sha256(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                        std::uint32_t iterations, std::span<std::uint8_t> out);

// One of two independent derivations computed together by pbkdf2_hmac_sha256_x2.
struct Pbkdf2Job {
    std::span<const std::uint8_t> password;
    std::span<const std::uint8_t> salt;
    std::span<std::uint8_t> out;
};

// Computes two independent derivations with the same iteration count at once.
// The result of each equals pbkdf2_hmac_sha256 on its own inputs.
void pbkdf2_hmac_sha256_x2(const Pbkdf2Job& a, const Pbkdf2Job& b, std::uint32_t iterations);

namespace detail {

// Hooks for tests and benchmarks; the product leaves them at their defaults.

// The SHA-256 implementations a derivation can run on, fastest first. The
// automatic choice is the first one this CPU supports.
enum class Pbkdf2Path { sha_ni, portable_bmi2, portable };

bool pbkdf2_path_available(Pbkdf2Path path);

struct Sha256Backend;
// The SHA-256 compression kernels of a path.
const Sha256Backend& sha256_backend_for(Pbkdf2Path path);

// Makes the following derivations run on `path` (throws std::invalid_argument
// if this CPU lacks it); std::nullopt restores the automatic choice.
void pbkdf2_force_path(std::optional<Pbkdf2Path> path);

// While on, derivations use the fastest portable implementation even if the
// CPU has the SHA extensions.
void pbkdf2_force_portable(bool on);

// Name of the implementation the next derivation uses: "sha-ni",
// "portable-bmi2" or "portable".
const char* pbkdf2_backend_name();

// How pbkdf2_hmac_sha256_x2 runs its two derivations: `automatic` picks the
// better one for the active implementation.
enum class Pbkdf2PairMode { automatic, interleaved, threads };
void pbkdf2_set_pair_mode(Pbkdf2PairMode mode);

}  // namespace detail

}  // namespace kaldren
