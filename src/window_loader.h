#pragma once
// The window lives in a module of its own, loaded only when the program is
// started without arguments, so that the command line never maps the widget
// toolkit: it starts faster, uses less memory, and runs on a machine that
// has no toolkit installed at all.
//
// The module is looked for only beside the program itself (the folder that
// /proc/self/exe names), never in the current folder or a search path, and
// only loaded when neither it nor any folder above it can be changed by
// another user.
#include <filesystem>
#include <string>
#include <vector>

namespace kaldren {

// The module's file name and the function it exports. The function catches
// everything itself: it returns the window's exit status, or -1 with a
// message (NUL-terminated, cut to `size`) in `error`.
inline constexpr const char* WINDOW_MODULE_NAME = "kaldren-window.so";
inline constexpr const char* WINDOW_ENTRY_SYMBOL = "kaldren_window_main_v1";
using WindowEntry = int (*)(int argc, char** argv, char* error, unsigned long size);

// Where the module may stand for a program in `program_dir`: an installed
// layout (`../lib/kaldren/` beside `bin/`), then the program's own folder (a
// build tree, a portable copy).
std::vector<std::filesystem::path> window_module_candidates(
    const std::filesystem::path& program_dir);

// Empty when `path` (already free of symbolic links) may be loaded: a
// regular file, and it and every folder above it owned by root or by this
// user and writable by nobody else (a folder with the sticky bit, such as
// /tmp, only when root owns it). Otherwise the reason it may not.
std::string untrusted_reason(const std::filesystem::path& path);

// Loads the module beside the running program and runs the window; returns
// its exit status. Throws std::runtime_error with a message for the user
// when the module is missing, untrusted or cannot be loaded (no toolkit
// libraries on this machine), or when the window fails.
int run_window_module(int argc, char** argv);

}  // namespace kaldren
