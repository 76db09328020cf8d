#include "gui/dialogs/decoy_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kaldren {

namespace {
DecoyRead failed(int code) {
    DecoyRead r;
    r.status = DecoyRead::Status::Failed;
    r.error = std::strerror(code);
    return r;
}
DecoyRead too_large(std::uint64_t size) {
    DecoyRead r;
    r.status = DecoyRead::Status::TooLarge;
    r.size = size;
    return r;
}
}  // namespace

DecoyRead read_decoy_file(const std::filesystem::path& path, std::uint64_t max_size) {
    // Non-blocking, so that opening a FIFO returns at once (and is then
    // refused as not a regular file); it changes nothing for regular files.
    const int raw = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (raw < 0) {
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR) return {DecoyRead::Status::NotRegular, {}, 0, {}};
        return failed(code);
    }
    UniqueFd fd(raw);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return failed(errno);
    if (!S_ISREG(st.st_mode)) return {DecoyRead::Status::NotRegular, {}, 0, {}};
    const auto announced = static_cast<std::uint64_t>(st.st_size);
    if (announced > max_size) return too_large(announced);

    auto data = std::make_shared<Bytes>();
    data->reserve(static_cast<std::size_t>(announced));
    std::uint8_t buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(errno);
        }
        if (n == 0) break;
        // A file that grows while it is read may still end up too large.
        if (data->size() + static_cast<std::uint64_t>(n) > max_size)
            return too_large(data->size() + static_cast<std::uint64_t>(n));
        data->insert(data->end(), buf, buf + n);
    }
    DecoyRead r;
    r.status = DecoyRead::Status::Read;
    r.size = data->size();
    r.data = std::move(data);
    return r;
}

}  // namespace kaldren
