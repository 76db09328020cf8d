// SHA-256 on the x86 SHA extensions (SHA-NI). Only the functions in this file
// are compiled for those instructions (per-function target attribute), so the
// program still starts on CPUs without them; sha256_hardware_supported() checks
// the CPU before anyone is handed this backend.
//
// The instructions keep the working state as two vectors, (a,b,e,f) and
// (c,d,g,h) in reversed lane order. For PBKDF2 the next message is the previous
// digest, so the chain converts the state straight into message vectors and
// never goes through bytes.
#include <cstdint>
#include <utility>

#include "engine/sha256_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define KALDREN_HAVE_SHANI 1
#endif

namespace kaldren::detail {

#if KALDREN_HAVE_SHANI

namespace {

#define KALDREN_HW __attribute__((target("sha,sse4.1,ssse3")))
#define KALDREN_HW_INLINE KALDREN_HW inline __attribute__((always_inline))

// One compression in flight: the state vectors, the 16-word message schedule
// ring and the round input of the current group.
struct Lane {
    __m128i abef;
    __m128i cdgh;
    __m128i m[4];
    __m128i msg;
};

KALDREN_HW_INLINE __m128i round_constants(unsigned g) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&SHA256_K[4 * g]));
}

// Completes the next group's message words W[4G+4..4G+7] in the ring.
template <unsigned G>
KALDREN_HW_INLINE void schedule_next(Lane& l) {
    const __m128i tmp = _mm_alignr_epi8(l.m[G % 4], l.m[(G + 3) % 4], 4);
    l.m[(G + 1) % 4] = _mm_add_epi32(l.m[(G + 1) % 4], tmp);
    l.m[(G + 1) % 4] = _mm_sha256msg2_epu32(l.m[(G + 1) % 4], l.m[G % 4]);
}

// Starts the words of three groups ahead (the sigma0 half of the schedule).
template <unsigned G>
KALDREN_HW_INLINE void schedule_early(Lane& l) {
    l.m[(G + 3) % 4] = _mm_sha256msg1_epu32(l.m[(G + 3) % 4], l.m[G % 4]);
}

// Rounds 4G..4G+3 for every lane given, each step issued for all lanes before
// the next so that independent lanes fill each other's latency. The fold
// expressions keep the lanes in plain registers (no loop over an array).
// Where the schedule work goes between the rounds was settled by measurement:
// alone, between the two round pairs; with a second lane, after both.
template <unsigned G, typename... L>
KALDREN_HW_INLINE void group(L&... l) {
    const __m128i k = round_constants(G);
    constexpr bool alone = sizeof...(L) == 1;
    ((l.msg = _mm_add_epi32(l.m[G % 4], k)), ...);
    ((l.cdgh = _mm_sha256rnds2_epu32(l.cdgh, l.abef, l.msg)), ...);
    if constexpr (alone && G >= 3 && G <= 14) (schedule_next<G>(l), ...);
    ((l.msg = _mm_shuffle_epi32(l.msg, 0x0E)), ...);
    ((l.abef = _mm_sha256rnds2_epu32(l.abef, l.cdgh, l.msg)), ...);
    if constexpr (!alone && G >= 3 && G <= 14) (schedule_next<G>(l), ...);
    if constexpr (G >= 1 && G <= 12) (schedule_early<G>(l), ...);
}

template <unsigned... G, typename... L>
KALDREN_HW_INLINE void all_groups(std::integer_sequence<unsigned, G...>, L&... l) {
    (group<G>(l...), ...);
}

// The 64 rounds of one compression per lane (without the final addition).
template <typename... L>
KALDREN_HW_INLINE void all_rounds(L&... l) {
    all_groups(std::make_integer_sequence<unsigned, 16>{}, l...);
}

// Words a..h as (a,b,c,d),(e,f,g,h) -> state vectors.
KALDREN_HW_INLINE void to_state(__m128i abcd, __m128i efgh, __m128i& abef, __m128i& cdgh) {
    const __m128i badc = _mm_shuffle_epi32(abcd, 0xB1);
    const __m128i hgfe = _mm_shuffle_epi32(efgh, 0x1B);
    abef = _mm_alignr_epi8(badc, hgfe, 8);
    cdgh = _mm_blend_epi16(hgfe, badc, 0xF0);
}

// State vectors -> words a..h as (a,b,c,d),(e,f,g,h): one two-source
// shuffle per half, since this sits on the chain's critical path.
KALDREN_HW_INLINE void from_state(__m128i abef, __m128i cdgh, __m128i& abcd, __m128i& efgh) {
    const __m128 x = _mm_castsi128_ps(abef);
    const __m128 y = _mm_castsi128_ps(cdgh);
    abcd = _mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 3, 2, 3)));
    efgh = _mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(0, 1, 0, 1)));
}

