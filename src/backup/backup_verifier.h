#pragma once
// The check value of a backup password kept in the index, so that the
// windows can refuse a wrong password before any work starts. It costs a
// guesser as much as a blob does: PBKDF2-HMAC-SHA256 of the password's UTF-8
// bytes with a random 16-byte salt of its own (never a blob's salt),
// PBKDF2_ITERS iterations, 32 bytes of output. Stored in the index entry as
//   "pw_verifier": {"salt": "<32 lowercase hex>", "hash": "<64 lowercase hex>"}
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "backup/backup_blob.h"

namespace kaldren {

struct BackupPwVerifier {
    BlobSalt salt{};
    std::array<std::uint8_t, 32> hash{};
    bool operator==(const BackupPwVerifier&) const = default;
};

// The verifier whose key was derived elsewhere from `salt` (e.g. beside a
// blob key, see derive_backup_key_pair).
BackupPwVerifier backup_pw_verifier_from_key(const BlobSalt& salt, const Key32& key);
// Whether `password` derives the stored hash (one derivation, compared in
// constant time).
bool backup_pw_verifier_matches(const BackupPwVerifier& verifier, std::string_view password);

nlohmann::ordered_json to_json(const BackupPwVerifier& verifier);
// The verifier of a "pw_verifier" member, or nothing when it is not an object
// with a 32-digit "salt" and a 64-digit "hash" in hexadecimal.
std::optional<BackupPwVerifier> backup_pw_verifier_from_json(const nlohmann::ordered_json& j);

}  // namespace kaldren
