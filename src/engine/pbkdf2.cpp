// PBKDF2-HMAC-SHA256 (RFC 8018) built on raw SHA-256 compressions.
//
// Each output block T_i = U_1 ^ ... ^ U_c with U_1 = HMAC(P, S || INT(i)) and
// U_j = HMAC(P, U_{j-1}). The HMAC key blocks are absorbed once, so every
// further iteration is exactly two compressions of a 32-byte message after a
// known 64-byte prefix; the backends run those with the state in registers.
// Only U_1, whose salt has any length, goes through a general SHA-256 stream.
#include "engine/pbkdf2.h"

#include <openssl/crypto.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "core/secret_memory.h"
#include "engine/sha256_kernels.h"

namespace kaldren {

using detail::HmacSha256Key;
using detail::Pbkdf2Chain;
using detail::Pbkdf2PairMode;
using detail::Sha256Backend;

namespace {

using detail::Pbkdf2Path;

constexpr int AUTOMATIC = -1;
std::atomic<int> forced_path{AUTOMATIC};
std::atomic<Pbkdf2PairMode> pair_mode{Pbkdf2PairMode::automatic};

bool available(Pbkdf2Path path) {
    switch (path) {
        case Pbkdf2Path::sha_ni:
            return detail::sha256_hardware_supported();
        case Pbkdf2Path::portable_bmi2:
            return detail::sha256_portable_bmi2_supported();
        case Pbkdf2Path::portable:
            return true;
    }
    return false;
}

Pbkdf2Path active_path() {
    const int forced = forced_path.load(std::memory_order_relaxed);
    if (forced != AUTOMATIC) return static_cast<Pbkdf2Path>(forced);
    if (available(Pbkdf2Path::sha_ni)) return Pbkdf2Path::sha_ni;
    if (available(Pbkdf2Path::portable_bmi2)) return Pbkdf2Path::portable_bmi2;
    return Pbkdf2Path::portable;
}

void put_be32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// Incremental SHA-256 that may start from a chaining value other than the IV
// (an HMAC state after its key block). Wipes its buffer on destruction since
// it sees key material.
class Sha256Stream {
  public:
    Sha256Stream(const Sha256Backend& backend, const std::uint32_t (&start)[8],
                 std::uint64_t bytes_before)
        : backend_(backend), total_(bytes_before) {
        std::memcpy(state_, start, sizeof state_);
    }
    ~Sha256Stream() {
        OPENSSL_cleanse(state_, sizeof state_);
        OPENSSL_cleanse(buffer_, sizeof buffer_);
    }
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    void update(std::span<const std::uint8_t> data) {
        const std::uint8_t* p = data.data();
        std::size_t n = data.size();
        total_ += n;
        if (used_ != 0) {
            const std::size_t take = n < 64 - used_ ? n : 64 - used_;
            std::memcpy(buffer_ + used_, p, take);
            used_ += take;
            p += take;
            n -= take;
            if (used_ < 64) return;
            backend_.compress(state_, buffer_, 1);
            used_ = 0;
        }
        if (n >= 64) {
            backend_.compress(state_, p, n / 64);
            p += n - n % 64;
            n %= 64;
        }
        if (n != 0) {
            std::memcpy(buffer_, p, n);
            used_ = n;
        }
    }

    // Digest as eight words a..h.
    void finish(std::uint32_t (&digest)[8]) {
        const std::uint64_t bits = total_ * 8;
        buffer_[used_++] = 0x80;
        if (used_ > 56) {
            std::memset(buffer_ + used_, 0, 64 - used_);
            backend_.compress(state_, buffer_, 1);
            used_ = 0;
        }
        std::memset(buffer_ + used_, 0, 56 - used_);
        put_be32(buffer_ + 56, static_cast<std::uint32_t>(bits >> 32));
        put_be32(buffer_ + 60, static_cast<std::uint32_t>(bits));
        backend_.compress(state_, buffer_, 1);
        std::memcpy(digest, state_, sizeof digest);
    }

