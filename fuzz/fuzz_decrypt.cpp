// A full decryption attempt on arbitrary bytes, as when any file on a drive is
// handed to the program: the input is written as "x.kaldren" and given to
// verify_file and then decrypt_file with a fixed password and drive
// identifier. Key derivation is cheap in this build (KALDREN_FUZZ_CHEAP_KDF),
// so each attempt really derives keys and runs the ciphers.
//
// Checked on every input:
// - verify_file never throws and always explains itself;
// - decrypt_file fails only with OperationError, ContainerReadError or
//   SystemError, and succeeds exactly when verification succeeded;
// - a failed decryption leaves the container byte for byte as it was and no
//   other file beside it (no temporary file, no partial plaintext);
// - a container that does not parse writes no audit line; one that parses but
//   does not open writes exactly one "DECRYPT" "FAIL" line and fails with the
//   authentication message; verification writes no line;
// - a successful decryption replaces the container by the plaintext, of the
//   length of the slot that opened, and writes one "DECRYPT" "OK" line.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>

#include "container_model.h"
#include "core/audit_log.h"
#include "core/errors.h"
#include "core/paths.h"
#include "engine/file_ops.h"
#include "fuzz_support.h"

namespace fs = std::filesystem;
using namespace kaldren;
using namespace kaldren::fuzz;

namespace {

constexpr const char* kAuthFailed =
    "Authentication failed.\nWrong password or unauthorised USB drive.";

std::size_t entries_in(const fs::path& dir) {
    std::size_t n = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        (void)e;
        ++n;
    }
    return n;
}

std::string audit_text() {
    std::error_code ec;
    return fs::exists(AUDIT_LOG_FILE, ec) ? read_all(AUDIT_LOG_FILE) : std::string();
}

std::size_t count_lines(const std::string& text) {
    std::size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)sandbox();
    // Only a ".kaldren" name is ever decrypted.
    const fs::path other = sandbox().work / "x.bin";
    write_input(other, std::string_view("KALDREN2"));
    try {
        decrypt_file(other, FUZZ_PASSWORD, FUZZ_USB_ID);
        fail("decrypt_file accepted a name without .kaldren");
    } catch (const OperationError&) {
    }
    fs::remove(other);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Sandbox& sb = sandbox();
    const fs::path container = sb.work / "x.kaldren";
    const fs::path plain = sb.work / "x";
    const std::span<const std::uint8_t> raw(data, size);
    std::error_code ec;
    fs::remove(AUDIT_LOG_FILE, ec);
    write_input(container, raw);
    const ModelResult model = model_parse(raw);

    VerifyResult verified;
    try {
        verified = verify_file(container, FUZZ_PASSWORD, FUZZ_USB_ID);
    } catch (const std::exception& e) {
        fail(std::string("verify_file threw: ") + e.what());
    }
    check(!verified.text.empty(), "verify_file gave no text");
    check(audit_text().empty(), "verify_file wrote an audit line");

    bool decrypted = false;
    DecryptResult result;
    std::string error;
    try {
        result = decrypt_file(container, FUZZ_PASSWORD, FUZZ_USB_ID);
        decrypted = true;
    } catch (const OperationError& e) {
        error = e.what();
    } catch (const ContainerReadError& e) {
        error = e.what();
    } catch (const SystemError& e) {
        fail(std::string("decrypt_file failed with a system error on a readable file: ") +
             e.what());
    } catch (const std::exception& e) {
        fail(std::string("decrypt_file let an unexpected exception escape: ") + e.what());
    }

    const std::string audit = audit_text();
    if (!decrypted) {
        check(!verified.ok, "verify_file succeeded but decrypt_file failed");
        check(fs::exists(container, ec), "a failed decryption removed the container");
        check(read_all(container) == std::string_view(reinterpret_cast<const char*>(data), size),
              "a failed decryption changed the container");
        check(entries_in(sb.work) == 1, "a failed decryption left a file beside the container");
        if (model.kind == ModelResult::Kind::Parsed) {
            check(error == kAuthFailed, "a parsed container failed without the auth message");
            check(count_lines(audit) == 1 && audit.find("|DECRYPT|FAIL|") != std::string::npos,
                  "a failed authentication did not write exactly one DECRYPT FAIL line");
        } else {
            check(audit.empty(), "a container that does not parse wrote an audit line");
        }
        return 0;
    }

    // The password opened a slot (seeds made with FUZZ_PASSWORD).
    check(verified.ok, "decrypt_file succeeded but verify_file failed");
    check(model.kind == ModelResult::Kind::Parsed, "decrypted a container that does not parse");
    check(result.path == plain, "decrypt_file wrote somewhere else than beside the container");
    check(!fs::exists(container, ec), "the container stayed after a successful decryption");
    check(result.max_attempts == model.layout.max_attempts, "decrypt_file reported another limit");
    const ContainerLayout& l = model.layout;
    const std::uint64_t real_len = l.real.ciphertext.length;
    const std::uint64_t decoy_len =
        l.is_cascade() ? l.decoy_cascade.layer2.ciphertext.length : l.decoy.ciphertext.length;
    const std::uint64_t out_len = fs::file_size(plain);
    check(out_len == real_len || (l.has_decoy && out_len == decoy_len),
          "the plaintext's length is neither slot's");
    check(count_lines(audit) == 1 && audit.find("|DECRYPT|OK|") != std::string::npos,
          "a successful decryption did not write exactly one DECRYPT OK line");
    check(entries_in(sb.work) == 1, "a successful decryption left another file behind");
    fs::remove(plain);
    return 0;
}
