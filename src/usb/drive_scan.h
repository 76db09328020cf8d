#pragma once
// Inventories for the drive analysis and clean-up windows: the container
// files in a folder tree, classified by whether their header parses, and the
// attempt-counter slots recorded on this computer. Neither changes anything.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kaldren {

// One container file found by a scan.
struct DriveScanEntry {
    std::string path;        // the folder it was found in joined with its name
    std::uint64_t size = 0;  // bytes; 0 when the size itself could not be read
    std::string status;      // "valid", or "corrupted: " and the failure's message
    int max_attempts = -1;   // the header's limit (0 = unlimited); -1 when corrupted
    std::string mtime;       // local "%Y-%m-%d %H:%M"; "—" when corrupted
};

struct DriveScanResult {
    std::uint64_t total = 0;
    std::uint64_t valid = 0;
    std::uint64_t corrupted = 0;  // valid + corrupted == total
    std::uint64_t total_bytes = 0;
    // Corrupted entries first (in walk order), then valid ones from the
    // newest minute to the oldest; equal times keep walk order.
    std::vector<DriveScanEntry> files;
};

// One attempt-counter slot with a readable count.
struct LockedCounter {
    std::filesystem::path slot;
    long long count = 0;
};

// Walks the tree below `usb_path` top-down (links to folders not followed,
// unlistable folders skipped) and classifies every file whose name ends in
// ".kaldren" (case-sensitive). Only each file's number fields are read, never
// its ciphertext. Never throws for a single file; a missing path gives an
// empty result.
DriveScanResult scan_usb_for_kaldren(const std::filesystem::path& usb_path);

// Every slot in ATTEMPTS_DIR whose content is a decimal integer, in listing
// order. Slots that cannot be read or parsed are left out; never throws.
std::vector<LockedCounter> get_locked_attempt_files();

}  // namespace kaldren
