#pragma once
// Exclusive locks between running copies of the program (and between threads
// of one copy) on small private lock files, for state that is read, changed
// and written back: an attempt slot, the cooldown state.
#include <filesystem>
#include <string>

#include "core/file_io.h"

namespace kaldren {

// The folder of the lock files: CONFIG_DIR / "locks".
std::filesystem::path lock_dir();

// An exclusive flock(2) on lock_dir() / name, held for the object's lifetime.
// The kernel drops it when its process ends, however it ends, so a lock is
// never left behind by a crash and waiting for one never outlasts its holder.
class FileLock {
  public:
    // Blocks until the lock is held. Creates the folder (0700) and the file
    // (0600) when they are missing; never follows a link, never opens
    // anything but a regular file of this user. Throws SystemError.
    explicit FileLock(const std::string& name);
    FileLock(FileLock&&) noexcept = default;
    FileLock& operator=(FileLock&&) noexcept = default;
    ~FileLock() = default;  // closing the descriptor releases the lock

    // Deletes the lock file while the lock is still held, for a lock that is
    // not needed any more. Whoever was waiting on it notices and locks a new
    // file of the same name.
    void remove() noexcept;

  private:
    UniqueFd dir_;
    UniqueFd fd_;
    std::string name_;
};

}  // namespace kaldren
