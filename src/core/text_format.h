#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kaldren {

// "512.0 B", "1.5 KB", "1024.0 KB" (rounded after the unit is chosen), up to "TB".
std::string _fmt_size(double nbytes);
// "0:05", "59:59", "1:00:00", "25:01:01" (seconds cut toward zero).
std::string _fmt_elapsed(double seconds);

// What escape_control_chars does with a line feed.
enum class LineFeeds { escape, keep };

// `text` made safe to show on a terminal or in a window: a name shown this
// way cannot move the cursor, clear or retitle the screen, or start a line of
// its own that fakes a result. Control characters (C0, DEL, C1) and the
// Unicode line and paragraph separators become visible escapes ("\n", "\r",
// "\t", "\x1b", "\x7f", "\u009b", "\u2028"), and every byte that is not
// UTF-8 becomes "\xNN". Everything else, backslashes included, stays as it
// is, so ordinary names print unchanged. With LineFeeds::keep a line feed
// stays a line break: for messages whose lines are meant, whose names were
// escaped when the message was made.
std::string escape_control_chars(std::string_view text, LineFeeds line_feeds = LineFeeds::escape);

// A path or name for a message, in single quotes and escaped as above, so a
// message that names a file stays one honest line whatever the name holds.
std::string quoted_for_display(std::string_view path);

}  // namespace kaldren
