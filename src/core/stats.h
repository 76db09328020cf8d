#pragma once
// Usage statistics in STATS_FILE. The record is a JSON object whose key order
// and foreign keys survive every rewrite.
#include <nlohmann/json.hpp>

#include <cstdint>

namespace kaldren {

using StatsRecord = nlohmann::ordered_json;

StatsRecord default_stats();
// The stored object, or the defaults when the file is missing or not a JSON object.
StatsRecord _load_stats();
// Writes the record; every failure is ignored.
void _save_stats(const StatsRecord& record);
void stats_inc_encrypt(std::uint64_t byte_count = 0);
void stats_inc_decrypt(std::uint64_t byte_count = 0);

}  // namespace kaldren
