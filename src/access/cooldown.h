#pragma once
// The global failure cooldown: every failed decryption raises one count,
// every successful one clears it, and after a failure the next decryption may
// only start once the wait for the current count has passed. The state is
// kept in memory under one plain lock and mirrored in BRUTE_STATE_FILE so a
// restart does not shorten the wait. Nothing here refuses anything: the front
// ends ask brute_remaining() before they start a decryption.
#include <functional>
#include <mutex>
#include <string>

namespace kaldren {

// The wait, in seconds, that follows the n-th failure in a row:
// 0 for n <= 0, then 5, 20, 40, and (n - 3) minutes from 4 on, at most 30 days.
double _cooldown_for_count(long long n);

inline constexpr double COOLDOWN_CAP_SECONDS = 2'592'000.0;

// In-memory state. Read or write it only with _brute_lock held; the functions
// below take the lock themselves.
extern long long _brute_fail_count;  // failures since the last success
extern double _brute_fail_ts;        // wall-clock time of the last failure, 0.0 when none
extern std::mutex _brute_lock;

// The lock file (in lock_dir()) held while a failure or a success is
// written, so that copies of the program running at once count every failure.
inline constexpr const char* BRUTE_STATE_LOCK_NAME = "brute_state.lock";

// Reads BRUTE_STATE_FILE into memory. A missing or malformed file changes
// nothing; a bad value stops the load and keeps what was read before it.
void _load_brute_state();
// Writes the in-memory state to BRUTE_STATE_FILE. Call with _brute_lock held.
// Never fails: a state that cannot be written still holds for this run.
void _save_brute_state();

// Seconds still to wait before a decryption may start; 0.0 when it may.
double brute_remaining();
// Records one failed decryption and saves: count + 1, time = now, counting
// on from the state file as it is now, so failures that other running copies
// of the program recorded meanwhile are kept.
void brute_mark_fail();
// Clears the failures (count 0, time 0.0) and saves.
void brute_mark_success();

// The current failure count, read under the lock (for the cooldown window,
// which shows the wait the next failure would bring).
long long brute_fail_count();
// The time of the last failure, read under the lock.
double brute_last_fail_ts();

// The state file's one line for a count and a time, e.g.
// {"fail_count": 0, "last_fail_ts": 0.0}.
std::string brute_state_text(long long fail_count, double last_fail_ts);
// A double as its shortest round-trip decimal text, in the same notation the
// state file has always used: plain digits with ".0" kept for whole values,
// and an exponent ("1e+16", "1e-05") below 1e-4 or from 1e16 on.
std::string format_state_double(double value);

// The clock the cooldown measures with (wall-clock seconds since the epoch).
// Tests inject their own; an empty function restores the wall clock.
void set_cooldown_clock(std::function<double()> clock);
// Forgets the in-memory state (count 0, time 0.0) without touching the file,
// as a fresh start of the program would.
void brute_reset_memory();

}  // namespace kaldren
