#pragma once
// Where the program keeps its local state. Decided once at start-up (portable
// mode is not re-examined while the program runs); tests re-point it at
// temporary folders with init_paths.
#include <filesystem>

namespace kaldren {

namespace detail {
extern std::filesystem::path SCRIPT_DIR;     // folder of the running program, links resolved
extern std::filesystem::path PORTABLE_FLAG;  // SCRIPT_DIR / ".kaldren_portable"
extern bool IS_PORTABLE;                     // the flag existed at start-up
}  // namespace detail

extern std::filesystem::path CONFIG_DIR;
extern std::filesystem::path KEY_FILE;
extern std::filesystem::path ATTEMPTS_DIR;
extern std::filesystem::path BRUTE_STATE_FILE;
extern std::filesystem::path STATS_FILE;
extern std::filesystem::path AUDIT_LOG_FILE;
extern std::filesystem::path BACKUP_DIR;
extern std::filesystem::path BACKUP_INDEX;

// Recomputes every path from the program's folder and the home folder.
void init_paths(const std::filesystem::path& script_dir, const std::filesystem::path& home_dir);

// The folder of the running executable with symbolic links resolved.
std::filesystem::path executable_dir();
// $HOME, or the password database's home when HOME is unset.
std::filesystem::path home_dir();

// Creates CONFIG_DIR, ATTEMPTS_DIR and BACKUP_DIR with any missing parents.
// Throws SystemError when a folder cannot be created.
void _ensure_dirs();

}  // namespace kaldren
