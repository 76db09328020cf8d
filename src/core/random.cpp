/*
 * Fills a caller's buffer with bytes from OpenSSL's RAND_bytes.
 */
#include "core/random.h"

#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

namespace kaldren {

void random_bytes(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        // RAND_bytes takes an int length, so a span longer than INT_MAX is filled in chunks of at
        // most INT_MAX bytes.
        const std::size_t n = std::min<std::size_t>(out.size() - done, INT_MAX);
        if (RAND_bytes(out.data() + done, static_cast<int>(n)) != 1)
            throw std::runtime_error("The secure random generator failed.");
        done += n;
    }
}

}  // namespace kaldren
