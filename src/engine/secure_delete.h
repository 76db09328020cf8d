#pragma once
// Overwriting and deleting files that hold, or held, plaintext. Everything
// happens relative to an open folder: what is overwritten is opened without
// following links and checked to be the very regular file meant, with no
// other name; anything else standing at the name is only unlinked, so no
// link can turn a wipe against a file elsewhere.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kaldren {

class ProgressMeter;

// Overwrites the first `size` bytes of an open file: SECURE_DELETE_PASSES
// random passes, then zeros, each flushed and synced (a failed sync does not
// stop the passes) and then dropped from the page cache. False when a write
// failed and the passes ended early. `meter` (optional) advances by every
// byte written.
bool wipe_open_file(int fd, std::uint64_t size, ProgressMeter* meter = nullptr) noexcept;

// Overwrites `name` in `dir` when it is a regular file with one link, then
// unlinks the name whatever it is. When `expected` is given and the name
// holds another file (another device or inode), that file is left alone.
// Never throws.
void secure_delete_at(int dir, const std::string& name, const struct stat* expected = nullptr,
                      ProgressMeter* meter = nullptr) noexcept;

// Removes one leftover of an interrupted operation: only a regular file of
// this user with one link whose lock is free (no running operation still
// writes it). A plaintext leftover is overwritten first, a container one
// only unlinked. Anything else of that name is left alone. Returns whether
// it was removed.
bool remove_leftover_at(int dir, const std::string& name, bool plaintext) noexcept;

// Whether a temporary name belongs to a plaintext target rather than to a
// container (when the name cannot tell, plaintext: overwriting is the safe side).
bool leftover_holds_plaintext(std::string_view temp_name);

// Removes the leftovers that interrupted operations on `target_name` left in
// `dir`: those of the plaintext name and of its container name alike (the
// pair "X" and "X.kaldren", whichever of the two is given). Never throws.
void remove_leftovers_of(int dir, std::string_view target_name) noexcept;

}  // namespace kaldren
