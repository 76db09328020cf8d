#pragma once
// The one parser for local state files (statistics, cooldown state, bindings,
// the reset file on the drive, the backup index and metadata). Some of them
// come from outside (a USB drive), so nesting deeper than any state file has
// is refused like malformed JSON: copying or writing such a value back would
// recurse once per level and could exhaust the stack.
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string_view>

namespace kaldren {

inline constexpr int kMaxStateJsonDepth = 64;

namespace detail {
struct StateJsonTooDeep {};
}  // namespace detail

// Like Json::parse(text, nullptr, allow_exceptions); a value nested deeper
// than kMaxStateJsonDepth throws std::runtime_error, or gives a discarded
// value when exceptions are not allowed.
template <class Json>
Json parse_state_json(std::string_view text, bool allow_exceptions = true) {
    typename Json::parser_callback_t guard = [](int depth, typename Json::parse_event_t, Json&) {
        if (depth > kMaxStateJsonDepth) throw detail::StateJsonTooDeep{};
        return true;
    };
    try {
        return Json::parse(text, guard, allow_exceptions);
    } catch (const detail::StateJsonTooDeep&) {
        if (!allow_exceptions) return Json(Json::value_t::discarded);
        throw std::runtime_error("The file nests its values too deeply to be a state file.");
    }
}

}  // namespace kaldren
