// The audit-line loader. The input is written as the audit log and loaded
// with load_audit_log; each of its lines, and the whole input, also go
// through _verify_audit_line. Checked on every input:
// - no more entries than asked for, and none at all for a log that is not
//   UTF-8;
// - an entry for exactly each kept line with at least 7 "|"-separated fields,
//   the first four fields and the last two taken by position, the target
//   being all that lies between (bars included), and `valid` equal to
//   _verify_audit_line;
// - the exported copy is byte for byte the log, and its line count is the
//   loader's;
// - a line written by audit_log with the input as target and extra (and as
//   drive identifier) loads back as one valid entry whatever the input holds,
//   the target keeping the input's bars: the writer replaces every character
//   that could break or forge a line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/audit_log.h"
#include "core/paths.h"
#include "fuzz_support.h"

namespace fs = std::filesystem;
using namespace kaldren;
using namespace kaldren::fuzz;

namespace {

std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t bar; (bar = line.find('|', start)) != std::string_view::npos; start = bar + 1)
        parts.push_back(line.substr(start, bar - start));
    parts.push_back(line.substr(start));
    return parts;
}

void check_load(std::string_view text, std::size_t max_lines) {
    const std::vector<AuditEntry> entries = load_audit_log(max_lines);
    check(entries.size() <= max_lines, "load_audit_log returned more entries than asked for");
    if (!detail::is_valid_utf8(text)) {
        check(entries.empty(), "load_audit_log read a log that is not UTF-8");
        return;
    }
    const std::vector<std::string_view> lines = detail::split_lines(text);
    const std::size_t first = lines.size() > max_lines ? lines.size() - max_lines : 0;
    std::size_t k = 0;
    for (std::size_t i = first; i < lines.size(); ++i) {
        const std::vector<std::string_view> parts = fields_of(lines[i]);
        if (parts.size() < 7) continue;
        check(k < entries.size(), "load_audit_log skipped a line with seven fields");
        const AuditEntry& e = entries[k++];
        const std::size_t n = parts.size();
        const std::string_view target(
            parts[4].data(),
            static_cast<std::size_t>(parts[n - 3].data() + parts[n - 3].size() - parts[4].data()));
        check(e.ts == parts[0] && e.operation == parts[1] && e.result == parts[2] &&
                  e.usb == parts[3] && e.target == target && e.extra == parts[n - 2] &&
                  e.hmac == parts[n - 1],
              "an entry's fields are not the line's fields by position");
        check(e.valid == _verify_audit_line(lines[i]), "an entry's valid flag is not its check");
    }
    check(k == entries.size(), "load_audit_log returned entries for lines without seven fields");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)sandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Sandbox& sb = sandbox();
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // UTF-8 helpers the loader and the writer rely on.
    const std::string repaired = detail::to_valid_utf8(text);
    check(detail::is_valid_utf8(repaired), "to_valid_utf8 produced text that is not UTF-8");
    if (detail::is_valid_utf8(text)) check(repaired == text, "to_valid_utf8 changed valid text");

    (void)_verify_audit_line(text);
    write_input(AUDIT_LOG_FILE, text);
    check_load(text, 500);
    check_load(text, 3);
    check_load(text, 0);

    const fs::path exported = sb.work / "exported.log";
    const std::size_t exported_lines = export_audit_log(exported);
    check(read_all(exported) == text, "the exported log differs from the log");
    check(exported_lines == detail::split_lines(text).size(),
          "export_audit_log counted another number of lines");

    // Round trip through the writer on a fresh log.
    std::error_code ec;
    fs::remove(AUDIT_LOG_FILE, ec);
    audit_log("FUZZ", text, "OK", text, text);
    const std::vector<AuditEntry> back = load_audit_log(500);
    check(back.size() == 1 && back[0].valid, "a line written by audit_log does not verify");
    check(back[0].operation == "FUZZ" && back[0].result == "OK",
          "a line written by audit_log lost its operation or result");
    check(std::count(back[0].target.begin(), back[0].target.end(), '|') ==
              std::count(text.begin(), text.end(), '|'),
          "a line written by audit_log lost or gained a bar in its target");
    return 0;
}
