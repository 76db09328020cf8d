// The container parser on a file: the input is written to disk and parsed
// with read_container_layout, which reads only the number fields through
// pread. Same checks as on bytes, and the same result as the in-memory parse.
#include <cstddef>
#include <cstdint>
#include <span>

#include "container_model.h"
#include "engine/container_format.h"

using namespace kaldren;
using namespace kaldren::fuzz;

namespace {

const std::filesystem::path& input_path() {
    static const std::filesystem::path p = sandbox().work / "input.kaldren";
    return p;
}

// Paths that are not readable containers fail with the system's error.
void check_non_files() {
    const Sandbox& s = sandbox();
    for (const std::filesystem::path& p : {s.work, s.work / "missing.kaldren"}) {
        try {
            read_container_layout(p);
            fail("read_container_layout parsed " + p.string());
        } catch (const SystemError&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)sandbox();
    check_non_files();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)sandbox();
    const std::span<const std::uint8_t> raw(data, size);
    write_input(input_path(), raw);
    const ModelResult want = model_parse(raw);
    check_against_model(
        raw, want, [&] { return read_container_layout(input_path()); }, "read_container_layout");
    return 0;
}
