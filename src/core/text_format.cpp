/*
 * Formats sizes and durations for display and escapes text so it prints as inert characters.
 * escape_control_chars steps through the text one UTF-8 sequence at a time with
 * detail::utf8_sequence and writes its escapes through append_hex_escape.
 */
#include "core/text_format.h"

#include <cmath>
#include <cstdio>

#include "core/utf8.h"

namespace kaldren {

// The unit is the one at which the value first drops below 1024, and TB otherwise. Example: 5 *
// 2^40 bytes is divided four times and prints "5.0 TB".
std::string _fmt_size(double value) {
    static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB"};
    const char* unit = "TB";
    for (const char* u : kUnits) {
        if (value < 1024) {
            unit = u;
            break;
        }
        value /= 1024;
    }
    // printf rounds the exact binary value, ties to even, as the sizes require.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f %s", value, unit);
    return buf;
}

std::string _fmt_elapsed(double seconds) {
    const long long s = static_cast<long long>(std::trunc(seconds));
    char buf[64];
    if (s < 60) {
        std::snprintf(buf, sizeof buf, "0:%02lld", s);
    } else if (s < 3600) {
        std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
    } else {
        // Example: 3725 seconds gives 3725 / 3600 = 1 hour, 125 / 60 = 2 minutes and 5 seconds, so
        // "1:02:05".
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
    }
    return buf;
}

namespace {

void append_hex_escape(std::string& out, char prefix, unsigned value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\%c%0*x", prefix, digits, value);
    out += buf;
}

}  // namespace

std::string escape_control_chars(std::string_view text, LineFeeds line_feeds) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0, bad; i < text.size();) {
        const std::size_t n = detail::utf8_sequence(text, i, &bad);
        const auto c = static_cast<unsigned char>(text[i]);
        if (n == 0) {
            // Each byte of the ill-formed prefix is escaped on its own, and the scan then resumes
            // right after the prefix.
            for (std::size_t k = 0; k < bad; ++k)
                append_hex_escape(out, 'x', static_cast<unsigned char>(text[i + k]), 2);
            i += bad;
            continue;
        }
        if (n == 1 && (c < 0x20 || c == 0x7F)) {
            if (c == '\n' && line_feeds == LineFeeds::keep)
                out += '\n';
            else if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else if (c == '\t')
                out += "\\t";
            else
                append_hex_escape(out, 'x', c, 2);
        } else if (n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            append_hex_escape(out, 'u', static_cast<unsigned char>(text[i + 1]), 4);  // C1
        } else if (n == 3 && text.substr(i, 3) == "\u2028") {
            out += "\\u2028";
        } else if (n == 3 && text.substr(i, 3) == "\u2029") {
            out += "\\u2029";
        } else {
            out.append(text, i, n);
        }
        i += n;
    }
    return out;
}

std::string quoted_for_display(std::string_view path) {
    return "'" + escape_control_chars(path) + "'";
}

}  // namespace kaldren