  private:
    const Sha256Backend& backend_;
    std::uint32_t state_[8];
    std::uint8_t buffer_[64];
    std::size_t used_ = 0;
    std::uint64_t total_;
};

void words_to_bytes(const std::uint32_t (&words)[8], std::uint8_t (&bytes)[32]) {
    for (int i = 0; i < 8; ++i) put_be32(bytes + 4 * i, words[i]);
}

void make_key(const Sha256Backend& backend, std::span<const std::uint8_t> password,
              HmacSha256Key& key) {
    std::uint8_t block[64] = {};
    if (password.size() > sizeof block) {
        // HMAC replaces keys longer than a block by their digest.
        std::uint32_t digest[8];
        std::uint8_t digest_bytes[32];
        Sha256Stream s(backend, detail::SHA256_IV, 0);
        s.update(password);
        s.finish(digest);
        words_to_bytes(digest, digest_bytes);
        std::memcpy(block, digest_bytes, sizeof digest_bytes);
        OPENSSL_cleanse(digest, sizeof digest);
        OPENSSL_cleanse(digest_bytes, sizeof digest_bytes);
    } else if (!password.empty()) {
        std::memcpy(block, password.data(), password.size());
    }
    for (auto& b : block) b ^= 0x36;
    std::memcpy(key.inner, detail::SHA256_IV, sizeof key.inner);
    backend.compress(key.inner, block, 1);
    for (auto& b : block) b ^= 0x36 ^ 0x5c;
    std::memcpy(key.outer, detail::SHA256_IV, sizeof key.outer);
    backend.compress(key.outer, block, 1);
    OPENSSL_cleanse(block, sizeof block);
}

// Sets c to U_1 = HMAC(P, S || INT(index)) for output block `index` (from 1).
void start_chain(const Sha256Backend& backend, const HmacSha256Key& key,
                 std::span<const std::uint8_t> salt, std::uint32_t index, Pbkdf2Chain& c) {
    std::uint32_t inner[8];
    std::uint8_t inner_bytes[32];
    std::uint8_t index_bytes[4];
    put_be32(index_bytes, index);
    {
        Sha256Stream s(backend, key.inner, 64);
        s.update(salt);
        s.update(index_bytes);
        s.finish(inner);
    }
    words_to_bytes(inner, inner_bytes);
    {
        Sha256Stream s(backend, key.outer, 64);
        s.update(inner_bytes);
        s.finish(c.u);
    }
    std::memcpy(c.acc, c.u, sizeof c.acc);
    c.key = &key;
    OPENSSL_cleanse(inner, sizeof inner);
    OPENSSL_cleanse(inner_bytes, sizeof inner_bytes);
}

// Writes T_index (1-based) into its place in out; the last block may be partial.
void finish_chain(const Pbkdf2Chain& c, std::span<std::uint8_t> out, std::uint32_t index) {
    std::uint8_t bytes[32];
    words_to_bytes(c.acc, bytes);
    const std::size_t offset = std::size_t{index - 1} * 32;
    const std::size_t n = out.size() - offset < 32 ? out.size() - offset : 32;
    std::memcpy(out.data() + offset, bytes, n);
    OPENSSL_cleanse(bytes, sizeof bytes);
}

// A derivation under way: its HMAC key and how many output blocks it still owes.
struct Derivation {
    std::span<const std::uint8_t> salt;
    std::span<std::uint8_t> out;
    HmacSha256Key key;
    std::uint32_t blocks = 0;
    std::uint32_t next = 1;

