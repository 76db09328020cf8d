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

struct Lane {
    __m128i abef;
    __m128i cdgh;
    __m128i m[4];
};

KALDREN_HW_INLINE __m128i round_constants(unsigned g) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&SHA256_K[4 * g]));
}

// Rounds 4G..4G+3 for every lane, step by step across lanes so that the
// independent lanes fill each other's latency. The message schedule for
// rounds 16..63 is produced four words at a time in the ring m[].
template <unsigned G, int N>
KALDREN_HW_INLINE void group(Lane (&l)[N]) {
    const __m128i k = round_constants(G);
    __m128i msg[N];
    for (int i = 0; i < N; ++i) msg[i] = _mm_add_epi32(l[i].m[G % 4], k);
    for (int i = 0; i < N; ++i) l[i].cdgh = _mm_sha256rnds2_epu32(l[i].cdgh, l[i].abef, msg[i]);
    if constexpr (G >= 3 && G <= 14) {
        for (int i = 0; i < N; ++i) {
            const __m128i tmp = _mm_alignr_epi8(l[i].m[G % 4], l[i].m[(G + 3) % 4], 4);
            l[i].m[(G + 1) % 4] = _mm_add_epi32(l[i].m[(G + 1) % 4], tmp);
            l[i].m[(G + 1) % 4] = _mm_sha256msg2_epu32(l[i].m[(G + 1) % 4], l[i].m[G % 4]);
        }
    }
    for (int i = 0; i < N; ++i) msg[i] = _mm_shuffle_epi32(msg[i], 0x0E);
    for (int i = 0; i < N; ++i) l[i].abef = _mm_sha256rnds2_epu32(l[i].abef, l[i].cdgh, msg[i]);
    if constexpr (G >= 1 && G <= 12) {
        for (int i = 0; i < N; ++i) {
            l[i].m[(G + 3) % 4] = _mm_sha256msg1_epu32(l[i].m[(G + 3) % 4], l[i].m[G % 4]);
        }
    }
}

template <int N, unsigned... G>
KALDREN_HW_INLINE void all_groups(Lane (&l)[N], std::integer_sequence<unsigned, G...>) {
    (group<G, N>(l), ...);
}

template <int N>
KALDREN_HW_INLINE void all_rounds(Lane (&l)[N]) {
    all_groups<N>(l, std::make_integer_sequence<unsigned, 16>{});
}

// Words a..h as (a,b,c,d),(e,f,g,h) -> state vectors.
KALDREN_HW_INLINE void to_state(__m128i abcd, __m128i efgh, __m128i& abef, __m128i& cdgh) {
    const __m128i badc = _mm_shuffle_epi32(abcd, 0xB1);
    const __m128i hgfe = _mm_shuffle_epi32(efgh, 0x1B);
    abef = _mm_alignr_epi8(badc, hgfe, 8);
    cdgh = _mm_blend_epi16(hgfe, badc, 0xF0);
}

// State vectors -> words a..h as (a,b,c,d),(e,f,g,h).
KALDREN_HW_INLINE void from_state(__m128i abef, __m128i cdgh, __m128i& abcd, __m128i& efgh) {
    const __m128i abef_n = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i ghcd_n = _mm_shuffle_epi32(cdgh, 0xB1);
    abcd = _mm_blend_epi16(abef_n, ghcd_n, 0xF0);
    efgh = _mm_alignr_epi8(ghcd_n, abef_n, 8);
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
        Lane l[1];
        l[0].abef = abef;
        l[0].cdgh = cdgh;
        for (int i = 0; i < 4; ++i) {
            l[0].m[i] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byte_swap);
        }
        all_rounds<1>(l);
        abef = _mm_add_epi32(abef, l[0].abef);
        cdgh = _mm_add_epi32(cdgh, l[0].cdgh);
    }
    __m128i abcd;
    __m128i efgh;
    from_state(abef, cdgh, abcd, efgh);
    store_words(state, abcd);
    store_words(state + 4, efgh);
}

