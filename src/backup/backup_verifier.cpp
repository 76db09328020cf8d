/*
 * Builds, checks and stores the password verifier of a backup index entry. A verifier is a salt
 * plus the 32 bytes that _derive_backup_key yields for the password under that salt, so a check
 * repeats the derivation with the stored salt and compares the result in constant time. The JSON
 * form holds both parts as hexadecimal strings. Reading it back is strict about lengths and digits
 * and gives nothing instead of throwing.
 */
#include "backup/backup_verifier.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <string>

#include "core/digest.h"

namespace kaldren {

namespace {

// Any other character gives -1, which makes from_hex reject the whole text; upper-case digits are
// accepted as well.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes exactly out.size() bytes of hexadecimal text.
template <std::size_t N>
bool from_hex(std::string_view text, std::array<std::uint8_t, N>& out) {
    if (text.size() != 2 * N) return false;
    for (std::size_t i = 0; i < N; ++i) {
        const int hi = hex_value(text[2 * i]), lo = hex_value(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        // For "a7", hi is 10 and lo is 7, so the byte is 10 << 4 | 7 = 167.
        out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return true;
}

}  // namespace

BackupPwVerifier backup_pw_verifier_from_key(const BlobSalt& salt, const Key32& key) {
    BackupPwVerifier v;
    v.salt = salt;
    std::copy(key.bytes.begin(), key.bytes.end(), v.hash.begin());
    return v;
}

bool backup_pw_verifier_matches(const BackupPwVerifier& verifier, std::string_view password) {
    const Key32 key = _derive_backup_key(password, verifier.salt);
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not reveal how
    // much of the stored hash a password matched.
    return CRYPTO_memcmp(key.data(), verifier.hash.data(), verifier.hash.size()) == 0;
}

nlohmann::ordered_json to_json(const BackupPwVerifier& verifier) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["salt"] = to_hex(verifier.salt);
    j["hash"] = to_hex(verifier.hash);
    return j;
}

std::optional<BackupPwVerifier> backup_pw_verifier_from_json(const nlohmann::ordered_json& j) {
    if (!j.is_object()) return std::nullopt;
    auto salt = j.find("salt");
    auto hash = j.find("hash");
    if (salt == j.end() || hash == j.end() || !salt->is_string() || !hash->is_string())
        return std::nullopt;
    BackupPwVerifier v;
    // When a decode fails, v may be partly written, but it is discarded and nothing is returned.
    if (!from_hex(salt->get_ref<const std::string&>(), v.salt) ||
        !from_hex(hash->get_ref<const std::string&>(), v.hash))
        return std::nullopt;
    return v;
}

}  // namespace kaldren
