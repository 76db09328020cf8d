#include "usb/drive_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <exception>
#include <optional>
#include <string_view>
#include <system_error>

#include "access/attempts.h"
#include "access/folder_batch.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/local_time.h"
#include "core/paths.h"
#include "engine/container_format.h"

namespace fs = std::filesystem;

namespace kaldren {

namespace {

constexpr std::string_view kNoTime = "—";
constexpr const char* kMinuteFormat = "%Y-%m-%d %H:%M";

// A slot holds a few digits; anything much larger is not one, and reading it
// whole would only cost memory.
constexpr off_t kMaxSlotBytes = 1 << 20;

DriveScanEntry scan_one(const fs::path& file) {
    DriveScanEntry entry;
    entry.path = file.string();
    try {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) throw_errno(file);
        entry.size = static_cast<std::uint64_t>(st.st_size);
        const std::string mtime = format_local_time(st.st_mtime, kMinuteFormat);
        // Only the number fields are read, so a scan costs a few small reads
        // per file however large the containers are. O_NONBLOCK keeps a FIFO
        // that carries the extension from stalling the walk; it reads as empty.
        UniqueFd fd = open_or_throw(file, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        FileSource src(fd.get(), file);
        const ContainerLayout layout = parse_layout(src);
        entry.status = "valid";
        entry.max_attempts = layout.max_attempts;
        entry.mtime = mtime;
    } catch (const std::exception& e) {
        entry.status = std::string("corrupted: ") + e.what();
        entry.max_attempts = -1;
        entry.mtime = std::string(kNoTime);
    }
    return entry;
}

std::optional<long long> read_slot(const fs::path& slot) {
    const int fd = ::open(slot.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    UniqueFd owned(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxSlotBytes)
        return std::nullopt;
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (r == 0) break;
        text.append(buf, static_cast<std::size_t>(r));
        if (text.size() > static_cast<std::size_t>(kMaxSlotBytes)) return std::nullopt;
    }
    return parse_attempt_count(text);
}

}  // namespace

DriveScanResult scan_usb_for_kaldren(const fs::path& usb_path) {
    DriveScanResult result;
    try {
        // The batch walker visits exactly what a scan must: a folder's files
        // in listing order, then its sub-folders, links to folders not
        // entered, unlistable folders skipped, names ending in ".kaldren".
        const std::vector<fs::path> files = collect_batch_files(usb_path, true);
        result.files.reserve(files.size());
        for (const fs::path& file : files) {
            DriveScanEntry entry = scan_one(file);
            if (entry.max_attempts >= 0)
                ++result.valid;
            else
                ++result.corrupted;
            ++result.total;
            result.total_bytes += entry.size;
            result.files.push_back(std::move(entry));
        }
    } catch (const std::exception&) {
        // Only running out of memory gets here; report what was gathered.
    }
    // Byte order of UTF-8 texts is code-point order, so "—" (U+2014) sorts
    // after every digit and the corrupted entries come first.
    std::stable_sort(result.files.begin(), result.files.end(),
                     [](const DriveScanEntry& a, const DriveScanEntry& b) {
                         return std::string_view(a.mtime) > std::string_view(b.mtime);
                     });
    return result;
}

std::vector<LockedCounter> get_locked_attempt_files() {
    std::vector<LockedCounter> counters;
    try {
        std::error_code ec;
        fs::directory_iterator it(ATTEMPTS_DIR, ec);
        if (ec) return counters;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            const fs::path& slot = it->path();
            // A half-written replacement of a slot is not a slot of its own.
            if (is_temp_name(slot.filename().string())) continue;
            if (std::optional<long long> count = read_slot(slot))
                counters.push_back(LockedCounter{slot, *count});
        }
    } catch (const std::exception&) {
        // Out of memory: the slots listed so far.
    }
    return counters;
}

}  // namespace kaldren
