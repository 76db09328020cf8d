#include "core/paths.h"

#include <pwd.h>
#include <unistd.h>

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

void _ensure_dirs() {
    for (const fs::path& dir : {CONFIG_DIR, ATTEMPTS_DIR, BACKUP_DIR}) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) throw_system_error(ec.value(), dir);
    }
}

namespace {
// The paths are fixed when the program starts, before main runs.
const bool paths_ready = [] {
    init_paths(executable_dir(), home_dir());
    return true;
}();
}  // namespace

}  // namespace kaldren
