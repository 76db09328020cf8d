/*
 * Gives each test temporary folders and a fixture that points HOME and the program's path state at
 * them, plus helpers to make, write, read and list test files. SetUp saves HOME, replaces it and
 * calls init_paths. TearDown restores or unsets HOME, and the TempDir members delete their
 * folders.
 */
#include "support/temp_home.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

#include "core/paths.h"

namespace fs = std::filesystem;

namespace kaldren::test {

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "kaldren-test-XXXXXX").string();
    // mkdtemp replaces the Xs in place and creates the folder with owner-only access.
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable first.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Symlinks to folders are skipped so that no folder outside the tree has its permissions
        // changed.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // The iterator does not visit the root itself, and remove_all needs write and search access on
    // each folder to delete its entries.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void TempHome::SetUp() {
    if (const char* h = std::getenv("HOME")) {
        had_home_ = true;
        saved_home_ = h;
    }
    ::setenv("HOME", home_.path().c_str(), 1);
    reinit_paths();
}

void TempHome::TearDown() {
    if (had_home_)
        ::setenv("HOME", saved_home_.c_str(), 1);
    else
        ::unsetenv("HOME");
}

void TempHome::reinit_paths() {
    init_paths(script_.path(), home_.path());
}

std::vector<std::uint8_t> random_data(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(n);
    // The same seed gives the same bytes; each byte is the low eight bits of one generator output.
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

void write_bytes(const fs::path& p, const std::vector<std::uint8_t>& data) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!f) throw std::runtime_error("cannot write " + p.string());
}

std::vector<std::uint8_t> read_bytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + p.string());
    // Reads to end of file in binary mode, so an empty file yields an empty vector.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

bool is_root() {
    return ::geteuid() == 0;
}

}  // namespace kaldren::test
