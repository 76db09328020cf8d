#pragma once
// Fixed values shared by every subsystem. Container bytes depend on several of
// them, so they never change between releases.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kaldren {

inline constexpr std::string_view APP_NAME = "KALDREN";
inline constexpr std::string_view APP_VERSION = "4.0";
inline constexpr std::string_view MAGIC = "KALDREN2";
inline constexpr std::uint8_t FORMAT_VER = 1;
inline constexpr std::uint8_t FORMAT_VER_2 = 2;
inline constexpr std::uint8_t FORMAT_VER_3 = 3;
inline constexpr std::uint8_t FORMAT_VER_4 = 4;
inline constexpr std::string_view ENC_EXT = ".kaldren";
#ifdef KALDREN_FUZZ_CHEAP_KDF
// Fuzzing builds only: keys are derived with 2 iterations so a decryption
// attempt costs microseconds. Never defined in the product's build.
inline constexpr std::uint32_t PBKDF2_ITERS = 2;
#else
inline constexpr std::uint32_t PBKDF2_ITERS = 1'000'000;
#endif
inline constexpr int CIPHER_AES = 0;
inline constexpr int CIPHER_CHACHA20 = 1;
inline constexpr int CIPHER_CASCADE = 2;
inline constexpr std::size_t HEADER_SIZE = 39;
inline constexpr std::size_t TAG_SIZE = 16;
inline constexpr std::size_t MIN_FILESIZE = HEADER_SIZE + TAG_SIZE;
inline constexpr int SECURE_DELETE_PASSES = 3;
inline constexpr std::string_view RESET_CONFIG_FILENAME = "kaldren_reset.json";

inline constexpr std::size_t SALT_SIZE = 16;
inline constexpr std::size_t NONCE_SIZE = 12;
inline constexpr std::size_t KEY_SIZE = 32;

}  // namespace kaldren
