#include "core/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "core/errors.h"

namespace fs = std::filesystem;

namespace kaldren {

namespace detail {
fs::path SCRIPT_DIR;
fs::path PORTABLE_FLAG;
bool IS_PORTABLE = false;
}  // namespace detail

fs::path CONFIG_DIR;
fs::path KEY_FILE;
fs::path ATTEMPTS_DIR;
fs::path BRUTE_STATE_FILE;
fs::path STATS_FILE;
fs::path AUDIT_LOG_FILE;
fs::path BACKUP_DIR;
fs::path BACKUP_INDEX;

void init_paths(const fs::path& script_dir, const fs::path& home) {
    detail::SCRIPT_DIR = script_dir;
    detail::PORTABLE_FLAG = script_dir / ".kaldren_portable";
    std::error_code ec;
    detail::IS_PORTABLE = fs::exists(detail::PORTABLE_FLAG, ec);
    CONFIG_DIR = detail::IS_PORTABLE ? script_dir / ".kaldren_config" : home / ".kaldren";
    KEY_FILE = CONFIG_DIR / "usb_secure.key";
    ATTEMPTS_DIR = CONFIG_DIR / "attempts";
    BRUTE_STATE_FILE = CONFIG_DIR / "brute_state.json";
    STATS_FILE = CONFIG_DIR / "stats.json";
    AUDIT_LOG_FILE = CONFIG_DIR / "audit.log";
    BACKUP_DIR = CONFIG_DIR / "backups";
    BACKUP_INDEX = BACKUP_DIR / "index.json";
}

fs::path executable_dir() {
    std::error_code ec;
    fs::path exe = fs::canonical("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec);
    return exe.parent_path();
}

fs::path home_dir() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

namespace {

// mkdir -p with private folders: each missing folder is made 0700.
void make_private_dirs(const fs::path& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) throw_system_error(ENOTDIR, dir);
        return;
    }
    if (errno != ENOENT) throw_errno(dir);
    const fs::path parent = dir.parent_path();
    if (!parent.empty() && parent != dir) make_private_dirs(parent);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) throw_errno(dir);
}

}  // namespace

void _ensure_dirs() {
    for (const fs::path& dir : {CONFIG_DIR, ATTEMPTS_DIR, BACKUP_DIR}) make_private_dirs(dir);
    // A configuration folder made by an older version, or by hand, may be
    // open to other users; everything in it is reached through it, so
    // closing it closes them all. Not our folder, or not allowed: left as is.
    struct stat st {};
    if (::stat(CONFIG_DIR.c_str(), &st) == 0 && (st.st_mode & 077) != 0 && st.st_uid == ::geteuid())
        ::chmod(CONFIG_DIR.c_str(), st.st_mode & 0700);
}

namespace {
// The paths are fixed when the program starts, before main runs.
const bool paths_ready = [] {
    init_paths(executable_dir(), home_dir());
    return true;
}();
}  // namespace

}  // namespace kaldren
