// Portable SHA-256 for CPUs without the SHA extensions. The PBKDF2 chain is
// written so that the compiler sees the whole compression unrolled with the
// padding words of the fixed-size HMAC messages as constants, so the message
// schedule folds those words away.
//
// The same source is compiled twice on x86: once for any x86-64 and once for
// CPUs with BMI2, whose non-destructive rotate (rorx) saves a register copy
// per rotation; the CPUs that most often lack the SHA extensions have it.
#include <bit>
#include <cstdint>
#include <utility>

#include "engine/sha256_kernels.h"

namespace kaldren::detail {
namespace {

#define KALDREN_INLINE inline __attribute__((always_inline))

// Without a copying rotate the nested forms need one register copy instead of
// three; with rorx the flat forms are shorter on the critical path.
template <bool Rorx>
KALDREN_INLINE std::uint32_t big_sigma0(std::uint32_t x) {
    if constexpr (Rorx) return std::rotr(x, 2) ^ std::rotr(x, 13) ^ std::rotr(x, 22);
    return std::rotr(std::rotr(std::rotr(x, 9) ^ x, 11) ^ x, 2);
}
template <bool Rorx>
KALDREN_INLINE std::uint32_t big_sigma1(std::uint32_t x) {
    if constexpr (Rorx) return std::rotr(x, 6) ^ std::rotr(x, 11) ^ std::rotr(x, 25);
    return std::rotr(std::rotr(std::rotr(x, 14) ^ x, 5) ^ x, 6);
}
KALDREN_INLINE std::uint32_t small_sigma0(std::uint32_t x) {
    return std::rotr(std::rotr(x, 11) ^ x, 7) ^ (x >> 3);
}
KALDREN_INLINE std::uint32_t small_sigma1(std::uint32_t x) {
    return std::rotr(std::rotr(x, 2) ^ x, 17) ^ (x >> 10);
}

// The whole 64-word message schedule is expanded before the rounds: the
// rounds then only need the eight working variables in registers and read
// the words as memory operands.
template <unsigned I>
KALDREN_INLINE void expand(std::uint32_t (&w)[64]) {
    w[I] = small_sigma1(w[I - 2]) + w[I - 7] + small_sigma0(w[I - 15]) + w[I - 16];
}

template <unsigned... I>
KALDREN_INLINE void expand_all(std::uint32_t (&w)[64], std::integer_sequence<unsigned, I...>) {
    (expand<I + 16>(w), ...);
}

// Round I. The working variables rotate through v[] by index instead of being
// moved; with every index a compile-time constant the array becomes plain
// registers. `ab` carries a^b into the next round, where it is b^c:
// Maj(a,b,c) = b ^ ((a^b) & (b^c)).
template <bool Rorx, unsigned I>
KALDREN_INLINE void round(std::uint32_t (&v)[8], const std::uint32_t (&w)[64], std::uint32_t& ab) {
    const std::uint32_t a = v[(0 - I) & 7];
    const std::uint32_t b = v[(1 - I) & 7];
    std::uint32_t& d = v[(3 - I) & 7];
    const std::uint32_t e = v[(4 - I) & 7];
    const std::uint32_t f = v[(5 - I) & 7];
    const std::uint32_t g = v[(6 - I) & 7];
    std::uint32_t& h = v[(7 - I) & 7];
    const std::uint32_t t1 = h + SHA256_K[I] + w[I] + big_sigma1<Rorx>(e) + (g ^ (e & (f ^ g)));
    const std::uint32_t bc = ab;
    ab = a ^ b;
    const std::uint32_t t2 = big_sigma0<Rorx>(a) + (b ^ (ab & bc));
    d += t1;
    h = t1 + t2;
}

template <bool Rorx, unsigned... I>
KALDREN_INLINE void rounds(std::uint32_t (&v)[8], const std::uint32_t (&w)[64],
                           std::integer_sequence<unsigned, I...>) {
    std::uint32_t ab = v[1] ^ v[2];
    (round<Rorx, I>(v, w, ab), ...);
}

// state += 64 rounds over the first 16 words of w (the rest is scratch).
template <bool Rorx>
KALDREN_INLINE void compress(std::uint32_t (&state)[8], std::uint32_t (&w)[64]) {
    expand_all(w, std::make_integer_sequence<unsigned, 48>{});
    std::uint32_t v[8];
    for (int i = 0; i < 8; ++i) v[i] = state[i];
    rounds<Rorx>(v, w, std::make_integer_sequence<unsigned, 64>{});
    for (int i = 0; i < 8; ++i) state[i] += v[i];
}

// out = compression of (init, m || padding) where m is 32 bytes following one
// 64-byte block: 0x80, zeros and the bit length 96 * 8 in the last word.
template <bool Rorx>
KALDREN_INLINE void compress_fixed(const std::uint32_t* init, const std::uint32_t* m,
                                   std::uint32_t (&out)[8]) {
    std::uint32_t w[64];
    for (int i = 0; i < 8; ++i) w[i] = m[i];
    w[8] = 0x80000000u;
    for (int i = 9; i < 15; ++i) w[i] = 0;
    w[15] = (64 + 32) * 8;
    for (int i = 0; i < 8; ++i) out[i] = init[i];
    compress<Rorx>(out, w);
}

template <bool Rorx>
KALDREN_INLINE void compress_blocks(std::uint32_t state[8], const std::uint8_t* data,
                                    std::uint64_t blocks) {
    std::uint32_t s[8];
    for (int i = 0; i < 8; ++i) s[i] = state[i];
    for (; blocks != 0; --blocks, data += 64) {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i) {
            w[i] = (std::uint32_t{data[4 * i]} << 24) | (std::uint32_t{data[4 * i + 1]} << 16) |
                   (std::uint32_t{data[4 * i + 2]} << 8) | std::uint32_t{data[4 * i + 3]};
        }
        compress<Rorx>(s, w);
    }
    for (int i = 0; i < 8; ++i) state[i] = s[i];
}

template <bool Rorx>
KALDREN_INLINE void chain1(Pbkdf2Chain& c, std::uint32_t rounds) {
    std::uint32_t u[8];
    std::uint32_t acc[8];
    for (int i = 0; i < 8; ++i) {
        u[i] = c.u[i];
        acc[i] = c.acc[i];
    }
    const std::uint32_t* inner = c.key->inner;
    const std::uint32_t* outer = c.key->outer;
    for (; rounds != 0; --rounds) {
        std::uint32_t mid[8];
        compress_fixed<Rorx>(inner, u, mid);
        compress_fixed<Rorx>(outer, mid, u);
        for (int i = 0; i < 8; ++i) acc[i] ^= u[i];
    }
    for (int i = 0; i < 8; ++i) {
        c.u[i] = u[i];
        c.acc[i] = acc[i];
    }
}

void generic_compress(std::uint32_t state[8], const std::uint8_t* data, std::uint64_t blocks) {
    compress_blocks<false>(state, data, blocks);
}
void generic_chain1(Pbkdf2Chain& c, std::uint32_t rounds) {
    chain1<false>(c, rounds);
}
// Scalar SHA-256 already keeps the integer units busy, so running two chains
// round by round gains nothing (measured: slower, from register spills).
void generic_chain2(Pbkdf2Chain& a, Pbkdf2Chain& b, std::uint32_t rounds) {
    chain1<false>(a, rounds);
    chain1<false>(b, rounds);
}

constexpr Sha256Backend GENERIC{"portable", generic_compress, generic_chain1, generic_chain2};

#if defined(__x86_64__) || defined(__i386__)
#define KALDREN_HAVE_BMI2_BUILD 1

#define KALDREN_BMI2 __attribute__((target("bmi2")))
KALDREN_BMI2 void bmi2_compress(std::uint32_t state[8], const std::uint8_t* data,
                                std::uint64_t blocks) {
    compress_blocks<true>(state, data, blocks);
}
KALDREN_BMI2 void bmi2_chain1(Pbkdf2Chain& c, std::uint32_t rounds) {
    chain1<true>(c, rounds);
}
KALDREN_BMI2 void bmi2_chain2(Pbkdf2Chain& a, Pbkdf2Chain& b, std::uint32_t rounds) {
    chain1<true>(a, rounds);
    chain1<true>(b, rounds);
}
#undef KALDREN_BMI2

constexpr Sha256Backend BMI2{"portable-bmi2", bmi2_compress, bmi2_chain1, bmi2_chain2};
#endif

#undef KALDREN_INLINE

}  // namespace

const Sha256Backend& sha256_portable_backend() {
    return GENERIC;
}

#if KALDREN_HAVE_BMI2_BUILD
bool sha256_portable_bmi2_supported() {
    static const bool supported = __builtin_cpu_supports("bmi2");
    return supported;
}
const Sha256Backend& sha256_portable_bmi2_backend() {
    return BMI2;
}
#else
bool sha256_portable_bmi2_supported() {
    return false;
}
const Sha256Backend& sha256_portable_bmi2_backend() {
    return GENERIC;
}
#endif

}  // namespace kaldren::detail
