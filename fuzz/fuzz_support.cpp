#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "core/paths.h"

namespace fs = std::filesystem;

namespace kaldren::fuzz {

namespace {

Sandbox make_sandbox() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string tmpl = (base / "kaldren-fuzz-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
        std::perror("kaldren fuzz: mkdtemp");
        std::abort();
    }
    Sandbox s;
    s.root = tmpl;
    s.home = s.root / "home";
    s.script = s.root / "program";
    s.work = s.root / "work";
    s.drive = s.root / "drive";
    for (const fs::path& p : {s.home, s.script, s.work, s.drive}) fs::create_directories(p);
    // Anything that asks for the home folder itself lands here too.
    ::setenv("HOME", s.home.c_str(), 1);
    init_paths(s.script, s.home);
    _ensure_dirs();
    return s;
}

// Removes the scratch folder at a normal exit (libFuzzer returns from main
// when -max_total_time or -runs is reached). After a crash it stays behind,
// named kaldren-fuzz-*, beside the crash's input.
struct Cleanup {
    fs::path root;
    ~Cleanup() {
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }
};

}  // namespace

const Sandbox& sandbox() {
    static const Sandbox s = make_sandbox();
    static const Cleanup cleanup{s.root};
    // The engine fixes its paths from the real home before main runs; every
    // target calls this first, and this makes sure nothing ever points back.
    if (CONFIG_DIR != s.home / ".kaldren") fail("the state paths left the scratch folder");
    return s;
}

void write_input(const fs::path& path, std::span<const std::uint8_t> data) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) fail("cannot create input file " + path.string() + ": " + std::strerror(errno));
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            fail("cannot write input file " + path.string() + ": " + std::strerror(errno));
        }
        done += static_cast<std::size_t>(w);
    }
    ::close(fd);
}

void write_input(const fs::path& path, std::string_view data) {
    write_input(path, std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

std::string read_all(const fs::path& path) {
    std::string out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open " + path.string() + ": " + std::strerror(errno));
    char buf[65536];
    for (;;) {
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR) continue;
            fail("cannot read " + path.string() + ": " + std::strerror(errno));
        }
        if (r == 0) break;
        out.append(buf, static_cast<std::size_t>(r));
    }
    ::close(fd);
    return out;
}

void fail(const std::string& what) {
    std::fprintf(stderr, "\n==KALDREN FUZZ== invariant broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace kaldren::fuzz
