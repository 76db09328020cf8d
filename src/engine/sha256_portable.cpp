// Portable SHA-256 for CPUs without the SHA extensions. The PBKDF2 chain is
// written so that the compiler sees the whole 64-round compression unrolled
// with the padding words of the fixed-size HMAC messages as constants: the
// message schedule then folds those words away and nothing touches memory.
#include <bit>
#include <cstdint>
#include <utility>

#include "engine/sha256_kernels.h"

namespace kaldren::detail {
namespace {

#define KALDREN_INLINE inline __attribute__((always_inline))

KALDREN_INLINE std::uint32_t big_sigma0(std::uint32_t x) {
    return std::rotr(x, 2) ^ std::rotr(x, 13) ^ std::rotr(x, 22);
}
KALDREN_INLINE std::uint32_t big_sigma1(std::uint32_t x) {
    return std::rotr(x, 6) ^ std::rotr(x, 11) ^ std::rotr(x, 25);
}
KALDREN_INLINE std::uint32_t small_sigma0(std::uint32_t x) {
    return std::rotr(x, 7) ^ std::rotr(x, 18) ^ (x >> 3);
}
KALDREN_INLINE std::uint32_t small_sigma1(std::uint32_t x) {
    return std::rotr(x, 17) ^ std::rotr(x, 19) ^ (x >> 10);
}

// Round I of the compression. The eight working variables rotate through v[]
// by index instead of being moved, and the message schedule is kept in a
// 16-word ring; with every index a compile-time constant the arrays become
// plain registers.
template <unsigned I>
KALDREN_INLINE void round(std::uint32_t (&v)[8], std::uint32_t (&w)[16]) {
    if constexpr (I >= 16) {
        w[I & 15] +=
            small_sigma1(w[(I - 2) & 15]) + w[(I - 7) & 15] + small_sigma0(w[(I - 15) & 15]);
    }
    const std::uint32_t a = v[(0 - I) & 7];
    const std::uint32_t b = v[(1 - I) & 7];
    const std::uint32_t c = v[(2 - I) & 7];
    std::uint32_t& d = v[(3 - I) & 7];
    const std::uint32_t e = v[(4 - I) & 7];
    const std::uint32_t f = v[(5 - I) & 7];
    const std::uint32_t g = v[(6 - I) & 7];
    std::uint32_t& h = v[(7 - I) & 7];
    const std::uint32_t t1 = h + big_sigma1(e) + (g ^ (e & (f ^ g))) + SHA256_K[I] + w[I & 15];
    const std::uint32_t t2 = big_sigma0(a) + ((a & b) | (c & (a | b)));
    d += t1;
    h = t1 + t2;
}

template <unsigned... I>
KALDREN_INLINE void all_rounds(std::uint32_t (&v)[8], std::uint32_t (&w)[16],
                               std::integer_sequence<unsigned, I...>) {
    (round<I>(v, w), ...);
}

// Two compressions advanced round by round, so the CPU has two independent
// dependency chains to overlap.
template <unsigned... I>
KALDREN_INLINE void all_rounds2(std::uint32_t (&va)[8], std::uint32_t (&wa)[16],
                                std::uint32_t (&vb)[8], std::uint32_t (&wb)[16],
                                std::integer_sequence<unsigned, I...>) {
    ((round<I>(va, wa), round<I>(vb, wb)), ...);
}

using Rounds = std::make_integer_sequence<unsigned, 64>;

KALDREN_INLINE void add_state(std::uint32_t (&v)[8], const std::uint32_t* init) {
    for (int i = 0; i < 8; ++i) v[i] += init[i];
}

// Message of 32 bytes following one 64-byte block: 0x80 pad, zeros and the
// bit length 96 * 8 in the last word.
KALDREN_INLINE void load_fixed_message(std::uint32_t (&w)[16], const std::uint32_t* m) {
    for (int i = 0; i < 8; ++i) w[i] = m[i];
    w[8] = 0x80000000u;
    for (int i = 9; i < 15; ++i) w[i] = 0;
    w[15] = (64 + 32) * 8;
}

// out = compression of (init, m || padding).
KALDREN_INLINE void compress_fixed(const std::uint32_t* init, const std::uint32_t* m,
                                   std::uint32_t (&out)[8]) {
    std::uint32_t w[16];
    load_fixed_message(w, m);
    std::uint32_t v[8];
    for (int i = 0; i < 8; ++i) v[i] = init[i];
    all_rounds(v, w, Rounds{});
    add_state(v, init);
    for (int i = 0; i < 8; ++i) out[i] = v[i];
}

KALDREN_INLINE void compress_fixed2(const std::uint32_t* init_a, const std::uint32_t* m_a,
                                    std::uint32_t (&out_a)[8], const std::uint32_t* init_b,
                                    const std::uint32_t* m_b, std::uint32_t (&out_b)[8]) {
    std::uint32_t wa[16];
    std::uint32_t wb[16];
    load_fixed_message(wa, m_a);
    load_fixed_message(wb, m_b);
    std::uint32_t va[8];
    std::uint32_t vb[8];
    for (int i = 0; i < 8; ++i) {
        va[i] = init_a[i];
        vb[i] = init_b[i];
    }
    all_rounds2(va, wa, vb, wb, Rounds{});
    add_state(va, init_a);
    add_state(vb, init_b);
    for (int i = 0; i < 8; ++i) {
        out_a[i] = va[i];
        out_b[i] = vb[i];
    }
}

void compress_blocks(std::uint32_t state[8], const std::uint8_t* data, std::uint64_t blocks) {
    for (; blocks != 0; --blocks, data += 64) {
        std::uint32_t w[16];
        for (int i = 0; i < 16; ++i) {
            w[i] = (std::uint32_t{data[4 * i]} << 24) | (std::uint32_t{data[4 * i + 1]} << 16) |
                   (std::uint32_t{data[4 * i + 2]} << 8) | std::uint32_t{data[4 * i + 3]};
        }
        std::uint32_t v[8];
        for (int i = 0; i < 8; ++i) v[i] = state[i];
        all_rounds(v, w, Rounds{});
        add_state(v, state);
        for (int i = 0; i < 8; ++i) state[i] = v[i];
    }
}

void chain1(Pbkdf2Chain& c, std::uint32_t rounds) {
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
        compress_fixed(inner, u, mid);
        compress_fixed(outer, mid, u);
        for (int i = 0; i < 8; ++i) acc[i] ^= u[i];
    }
    for (int i = 0; i < 8; ++i) {
        c.u[i] = u[i];
        c.acc[i] = acc[i];
    }
}

void chain2(Pbkdf2Chain& a, Pbkdf2Chain& b, std::uint32_t rounds) {
    std::uint32_t ua[8];
    std::uint32_t ub[8];
    std::uint32_t acc_a[8];
    std::uint32_t acc_b[8];
    for (int i = 0; i < 8; ++i) {
        ua[i] = a.u[i];
        ub[i] = b.u[i];
        acc_a[i] = a.acc[i];
        acc_b[i] = b.acc[i];
    }
    const HmacSha256Key& ka = *a.key;
    const HmacSha256Key& kb = *b.key;
    for (; rounds != 0; --rounds) {
        std::uint32_t mid_a[8];
        std::uint32_t mid_b[8];
        compress_fixed2(ka.inner, ua, mid_a, kb.inner, ub, mid_b);
        compress_fixed2(ka.outer, mid_a, ua, kb.outer, mid_b, ub);
        for (int i = 0; i < 8; ++i) {
            acc_a[i] ^= ua[i];
            acc_b[i] ^= ub[i];
        }
    }
    for (int i = 0; i < 8; ++i) {
        a.u[i] = ua[i];
        b.u[i] = ub[i];
        a.acc[i] = acc_a[i];
        b.acc[i] = acc_b[i];
    }
}

#undef KALDREN_INLINE

constexpr Sha256Backend PORTABLE{"portable", compress_blocks, chain1, chain2};

}  // namespace

const Sha256Backend& sha256_portable_backend() {
    return PORTABLE;
}

}  // namespace kaldren::detail
