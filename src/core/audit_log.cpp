#include "core/audit_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/digest.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/local_time.h"
#include "core/paths.h"
#include "core/utf8.h"

namespace fs = std::filesystem;

namespace kaldren {

namespace detail {

namespace {

// Number of bytes of the line break at text[i], or 0 when there is none.
std::size_t line_break_at(std::string_view text, std::size_t i) {
    const auto rest = text.substr(i);
    switch (rest.front()) {
        case '\r':
            return rest.size() > 1 && rest[1] == '\n' ? 2 : 1;
        case '\n':
        case '\v':
        case '\f':
        case '\x1c':
        case '\x1d':
        case '\x1e':
            return 1;
        default:
            break;
    }
    if (rest.starts_with("\xC2\x85")) return 2;                                          // U+0085
    if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;  // U+2028/9
    return 0;
}

// The first `count` characters of valid UTF-8 `text` (all of it when shorter).
std::string_view first_chars(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; i < text.size() && n < count; ++n) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return text.substr(0, i);
}

}  // namespace

bool is_valid_utf8(std::string_view text) noexcept {
    for (std::size_t i = 0, bad; i < text.size();) {
        const std::size_t n = utf8_sequence(text, i, &bad);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string to_valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0, bad; i < text.size();) {
        const std::size_t n = utf8_sequence(text, i, &bad);
        if (n > 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            out.append(kReplacement);
            i += bad;
        }
    }
    return out;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t br = line_break_at(text, i)) {
            lines.push_back(text.substr(start, i - start));
            i += br;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

}  // namespace detail

namespace {

std::string check_field(std::string_view body) {
    return sha256_hex(body).substr(0, 16);
}

// Whether the character of `len` bytes at text[i] must not stand in a field:
// C0 controls, DEL and C1 controls (a reader of the log splits lines at
// several of them, and a terminal showing the file obeys the rest), and the
// Unicode line and paragraph separators, which the loader also splits at.
bool forbidden_in_field(std::string_view text, std::size_t i, std::size_t len) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (len == 1) return c < 0x20 || c == 0x7F;
    if (len == 2) return c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    return len == 3 && (text.substr(i, 3) == "\u2028" || text.substr(i, 3) == "\u2029");
}

// A field as the log records it: well-formed UTF-8 in which every character
// that could end the line early, forge another one or steer a terminal is a
// U+FFFD, like bytes that are not UTF-8. A "|" is replaced as well unless
// `keep_bars`: only the target may keep its bars, because the loader finds
// the fields before it from the start of the line and those after it from
// the end. Ordinary text passes unchanged, byte for byte.
std::string audit_field(std::string_view text, bool keep_bars = false) {
    const std::string valid = detail::to_valid_utf8(text);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0, bad; i < valid.size();) {
        const std::size_t n = detail::utf8_sequence(valid, i, &bad);
        if (forbidden_in_field(valid, i, n) || (valid[i] == '|' && !keep_bars))
            out.append(detail::kReplacement);
        else
            out.append(valid, i, n);
        i += n;
    }
    return out;
}

}  // namespace

void audit_log(std::string_view operation, std::string_view target, std::string_view result,
               std::string_view usb_id, std::string_view extra) {
    try {
        _ensure_dirs();
        const std::string ts = local_iso_now();
        // The log must stay UTF-8 as a whole (a reader rejects it otherwise), so
        // a file name that is not UTF-8 is recorded with replacement characters
        // rather than poisoning every line before and after it.
        const std::string usb = audit_field(usb_id);
        const std::string drive = usb.empty()
                                      ? std::string("\u2014")
                                      : std::string(detail::first_chars(usb, 12)) + "\u2026";
        std::string line = ts;
        for (const std::string& field : {audit_field(operation), audit_field(result), drive,
                                         audit_field(target, true), audit_field(extra)}) {
            line += '|';
            line += field;
        }
        const std::string check = check_field(line);
        line += '|';
        line += check;
        line += '\n';
        // One write() of the whole line on an O_APPEND descriptor: lines from
        // several threads never interleave.
        const int fd =
            ::open(AUDIT_LOG_FILE.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return;
        ssize_t w;
        do {
            w = ::write(fd, line.data(), line.size());
        } while (w < 0 && errno == EINTR);
        ::close(fd);
    } catch (...) {
        // Recording an event never fails the operation that caused it.
    }
}

bool _verify_audit_line(std::string_view line) {
    try {
        const std::size_t bar = line.rfind('|');
        if (bar == std::string_view::npos) return false;
        return constant_time_equal(check_field(line.substr(0, bar)), line.substr(bar + 1));
    } catch (...) {
        return false;
    }
}

std::vector<AuditEntry> load_audit_log(std::size_t max_lines) {
    std::vector<AuditEntry> entries;
    try {
        std::error_code ec;
        if (!fs::exists(AUDIT_LOG_FILE, ec)) return entries;
        const std::string text = read_text_file(AUDIT_LOG_FILE);
        if (!detail::is_valid_utf8(text)) return entries;
        const std::vector<std::string_view> lines = detail::split_lines(text);
        const std::size_t first = lines.size() > max_lines ? lines.size() - max_lines : 0;
        for (std::size_t i = first; i < lines.size(); ++i) {
            const std::string_view line = lines[i];
            std::vector<std::size_t> bars;
            for (std::size_t bar = line.find('|'); bar != std::string_view::npos;
                 bar = line.find('|', bar + 1))
                bars.push_back(bar);
            if (bars.size() < 6) continue;
            // Four fields from the start and two from the end; the target is
            // what lies between, "|" and all, since no other field has one.
            const std::size_t last = bars.size() - 1;
            const auto between = [&](std::size_t from, std::size_t to) {
                return std::string(line.substr(from + 1, to - from - 1));
            };
            AuditEntry e;
            e.ts = line.substr(0, bars[0]);
            e.operation = between(bars[0], bars[1]);
            e.result = between(bars[1], bars[2]);
            e.usb = between(bars[2], bars[3]);
            e.target = between(bars[3], bars[last - 1]);
            e.extra = between(bars[last - 1], bars[last]);
            e.hmac = line.substr(bars[last] + 1);
            e.valid = _verify_audit_line(line);
            entries.push_back(std::move(e));
        }
    } catch (...) {
        // A log that cannot be read shows what was gathered.
    }
    return entries;
}

std::size_t export_audit_log(const fs::path& dest_path) {
    std::error_code ec;
    if (!fs::exists(AUDIT_LOG_FILE, ec)) return 0;

    UniqueFd src = open_or_throw(AUDIT_LOG_FILE, O_RDONLY);
    struct stat st {};
    if (::fstat(src.get(), &st) != 0) throw_errno(AUDIT_LOG_FILE);
    // The copy is built beside the destination and renamed over it, so a file
    // the user already had there is replaced only by a complete copy.
    TempFile copy(dest_path, 0600);
    char buf[65536];
    for (;;) {
        const ssize_t r = ::read(src.get(), buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR) continue;
            throw_errno(AUDIT_LOG_FILE);
        }
        if (r == 0) break;
        write_all(copy.fd(), buf, static_cast<std::size_t>(r), dest_path);
    }
    if (::fchmod(copy.fd(), st.st_mode & 07777) != 0) throw_errno(dest_path);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(copy.fd(), times) != 0) throw_errno(dest_path);
    copy.commit();

    return detail::split_lines(read_text_file(AUDIT_LOG_FILE)).size();
}

}  // namespace kaldren
