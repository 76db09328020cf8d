#include "core/stats.h"

#include <limits>
#include <mutex>

#include "core/file_io.h"
#include "core/local_time.h"
#include "core/paths.h"
#include "core/state_json.h"

namespace kaldren {

namespace {
// Serialises read-modify-write cycles of the file within this process, so two
// workers finishing at once never lose a count.
std::mutex stats_mutex;

std::uint64_t counter(const StatsRecord& r, const char* key) {
    auto it = r.find(key);
    if (it == r.end()) return 0;
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    if (it->is_number_integer())
        return static_cast<std::uint64_t>(std::max<std::int64_t>(0, it->get<std::int64_t>()));
    if (it->is_number_float()) {
        // A damaged or hand-edited file may hold any double; converting one
        // outside the counter's range is undefined, so it is clamped first.
        const double d = it->get<double>();
        if (!(d > 0.0)) return 0;
        if (d >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
        return static_cast<std::uint64_t>(d);
    }
    return 0;
}

// A counter at its limit stays there rather than wrapping round to 0.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    return a > max - b ? max : a + b;
}

void bump(const char* files_key, const char* bytes_key, std::uint64_t byte_count) {
    std::lock_guard lock(stats_mutex);
    StatsRecord r = _load_stats();
    r[files_key] = saturating_add(counter(r, files_key), 1);
    r[bytes_key] = saturating_add(counter(r, bytes_key), byte_count);
    r["last_activity"] = local_iso_now();
    _save_stats(r);
}
}  // namespace

StatsRecord default_stats() {
    StatsRecord r = StatsRecord::object();
    r["files_encrypted"] = 0;
    r["files_decrypted"] = 0;
    r["bytes_encrypted"] = 0;
    r["bytes_decrypted"] = 0;
    r["last_activity"] = nullptr;
    return r;
}

StatsRecord _load_stats() {
    try {
        StatsRecord r = parse_state_json<StatsRecord>(read_text_file(STATS_FILE));
        if (r.is_object()) return r;
    } catch (...) {
    }
    return default_stats();
}

void _save_stats(const StatsRecord& record) {
    try {
        _ensure_dirs();
        // Counters, not data: losing the last change to a crash costs less
        // than two flushes of the disk for every file a batch encrypts.
        write_file_atomic(STATS_FILE, record.dump(2, ' ', true), Durability::best_effort);
    } catch (...) {
    }
}

void stats_inc_encrypt(std::uint64_t byte_count) {
    bump("files_encrypted", "bytes_encrypted", byte_count);
}

void stats_inc_decrypt(std::uint64_t byte_count) {
    bump("files_decrypted", "bytes_decrypted", byte_count);
}

}  // namespace kaldren
