#pragma once
// SHA-256 building blocks behind the PBKDF2 derivation. Two implementations
// exist: one on the x86 SHA extensions and a portable one. Both offer the same
// three entry points, gathered in Sha256Backend so the caller picks one at run
// time and the rest of the build needs no special compiler flags.
#include <cstdint>

namespace kaldren::detail {

inline constexpr std::uint32_t SHA256_IV[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

inline constexpr std::uint32_t SHA256_K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Chaining values of HMAC-SHA256 after the key block: `inner` has absorbed
// key^ipad, `outer` key^opad. Words in the usual order a..h.
struct HmacSha256Key {
    std::uint32_t inner[8];
    std::uint32_t outer[8];
};

// One output block of PBKDF2 in progress: `u` is the latest U_j and `acc` the
// XOR of U_1..U_j, both as the eight big-endian words of a SHA-256 digest.
struct Pbkdf2Chain {
    const HmacSha256Key* key;
    std::uint32_t u[8];
    std::uint32_t acc[8];
};

struct Sha256Backend {
    const char* name;
    // Absorbs `blocks` consecutive 64-byte blocks into state.
    void (*compress)(std::uint32_t state[8], const std::uint8_t* data, std::uint64_t blocks);
    // Advances one chain by `rounds` iterations: u = HMAC(key, u), acc ^= u.
    void (*chain1)(Pbkdf2Chain& c, std::uint32_t rounds);
    // Advances two independent chains together by the same number of iterations.
    void (*chain2)(Pbkdf2Chain& a, Pbkdf2Chain& b, std::uint32_t rounds);
};

// Always available.
const Sha256Backend& sha256_portable_backend();

// The portable code built for x86 CPUs with BMI2 (valid only when supported).
bool sha256_portable_bmi2_supported();
const Sha256Backend& sha256_portable_bmi2_backend();

// True when this CPU (and this build's target) has the SHA extensions plus the
// SSE4.1 shuffles the hardware path relies on.
bool sha256_hardware_supported();

// Only valid when sha256_hardware_supported() is true.
const Sha256Backend& sha256_hardware_backend();

}  // namespace kaldren::detail
