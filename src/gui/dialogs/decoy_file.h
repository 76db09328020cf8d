#pragma once
// Reads the file whose content a duress password decrypts to. The file is
// opened once and read through that one descriptor: what is checked (a
// regular file, not too large) is what is read. A FIFO or device never
// blocks the window; it is simply not a regular file.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/file_io.h"

namespace kaldren {

struct DecoyRead {
    enum class Status {
        Read,        // `data` holds the whole file
        NotRegular,  // the path names no regular file (nothing there, a folder, a FIFO)
        TooLarge,    // larger than `max_size`; `size` is what it held
        Failed,      // `error` is the system's message
    };
    Status status = Status::Failed;
    std::shared_ptr<const Bytes> data;
    std::uint64_t size = 0;
    std::string error;
};

// `max_size` is the most a decoy slot of a container can hold.
DecoyRead read_decoy_file(const std::filesystem::path& path, std::uint64_t max_size);

}  // namespace kaldren
