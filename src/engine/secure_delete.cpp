#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/constants.h"
#include "engine/file_ops.h"
#include "engine/keystream.h"

namespace kaldren {

namespace {

constexpr std::size_t kWipeChunk = 65536;

// One pass over the first `size` bytes; false when a write failed.
bool overwrite_pass(int fd, std::uint64_t size, RandomStream* random,
                    std::vector<std::uint8_t>& buf) {
    if (::lseek(fd, 0, SEEK_SET) != 0) return false;
    if (!random) std::fill(buf.begin(), buf.end(), 0);
    std::uint64_t left = size;
    while (left > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kWipeChunk));
        if (random) random->fill(std::span(buf.data(), n));
        std::size_t off = 0;
        while (off < n) {
            ssize_t w = ::write(fd, buf.data() + off, n - off);
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            off += static_cast<std::size_t>(w);
        }
        left -= n;
    }
    ::fsync(fd);  // a failed sync does not stop the passes
    return true;
}

}  // namespace

void secure_delete(const std::filesystem::path& path) noexcept {
    try {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && st.st_size > 0) {
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd >= 0) {
                std::vector<std::uint8_t> buf(kWipeChunk);
                RandomStream random;
                bool ok = true;
                for (int pass = 0; ok && pass < SECURE_DELETE_PASSES; ++pass)
                    ok = overwrite_pass(fd, static_cast<std::uint64_t>(st.st_size), &random, buf);
                if (ok) overwrite_pass(fd, static_cast<std::uint64_t>(st.st_size), nullptr, buf);
                ::close(fd);
            }
        }
    } catch (...) {
        // Overwriting ends early; the file is still removed below.
    }
    ::unlink(path.c_str());
}

}  // namespace kaldren