// N chains in lock step. Per iteration each chain needs two compressions of a
// 32-byte message after a 64-byte key block; the padding half of the message
// is the same every time.
template <int N>
KALDREN_HW_INLINE void chain_n(Pbkdf2Chain* const (&c)[N], std::uint32_t rounds) {
    const __m128i pad_lo = _mm_set_epi32(0, 0, 0, static_cast<int>(0x80000000u));
    const __m128i pad_hi = _mm_set_epi32((64 + 32) * 8, 0, 0, 0);
    __m128i in_abef[N], in_cdgh[N], out_abef[N], out_cdgh[N];
    __m128i u_abcd[N], u_efgh[N], acc_abcd[N], acc_efgh[N];
    for (int i = 0; i < N; ++i) {
        to_state(load_words(c[i]->key->inner), load_words(c[i]->key->inner + 4), in_abef[i],
                 in_cdgh[i]);
        to_state(load_words(c[i]->key->outer), load_words(c[i]->key->outer + 4), out_abef[i],
                 out_cdgh[i]);
        u_abcd[i] = load_words(c[i]->u);
        u_efgh[i] = load_words(c[i]->u + 4);
        acc_abcd[i] = load_words(c[i]->acc);
        acc_efgh[i] = load_words(c[i]->acc + 4);
    }
    for (; rounds != 0; --rounds) {
        Lane l[N];
        for (int i = 0; i < N; ++i) {
            l[i].abef = in_abef[i];
            l[i].cdgh = in_cdgh[i];
            l[i].m[0] = u_abcd[i];
            l[i].m[1] = u_efgh[i];
            l[i].m[2] = pad_lo;
            l[i].m[3] = pad_hi;
        }
        all_rounds<N>(l);
        for (int i = 0; i < N; ++i) {
            __m128i abcd;
            __m128i efgh;
            from_state(_mm_add_epi32(l[i].abef, in_abef[i]), _mm_add_epi32(l[i].cdgh, in_cdgh[i]),
                       abcd, efgh);
            l[i].abef = out_abef[i];
            l[i].cdgh = out_cdgh[i];
            l[i].m[0] = abcd;
            l[i].m[1] = efgh;
            l[i].m[2] = pad_lo;
            l[i].m[3] = pad_hi;
        }
        all_rounds<N>(l);
        for (int i = 0; i < N; ++i) {
            from_state(_mm_add_epi32(l[i].abef, out_abef[i]),
                       _mm_add_epi32(l[i].cdgh, out_cdgh[i]), u_abcd[i], u_efgh[i]);
            acc_abcd[i] = _mm_xor_si128(acc_abcd[i], u_abcd[i]);
            acc_efgh[i] = _mm_xor_si128(acc_efgh[i], u_efgh[i]);
        }
    }
    for (int i = 0; i < N; ++i) {
        store_words(c[i]->u, u_abcd[i]);
        store_words(c[i]->u + 4, u_efgh[i]);
        store_words(c[i]->acc, acc_abcd[i]);
        store_words(c[i]->acc + 4, acc_efgh[i]);
    }
}

KALDREN_HW void chain1(Pbkdf2Chain& a, std::uint32_t rounds) {
    Pbkdf2Chain* const c[1] = {&a};
    chain_n<1>(c, rounds);
}

KALDREN_HW void chain2(Pbkdf2Chain& a, Pbkdf2Chain& b, std::uint32_t rounds) {
    Pbkdf2Chain* const c[2] = {&a, &b};
    chain_n<2>(c, rounds);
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

const Sha256Backend& sha256_hardware_backend() { return HARDWARE; }

#else  // no x86: the portable backend is all there is

bool sha256_hardware_supported() { return false; }

const Sha256Backend& sha256_hardware_backend() { return sha256_portable_backend(); }

#endif

}  // namespace kaldren::detail
