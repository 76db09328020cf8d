#include "window_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "core/file_io.h"

namespace fs = std::filesystem;

namespace kaldren {

namespace {

// The running program's folder, links resolved. Nothing when /proc cannot
// tell: the current folder is never a stand-in for it.
std::optional<fs::path> program_dir() {
    char buf[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0 || n >= PATH_MAX) return std::nullopt;
    const fs::path exe(std::string(buf, static_cast<std::size_t>(n)));
    if (!exe.is_absolute()) return std::nullopt;
    return exe.parent_path();
}

// The real path of an existing file, or nothing.
std::optional<fs::path> real_path(const fs::path& p) {
    char buf[PATH_MAX + 1];
    if (!::realpath(p.c_str(), buf)) return std::nullopt;
    return fs::path(buf);
}

std::string text_of(const fs::path& p) {
    return "'" + p.string() + "'";
}

const char* const kUseCli = "The command line works without it, for example: kaldren status";

}  // namespace

std::vector<fs::path> window_module_candidates(const fs::path& dir) {
    return {dir.parent_path() / "lib" / "kaldren" / WINDOW_MODULE_NAME, dir / WINDOW_MODULE_NAME};
}

std::string untrusted_reason(const fs::path& path) {
    const uid_t me = ::geteuid();
    fs::path p = path;
    for (bool first = true;; first = false) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) return text_of(p) + ": " + std::strerror(errno);
        if (first && !S_ISREG(st.st_mode)) return text_of(p) + " is not a regular file";
        if (!first && !S_ISDIR(st.st_mode)) return text_of(p) + " is not a folder";
        if (st.st_uid != 0 && st.st_uid != me) return text_of(p) + " belongs to another user";
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            // A shared folder with the sticky bit (/tmp) lets nobody else
            // rename or remove what is ours in it.
            const bool sticky_root = !first && (st.st_mode & S_ISVTX) && st.st_uid == 0;
            if (!sticky_root) return text_of(p) + " can be changed by other users";
        }
        if (p == p.root_path() || !p.has_parent_path() || p.parent_path() == p) return {};
        p = p.parent_path();
    }
}

int run_window_module(int argc, char** argv) {
    const std::optional<fs::path> dir = program_dir();
    if (!dir)
        throw std::runtime_error(std::string("The window cannot start: the program's own folder "
                                             "is unknown (is /proc mounted?). ") +
                                 kUseCli);
    std::optional<fs::path> module;
    for (const fs::path& candidate : window_module_candidates(*dir))
        if ((module = real_path(candidate))) break;
    if (!module)
        throw std::runtime_error("The window is not installed: no " +
                                 std::string(WINDOW_MODULE_NAME) + " beside the program in " +
                                 text_of(*dir) + ". " + kUseCli);
    if (const std::string why = untrusted_reason(*module); !why.empty())
        throw std::runtime_error("The window module was not loaded: " + why + ". " + kUseCli);

    // Loaded through the descriptor that was checked, so the file cannot be
    // swapped between the check and the load.
    const UniqueFd fd(::open(module->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    struct stat checked {};
    if (!fd || ::fstat(fd.get(), &opened) != 0 || ::lstat(module->c_str(), &checked) != 0 ||
        opened.st_dev != checked.st_dev || opened.st_ino != checked.st_ino)
        throw std::runtime_error("The window module " + text_of(*module) +
                                 " changed while it was being loaded. " + kUseCli);
    const std::string by_fd = "/proc/self/fd/" + std::to_string(fd.get());
    // Kept loaded for the rest of the process: the toolkit's threads may
    // still run code of it while the program ends.
    void* handle = ::dlopen(by_fd.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* err = ::dlerror();
        throw std::runtime_error(
            std::string("The window cannot start: ") + (err ? err : "the module did not load") +
            ". It needs the Qt 6 libraries (Debian: libqt6widgets6). " + kUseCli);
    }
    const auto entry = reinterpret_cast<WindowEntry>(::dlsym(handle, WINDOW_ENTRY_SYMBOL));
    if (!entry)
        throw std::runtime_error(text_of(*module) +
                                 " is not a window module of this version of KALDREN. " + kUseCli);
    char error[4096] = {};
    const int status = entry(argc, argv, error, sizeof error);
    if (status < 0) throw std::runtime_error(error);
    return status;
}

}  // namespace kaldren