KALDREN_HW_INLINE __m128i load_words(const std::uint32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
KALDREN_HW_INLINE void store_words(std::uint32_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

KALDREN_HW void compress_blocks(std::uint32_t state[8], const std::uint8_t* data,
                                std::uint64_t blocks) {
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    __m128i abef;
    __m128i cdgh;
    to_state(load_words(state), load_words(state + 4), abef, cdgh);
    for (; blocks != 0; --blocks, data += 64) {
        Lane l;
        l.abef = abef;
        l.cdgh = cdgh;
        for (int i = 0; i < 4; ++i) {
            l.m[i] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byte_swap);
        }
        all_rounds(l);
        abef = _mm_add_epi32(abef, l.abef);
        cdgh = _mm_add_epi32(cdgh, l.cdgh);
    }
    __m128i abcd;
    __m128i efgh;
    from_state(abef, cdgh, abcd, efgh);
    store_words(state, abcd);
    store_words(state + 4, efgh);
}

// A PBKDF2 chain held in registers: both HMAC states in state layout, U_j and
// the running XOR in word order, and the compression currently in flight.
struct ChainRegs {
    __m128i in_abef, in_cdgh, out_abef, out_cdgh;
    __m128i u_abcd, u_efgh, acc_abcd, acc_efgh;
    Lane lane;
};

KALDREN_HW_INLINE void load_chain(const Pbkdf2Chain& c, ChainRegs& r) {
    to_state(load_words(c.key->inner), load_words(c.key->inner + 4), r.in_abef, r.in_cdgh);
    to_state(load_words(c.key->outer), load_words(c.key->outer + 4), r.out_abef, r.out_cdgh);
    r.u_abcd = load_words(c.u);
    r.u_efgh = load_words(c.u + 4);
    r.acc_abcd = load_words(c.acc);
    r.acc_efgh = load_words(c.acc + 4);
}

KALDREN_HW_INLINE void store_chain(const ChainRegs& r, Pbkdf2Chain& c) {
    store_words(c.u, r.u_abcd);
    store_words(c.u + 4, r.u_efgh);
    store_words(c.acc, r.acc_abcd);
    store_words(c.acc + 4, r.acc_efgh);
}

// Sets up a compression of the 32-byte message (abcd, efgh) after a 64-byte
// key block; the padding half of the message is the same every time.
KALDREN_HW_INLINE void begin(Lane& l, __m128i abef, __m128i cdgh, __m128i abcd, __m128i efgh) {
    l.abef = abef;
    l.cdgh = cdgh;
    l.m[0] = abcd;
    l.m[1] = efgh;
    l.m[2] = _mm_set_epi32(0, 0, 0, static_cast<int>(0x80000000u));
    l.m[3] = _mm_set_epi32((64 + 32) * 8, 0, 0, 0);
}

KALDREN_HW_INLINE void inner_begin(ChainRegs& r) {
    begin(r.lane, r.in_abef, r.in_cdgh, r.u_abcd, r.u_efgh);
}

KALDREN_HW_INLINE void outer_begin(ChainRegs& r) {
    __m128i abcd;
    __m128i efgh;
    from_state(_mm_add_epi32(r.lane.abef, r.in_abef), _mm_add_epi32(r.lane.cdgh, r.in_cdgh), abcd,
               efgh);
    begin(r.lane, r.out_abef, r.out_cdgh, abcd, efgh);
}

KALDREN_HW_INLINE void outer_end(ChainRegs& r) {
    from_state(_mm_add_epi32(r.lane.abef, r.out_abef), _mm_add_epi32(r.lane.cdgh, r.out_cdgh),
               r.u_abcd, r.u_efgh);
    r.acc_abcd = _mm_xor_si128(r.acc_abcd, r.u_abcd);
    r.acc_efgh = _mm_xor_si128(r.acc_efgh, r.u_efgh);
}

// Several chains in lock step; each iteration is two compressions per chain.
template <typename... R>
KALDREN_HW_INLINE void iterate(std::uint32_t rounds, R&... r) {
    for (; rounds != 0; --rounds) {
        (inner_begin(r), ...);
        all_rounds(r.lane...);
        (outer_begin(r), ...);
        all_rounds(r.lane...);
        (outer_end(r), ...);
    }
}

KALDREN_HW void chain1(Pbkdf2Chain& a, std::uint32_t rounds) {
    ChainRegs ra;
    load_chain(a, ra);
    iterate(rounds, ra);
    store_chain(ra, a);
}

KALDREN_HW void chain2(Pbkdf2Chain& a, Pbkdf2Chain& b, std::uint32_t rounds) {
    ChainRegs ra;
    ChainRegs rb;
    load_chain(a, ra);
    load_chain(b, rb);
    iterate(rounds, ra, rb);
    store_chain(ra, a);
    store_chain(rb, b);
}

#undef KALDREN_HW_INLINE
#undef KALDREN_HW

constexpr Sha256Backend HARDWARE{"sha-ni", compress_blocks, chain1, chain2};

bool detect() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const bool ssse3 = (ecx & (1u << 9)) != 0;
    const bool sse41 = (ecx & (1u << 19)) != 0;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    const bool sha = (ebx & (1u << 29)) != 0;
    return ssse3 && sse41 && sha;
}

}  // namespace

bool sha256_hardware_supported() {
    static const bool supported = detect();
    return supported;
}

const Sha256Backend& sha256_hardware_backend() {
    return HARDWARE;
}

#else  // no x86: the portable backend is all there is

bool sha256_hardware_supported() {
    return false;
}

const Sha256Backend& sha256_hardware_backend() {
    return sha256_portable_backend();
}

#endif

}  // namespace kaldren::detail
