#include "access/cooldown.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/file_io.h"
#include "core/file_lock.h"
#include "core/local_time.h"
#include "core/paths.h"
#include "core/state_json.h"

namespace kaldren {

long long _brute_fail_count = 0;
double _brute_fail_ts = 0.0;
std::mutex _brute_lock;

namespace {

// Guarded by _brute_lock, like the state it times.
std::function<double()> g_clock;

double now_locked() {
    return g_clock ? g_clock() : wall_clock_now();
}

// The integer value of "fail_count": whole numbers as they are, floats cut
// toward zero; anything else (text, booleans, null, non-finite) is refused.
// Values beyond the range of the count saturate, which only means the longest
// wait.
std::optional<long long> count_value(const nlohmann::json& v) {
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<long long>();
    if (v.is_number_unsigned()) {
        auto u = v.get<unsigned long long>();
        return u > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX
                                                              : static_cast<long long>(u);
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        d = std::trunc(d);
        if (d >= 9.2233720368547758e18) return LLONG_MAX;
        if (d <= -9.2233720368547758e18) return LLONG_MIN;
        return static_cast<long long>(d);
    }
    return std::nullopt;
}

// The number value of "last_fail_ts". A time that is not a finite number
// could make the wait endless, so it is refused like any other bad value.
std::optional<double> time_value(const nlohmann::json& v) {
    if (!v.is_number()) return std::nullopt;
    double d = v.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

}  // namespace

double _cooldown_for_count(long long n) {
    if (n <= 0) return 0.0;
    if (n == 1) return 5.0;
    if (n == 2) return 20.0;
    if (n == 3) return 40.0;
    // (n - 3) minutes, capped; compare before multiplying so huge counts
    // cannot overflow.
    constexpr long long kCapMinutes = static_cast<long long>(COOLDOWN_CAP_SECONDS) / 60;
    if (n - 3 >= kCapMinutes) return COOLDOWN_CAP_SECONDS;
    return static_cast<double>((n - 3) * 60);
}

std::string format_state_double(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";

    // The shortest digits that read back as the same double, with their
    // decimal exponent: value = d.ddd x 10^exp.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    std::string out;
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    const std::size_t e_pos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_pos))
        if (c != '.') digits += c;
    int exp = 0;
    std::string_view exp_text = sci.substr(e_pos + 1);
    if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp);

    if (exp < -4 || exp >= 16) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += exp < 0 ? "e-" : "e+";
        const int mag = exp < 0 ? -exp : exp;
        if (mag < 10) out += '0';
        out += std::to_string(mag);
        return out;
    }
    if (exp < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exp - 1), '0');
        out += digits;
        return out;
    }
    const auto int_len = static_cast<std::size_t>(exp) + 1;
    if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
        out += ".0";
    } else {
        out.append(digits, 0, int_len);
        out += '.';
        out.append(digits, int_len);
    }
    return out;
}

std::string brute_state_text(long long fail_count, double last_fail_ts) {
    return "{\"fail_count\": " + std::to_string(fail_count) +
           ", \"last_fail_ts\": " + format_state_double(last_fail_ts) + "}";
}

namespace {

// Reads the state file into memory; the caller holds _brute_lock.
void read_state_file() {
    std::error_code ec;
    if (!std::filesystem::exists(BRUTE_STATE_FILE, ec)) return;
    nlohmann::json data;
    try {
        data = parse_state_json<nlohmann::json>(read_text_file(BRUTE_STATE_FILE));
    } catch (const std::exception&) {
        return;
    }
    if (!data.is_object()) return;

    if (auto it = data.find("fail_count"); it != data.end()) {
        auto count = count_value(*it);
        if (!count) return;
        _brute_fail_count = *count;
    } else {
        _brute_fail_count = 0;
    }
    if (auto it = data.find("last_fail_ts"); it != data.end()) {
        auto ts = time_value(*it);
        if (!ts) return;
        _brute_fail_ts = *ts;
    } else {
        _brute_fail_ts = 0.0;
    }
}

// The lock that makes a change of the state file one step for every running
// copy of the program. Taken before _brute_lock, so that no thread of this
// copy waits on another process while it holds _brute_lock. Recording a
// failure must never fail, so a lock that cannot be had is done without.
std::optional<FileLock> lock_state_file() noexcept {
    try {
        return std::optional<FileLock>(std::in_place, BRUTE_STATE_LOCK_NAME);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

void _load_brute_state() {
    std::lock_guard lock(_brute_lock);
    read_state_file();
}

void _save_brute_state() {
    try {
        _ensure_dirs();
        write_file_atomic(BRUTE_STATE_FILE, brute_state_text(_brute_fail_count, _brute_fail_ts));
    } catch (...) {
        // Recording the cooldown must never fail the decryption that caused
        // it; the in-memory state still holds for this run.
    }
}

double brute_remaining() {
    std::lock_guard lock(_brute_lock);
    const double cooldown = _cooldown_for_count(_brute_fail_count);
    if (cooldown <= 0.0) return 0.0;
    const double remaining = cooldown - (now_locked() - _brute_fail_ts);
    if (!(remaining > 0.0)) return 0.0;
    // A stored time in the future (clock set back, edited file) must not
    // stretch the wait beyond what the failure count calls for.
    return remaining > cooldown ? cooldown : remaining;
}

void brute_mark_fail() {
    const std::optional<FileLock> file_lock = lock_state_file();
    std::lock_guard lock(_brute_lock);
    // Another copy of the program may have recorded failures (or a success)
    // since this one loaded the state: count on from what the file says now.
    if (file_lock) read_state_file();
    if (_brute_fail_count < LLONG_MAX) ++_brute_fail_count;
    _brute_fail_ts = now_locked();
    _save_brute_state();
}

void brute_mark_success() {
    const std::optional<FileLock> file_lock = lock_state_file();
    std::lock_guard lock(_brute_lock);
    _brute_fail_count = 0;
    _brute_fail_ts = 0.0;
    // Every file of a decrypted folder is a success: rewriting (and
    // flushing) a state file that already says exactly this would only cost
    // the disk.
    try {
        if (read_regular_text_file(BRUTE_STATE_FILE) == brute_state_text(0, 0.0)) return;
    } catch (...) {
    }
    _save_brute_state();
}

long long brute_fail_count() {
    std::lock_guard lock(_brute_lock);
    return _brute_fail_count;
}

double brute_last_fail_ts() {
    std::lock_guard lock(_brute_lock);
    return _brute_fail_ts;
}

void set_cooldown_clock(std::function<double()> clock) {
    std::lock_guard lock(_brute_lock);
    g_clock = std::move(clock);
}

void brute_reset_memory() {
    std::lock_guard lock(_brute_lock);
    _brute_fail_count = 0;
    _brute_fail_ts = 0.0;
}

}  // namespace kaldren
