// Starts the real kaldren on a folder of files of mixed sizes, or on one of
// its files, kills it with SIGKILL at a random moment, and checks that no
// file was lost: each original is either intact under its own name or its
// container opens to it. Leftover temporary files must be recognisable,
// never taken up by a later run, and gone once the batches ran to the end.
//
//   kill_anywhere [--kills N] [--seed S] [--keep]
// Runs cycle through folder encrypt, folder decrypt, single-file encrypt and
// single-file decrypt. Prints the runs started and killed and the files lost
// or damaged; exits 1 when a file was lost or damaged, a stray file appeared
// or a temporary file outlived the final runs.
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
        const SlotReader::Decrypted d = reader.decrypt_to(*opened, out.fd(), out.path());
        if (!d.authentic || d.written != original.size()) return false;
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
    auto run_to_end = [&](const char* cmd, const fs::path& target) {
        const pid_t pid =
            start(binary, home, {cmd, target.string(), "--usb", drive.string()}, input);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    auto seconds_of = [](auto&& f) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };

    // How long a whole batch and the largest single file take, to spread the
    // kills over them.
    const double batch_time = seconds_of([&] { run_to_end("encrypt", work); });
    run_to_end("decrypt", work);
    fs::path biggest = originals.begin()->first;
    for (const auto& [path, data] : originals)
        if (data.size() > originals[biggest].size()) biggest = path;
    const double single_time = seconds_of([&] { run_to_end("encrypt", biggest); });
    run_to_end("decrypt", biggest.string() + ".kaldren");

    enum Mode { FolderEncrypt, FolderDecrypt, FileEncrypt, FileDecrypt };
    const char* mode_names[] = {"folder encrypt", "folder decrypt", "file encrypt", "file decrypt"};
    int started = 0, killed = 0, lost = 0, damaged = 0, both = 0, strays = 0;
    int started_by_mode[4] = {}, killed_by_mode[4] = {};
    std::uniform_real_distribution<double> batch_when(0.0, batch_time * 1.2);
    std::uniform_real_distribution<double> single_when(0.0, single_time * 1.2);
    std::vector<fs::path> paths;
    for (const auto& entry : originals) paths.push_back(entry.first);
    for (int k = 0; k < o.kills; ++k) {
        Mode mode = static_cast<Mode>(k % 4);
        fs::path target = work;
        if (mode == FileEncrypt || mode == FileDecrypt) {
            // A file in the state the operation needs, picked at random.
            std::vector<fs::path> ready;
            for (const fs::path& p : paths) {
                const fs::path c = p.string() + ".kaldren";
                if (mode == FileEncrypt && fs::exists(p) && !fs::exists(c)) ready.push_back(p);
                if (mode == FileDecrypt && fs::exists(c) && !fs::exists(p)) ready.push_back(c);
            }
            if (ready.empty()) {
                mode = mode == FileEncrypt ? FolderEncrypt : FolderDecrypt;
            } else {
                target = ready[rng() % ready.size()];
            }
        }
        const bool single = mode == FileEncrypt || mode == FileDecrypt;
        const char* cmd = (mode == FolderEncrypt || mode == FileEncrypt) ? "encrypt" : "decrypt";
        const pid_t pid =
            start(binary, home, {cmd, target.string(), "--usb", drive.string()}, input);
        ++started;
        ++started_by_mode[mode];
        std::this_thread::sleep_for(
            std::chrono::duration<double>(single ? single_when(rng) : batch_when(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (WIFSIGNALED(status)) {
            ++killed;
            ++killed_by_mode[mode];
        }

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
                std::printf("DAMAGED under its own name after kill %d (%s): %s\n", k,
                            mode_names[mode], path.c_str());
                ++damaged;
            } else if (!plain_ok && !sealed_ok) {
                std::printf("LOST after kill %d (%s): %s\n", k, mode_names[mode], path.c_str());
                ++lost;
            } else if (plain_ok && sealed_ok) {
                // Stopped between putting the result in place and deleting
                // the input: both are whole, and the program replaces
                // neither, so the user removes one. The harness does too.
                ++both;
                fs::remove(container);
            }
        }
        // Nothing else stands in the folders but recognisable temporary files.
        for (const auto& e : fs::recursive_directory_iterator(work)) {
            if (e.is_directory()) continue;
            const std::string name = e.path().filename().string();
            fs::path original = e.path();
            if (name.ends_with(".kaldren"))
                original = e.path().string().substr(0, e.path().string().size() - 8);
            if (originals.count(original) || is_temp_name(name)) continue;
            std::printf("STRAY file after kill %d (%s): %s\n", k, mode_names[mode],
                        e.path().c_str());
            ++strays;
        }
    }

    // Finally both batches run to the end: every file comes back and no
    // temporary file is left anywhere.
    run_to_end("encrypt", work);
    run_to_end("decrypt", work);
    int final_bad = 0, leftovers = 0;
    for (const auto& [path, data] : originals)
        if (!fs::exists(path) || read_all(path) != data) ++final_bad;
    for (const auto& e : fs::recursive_directory_iterator(work))
        if (!e.is_directory() && is_temp_name(e.path().filename().string())) {
            std::printf("LEFT after the final runs: %s\n", e.path().c_str());
            ++leftovers;
        }

    for (int m = 0; m < 4; ++m)
        std::printf("  %-15s runs started: %d, killed mid-run: %d\n", mode_names[m],
                    started_by_mode[m], killed_by_mode[m]);
    std::printf(
        "runs started: %d, killed mid-run: %d, files lost: %d, files damaged: %d, "
        "both copies kept: %d, stray files: %d, temporary files left after the final runs: %d, "
        "files wrong after a full run: %d\n",
        started, killed, lost, damaged, both, strays, leftovers, final_bad);
    if (!o.keep) fs::remove_all(root);
    return (lost || damaged || strays || leftovers || final_bad) ? 1 : 0;
}
