// Starts the real kaldren on a folder of files of mixed sizes, kills it with
// SIGKILL at a random moment, and checks that no file was lost: each original
// is either intact under its own name or its container opens to it. Leftover
// temporary files must be recognisable and never taken up by a later run.
//
//   kill_anywhere [--kills N] [--seed S] [--keep]
// Prints the number of kills and of files lost; exits 1 when a file was lost
// or a stray file appeared.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/file_io.h"
#include "core/paths.h"
#include "engine/container_format.h"
#include "engine/slot_reader.h"
#include "usb/drives.h"

namespace fs = std::filesystem;
using namespace kaldren;

namespace {

const char* kPassword = "correct horse";

struct Options {
    int kills = 25;
    unsigned seed = 1;
    bool keep = false;
};

Bytes read_all(const fs::path& p) {
    return read_file(p);
}

// Decrypts a container in memory (it is small) and compares it with the original.
bool container_holds(const fs::path& container, const Bytes& original, const std::string& usb_id) {
    try {
        UniqueFd fd = open_or_throw(container, O_RDONLY);
        FileSource src(fd.get(), container);
        const ContainerLayout layout = parse_layout(src);
        SlotReader reader(src, layout);
        auto opened = reader.open(kPassword, usb_id);
        if (!opened) return false;
        TempFile out(container.parent_path() / "harness-check");
        const std::uint64_t n = reader.decrypt_to(*opened, out.fd(), out.path());
        if (n != original.size()) return false;
        return read_all(out.path()) == original;
    } catch (...) {
        return false;
    }
}

pid_t start(const fs::path& binary, const fs::path& home, const std::vector<std::string>& args,
            const std::string& input) {
    int in[2];
    if (::pipe(in) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::close(in[0]);
        ::close(in[1]);
        int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        ::setenv("HOME", home.c_str(), 1);
        std::vector<std::string> storage = {binary.string()};
        storage.insert(storage.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    if (::write(in[1], input.data(), input.size()) < 0) {
    }
    ::close(in[1]);
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--kills" && i + 1 < argc)
            o.kills = std::stoi(argv[++i]);
        else if (a == "--seed" && i + 1 < argc)
            o.seed = static_cast<unsigned>(std::stoul(argv[++i]));
        else if (a == "--keep")
            o.keep = true;
    }
    const fs::path binary = KALDREN_BINARY;
    char tmpl[] = "/tmp/kaldren-kill-XXXXXX";
    const fs::path root = ::mkdtemp(tmpl);
    const fs::path home = root / "home", drive = root / "drive", work = root / "work";
    fs::create_directories(home);
    fs::create_directories(drive);
    fs::create_directories(work / "nested" / "deeper");
    const std::string usb_id = *get_usb_identifier(drive.string());

    std::mt19937 rng(o.seed);
    std::map<fs::path, Bytes> originals;
    const std::size_t sizes[] = {0, 1, 100, 4096, 65536, 300000, 1 << 20, 3 << 20};
    int n = 0;
    for (std::size_t size : sizes) {
        const fs::path dir = n % 3 == 0   ? work
                             : n % 3 == 1 ? work / "nested"
                                          : work / "nested" / "deeper";
        Bytes data(size);
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        const fs::path p = dir / ("file" + std::to_string(n++) + ".bin");
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()),
                   static_cast<std::streamsize>(data.size()));
        originals[p] = std::move(data);
    }

    const std::string input = std::string(kPassword) + "\n" + kPassword + "\n";
    auto run_to_end = [&](const char* cmd) {
        const pid_t pid = start(binary, home, {cmd, work.string(), "--usb", drive.string()}, input);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };

    // How long a whole batch takes, to spread the kills over it.
    const auto t0 = std::chrono::steady_clock::now();
    run_to_end("encrypt");
    const double full =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run_to_end("decrypt");

    int lost = 0, strays = 0, leftovers = 0, kills = 0;
    std::uniform_real_distribution<double> when(0.0, full * 1.2);
    for (int k = 0; k < o.kills; ++k) {
        const char* cmd = (k % 2 == 0) ? "encrypt" : "decrypt";
        const pid_t pid = start(binary, home, {cmd, work.string(), "--usb", drive.string()}, input);
        std::this_thread::sleep_for(std::chrono::duration<double>(when(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (WIFSIGNALED(status)) ++kills;

        // Every original is intact under its name, or its container opens to it.
        for (const auto& [path, data] : originals) {
            const fs::path container = path.string() + ".kaldren";
            bool plain_ok = false, plain_bad = false;
            if (fs::exists(path)) {
                plain_ok = read_all(path) == data;
                plain_bad = !plain_ok;
            }
            const bool sealed_ok =
                fs::exists(container) && container_holds(container, data, usb_id);
            if (plain_bad) {
                std::printf("DAMAGED under its own name after kill %d: %s\n", k, path.c_str());
                ++lost;
            } else if (!plain_ok && !sealed_ok) {
                std::printf("LOST after kill %d: %s\n", k, path.c_str());
                ++lost;
            }
        }
        // Nothing else stands in the folders but recognisable temporary files.
        leftovers = 0;
        for (const auto& e : fs::recursive_directory_iterator(work)) {
            if (e.is_directory()) continue;
            const std::string name = e.path().filename().string();
            fs::path original = e.path();
            if (name.ends_with(".kaldren"))
                original = e.path().string().substr(0, e.path().string().size() - 8);
            if (originals.count(original)) continue;
            if (is_temp_name(name)) {
                ++leftovers;
                continue;
            }
            std::printf("STRAY file after kill %d: %s\n", k, e.path().c_str());
            ++strays;
        }
    }

    // Finally both batches run to the end and every file comes back.
    run_to_end("encrypt");
    run_to_end("decrypt");
    int final_bad = 0;
    for (const auto& [path, data] : originals)
        if (!fs::exists(path) || read_all(path) != data) ++final_bad;

    std::printf(
        "kills: %d, files lost: %d, stray files: %d, temporary files left: %d, "
        "files wrong after a full run: %d\n",
        kills, lost, strays, leftovers, final_bad);
    if (!o.keep) fs::remove_all(root);
    return (lost || strays || final_bad) ? 1 : 0;
}
