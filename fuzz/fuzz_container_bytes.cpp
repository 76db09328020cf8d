// The container parser on bytes in memory: parse_layout over a MemorySource
// and read_header. Both must agree with docs/FORMAT.md (container_model.h),
// keep every range inside the data and let only OperationError or
// ContainerReadError escape.
#include <cstddef>
#include <cstdint>
#include <span>

#include "container_model.h"
#include "engine/container_format.h"

using namespace kaldren;
using namespace kaldren::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)sandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)sandbox();
    const std::span<const std::uint8_t> raw(data, size);
    const ModelResult want = model_parse(raw);

    const std::optional<ContainerLayout> layout = check_against_model(
        raw, want, [&] { return parse_layout(MemorySource(raw)); }, "parse_layout");

    std::optional<ContainerHeader> header;
    check_against_model(
        raw, want,
        [&] {
            header = read_header(raw);
            // Parsed where parse_layout failed: the model check reports it.
            return layout.value_or(ContainerLayout{});
        },
        "read_header");
    if (layout) {
        check(header.has_value(), "read_header failed where parse_layout succeeded");
        check_header_against_layout(raw, *header, *layout);
    }
    return 0;
}