    // The HMAC key states stand for the password for the whole derivation.
    Derivation() { lock_secret_memory(&key, sizeof key); }
    ~Derivation() {
        OPENSSL_cleanse(&key, sizeof key);
        unlock_secret_memory(&key, sizeof key);
    }
    Derivation(const Derivation&) = delete;
    Derivation& operator=(const Derivation&) = delete;
};

void validate(std::span<std::uint8_t> out, std::uint32_t iterations) {
    if (iterations == 0) throw std::invalid_argument("PBKDF2 needs at least one iteration");
    // Block indices are 32-bit; a longer output is not defined.
    if (out.size() / 32 >= 0xffffffffu) throw std::invalid_argument("PBKDF2 output too long");
}

void prepare(const Sha256Backend& backend, std::span<const std::uint8_t> password,
             std::span<const std::uint8_t> salt, std::span<std::uint8_t> out, Derivation& d) {
    d.salt = salt;
    d.out = out;
    d.blocks = static_cast<std::uint32_t>((out.size() + 31) / 32);
    make_key(backend, password, d.key);
}

// Runs every block of every derivation given, two chains at a time so the
// backend can overlap them; with an odd total the last one runs alone.
void run_blocks(const Sha256Backend& backend, Derivation* const* ds, std::size_t count,
                std::uint32_t iterations) {
    std::size_t current = 0;
    auto take = [&](Pbkdf2Chain& c, Derivation*& owner, std::uint32_t& index) {
        while (current < count && ds[current]->next > ds[current]->blocks) ++current;
        if (current == count) return false;
        owner = ds[current];
        index = owner->next++;
        start_chain(backend, owner->key, owner->salt, index, c);
        return true;
    };
    for (;;) {
        Pbkdf2Chain a;
        Pbkdf2Chain b;
        // The chains hold the running sums that become the key.
        const SecretMemoryLock lock_a(&a, sizeof a);
        const SecretMemoryLock lock_b(&b, sizeof b);
        Derivation* da = nullptr;
        Derivation* db = nullptr;
        std::uint32_t ia = 0;
        std::uint32_t ib = 0;
        if (!take(a, da, ia)) break;
        const bool two = take(b, db, ib);
        if (two) {
            backend.chain2(a, b, iterations - 1);
            finish_chain(b, db->out, ib);
        } else {
            backend.chain1(a, iterations - 1);
        }
        finish_chain(a, da->out, ia);
        OPENSSL_cleanse(&a, sizeof a);
        OPENSSL_cleanse(&b, sizeof b);
        if (!two) break;
    }
}

}  // namespace

void pbkdf2_hmac_sha256(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                        std::uint32_t iterations, std::span<std::uint8_t> out) {
    validate(out, iterations);
    if (out.empty()) return;
    const Sha256Backend& backend = sha256_backend_for(active_path());
    Derivation d;
    prepare(backend, password, salt, out, d);
    Derivation* const ds[1] = {&d};
    run_blocks(backend, ds, 1, iterations);
}

void pbkdf2_hmac_sha256_x2(const Pbkdf2Job& a, const Pbkdf2Job& b, std::uint32_t iterations) {
    validate(a.out, iterations);
    validate(b.out, iterations);
    const Pbkdf2Path path = active_path();
    const Sha256Backend& backend = sha256_backend_for(path);
    Pbkdf2PairMode mode = pair_mode.load(std::memory_order_relaxed);
    if (mode == Pbkdf2PairMode::automatic) {
        // The SHA unit has spare throughput for a second chain on the same
        // core: the pair costs about a quarter more than one derivation and
        // leaves the other cores to the rest of the program. Scalar SHA-256
        // already fills a core, so there a second thread is the only gain.
        mode = path == Pbkdf2Path::sha_ni || std::thread::hardware_concurrency() < 2
                   ? Pbkdf2PairMode::interleaved
                   : Pbkdf2PairMode::threads;
    }
    Derivation da;
    Derivation db;
    prepare(backend, a.password, a.salt, a.out, da);
    prepare(backend, b.password, b.salt, b.out, db);
    if (mode == Pbkdf2PairMode::threads && !a.out.empty() && !b.out.empty()) {
        try {
            std::thread helper([&] {
                Derivation* const ds[1] = {&da};
                run_blocks(backend, ds, 1, iterations);
            });
            Derivation* const ds[1] = {&db};
            run_blocks(backend, ds, 1, iterations);
            helper.join();
            return;
        } catch (const std::system_error&) {
            // No thread to be had: fall through and do both here. Nothing
            // was written yet, since the thread failed to start.
        }
    }
    Derivation* const ds[2] = {&da, &db};
    run_blocks(backend, ds, 2, iterations);
}

namespace detail {

const Sha256Backend& sha256_backend_for(Pbkdf2Path path) {
    switch (path) {
        case Pbkdf2Path::sha_ni:
            return detail::sha256_hardware_backend();
        case Pbkdf2Path::portable_bmi2:
            return detail::sha256_portable_bmi2_backend();
        case Pbkdf2Path::portable:
            break;
    }
    return detail::sha256_portable_backend();
}

bool pbkdf2_path_available(Pbkdf2Path path) {
    return available(path);
}

void pbkdf2_force_path(std::optional<Pbkdf2Path> path) {
    if (path && !available(*path)) {
        throw std::invalid_argument("this CPU cannot run the requested SHA-256 implementation");
    }
    forced_path.store(path ? static_cast<int>(*path) : AUTOMATIC, std::memory_order_relaxed);
}

void pbkdf2_force_portable(bool on) {
    if (!on) {
        pbkdf2_force_path(std::nullopt);
    } else {
        pbkdf2_force_path(available(Pbkdf2Path::portable_bmi2) ? Pbkdf2Path::portable_bmi2
                                                               : Pbkdf2Path::portable);
    }
}

const char* pbkdf2_backend_name() {
    return sha256_backend_for(active_path()).name;
}

void pbkdf2_set_pair_mode(Pbkdf2PairMode mode) {
    pair_mode.store(mode, std::memory_order_relaxed);
}

}  // namespace detail

}  // namespace kaldren
