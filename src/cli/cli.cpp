/*
 * Runs the command-line front end. _cli_run prepares the directories and the attempt-cooldown
 * state, parses the arguments, then hands off to status, drive binding, the portable flag, or a
 * file command. A file command resolves the USB identifier, refuses decrypt and verify while a
 * cooldown runs, checks the path, reads passwords, and calls the engine, with a ProgressLine on
 * stderr that is cleared before any result is printed. Names and messages are escaped before
 * printing. Each command returns 0 on success and 1 on a refusal or a reported failure.
 */
#include "cli/cli.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "access/attempts.h"
#include "access/cooldown.h"
#include "access/folder_batch.h"
#include "cli/arguments.h"
#include "cli/getpass.h"
#include "cli/progress_line.h"
#include "core/errors.h"
#include "core/paths.h"
#include "core/secret_memory.h"
#include "core/stats.h"
#include "core/text_format.h"
#include "engine/file_ops.h"
#include "usb/bindings.h"
#include "usb/drives.h"

namespace fs = std::filesystem;

namespace kaldren {

namespace {

// Names come from the file system or the user and may hold any byte but "/"
// and NUL; messages may hold meant line breaks. Either is printed escaped, so
// a name cannot steer the terminal or start a line of its own.
std::string shown(const std::string& name) {
    return escape_control_chars(name);
}
std::string shown_message(const std::string& message) {
    return escape_control_chars(message, LineFeeds::keep);
}

// Whole seconds, halves to the even neighbour.
long long round_seconds(double s) {
    // With the default rounding mode, 2.5 gives 2 and 3.5 gives 4.
    return static_cast<long long>(std::nearbyint(s));
}

std::string counter_text(const StatsRecord& r, const char* key) {
    auto it = r.find(key);
    // A missing or null counter reads "0", a string is printed as stored, and any other value in
    // its JSON form, so 12 prints "12".
    if (it == r.end() || it->is_null()) return "0";
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

double number_of(const StatsRecord& r, const char* key) {
    auto it = r.find(key);
    // Anything that is not a number counts as zero, so _fmt_size always receives a number.
    return it != r.end() && it->is_number() ? it->get<double>() : 0.0;
}

int cmd_status() {
    if (const std::optional<std::string> id = load_usb_id()) {
        // Only the first 16 characters are shown; a shorter id is shown whole.
        const std::string short_id = shown(id->substr(0, 16));
        if (const std::optional<std::string> mount = find_authorized_usb(id))
            std::cout << "[✓] USB binding: " << short_id << "…  (connected at " << shown(*mount)
                      << ")\n";
        else
            std::cout << "[!] USB binding: " << short_id << "…  (NOT CONNECTED)\n";
    } else {
        std::cout << "[×] No USB binding configured.\n";
    }
    const StatsRecord stats = _load_stats();
    std::cout << "    Files encrypted:  " << counter_text(stats, "files_encrypted") << "\n"
              << "    Files decrypted:  " << counter_text(stats, "files_decrypted") << "\n"
              << "    Bytes encrypted:  " << _fmt_size(number_of(stats, "bytes_encrypted")) << "\n";
    // The cooldown line appears only while seconds remain.
    if (const double left = brute_remaining(); left > 0)
        std::cout << "    Cooldown active:  " << round_seconds(left) << "s remaining\n";
    std::cout << "    Portable mode:    " << (detail::IS_PORTABLE ? "yes" : "no") << std::endl;
    return 0;
}

int cmd_bind(const std::string& path) {
    if (const std::optional<std::string> id = save_usb_config(path)) {
        std::cout << "[✓] USB bound — ID: " << shown(*id) << std::endl;
        return 0;
    }
    std::cerr << "[×] Failed to read device identifier." << std::endl;
    return 1;
}

int cmd_portable_init() {
    const fs::path flag = detail::PORTABLE_FLAG;
    {
        std::ofstream touch(flag, std::ios::app);
        // Append mode creates the flag without truncating an existing one. On failure errno is
        // passed to throw_system_error, or EACCES when errno was left at zero.
        if (!touch) throw_system_error(errno ? errno : EACCES, flag);
    }
    // An existing flag only gets a new modification time.
    std::error_code ec;
    // The error is ignored, so a failed time update does not fail the command.
    fs::last_write_time(flag, fs::file_time_type::clock::now(), ec);
    std::cout << "[✓] Portable flag created: " << shown(flag.string()) << "\n"
              << "    Restart KALDREN — config will be stored next to the script." << std::endl;
    return 0;
}

// A folder is a batch; anything else, a link included (even to a folder),
// goes to the single-file operation, which refuses what it must not touch
// with a message instead of a silently empty batch.
bool is_real_folder(const std::string& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a link to a folder is not a directory here; on an
    // error the status is not a directory either, so the result is false.
    return fs::is_directory(fs::symlink_status(path, ec));
}

// A single file smaller than this is done before a progress line could say
// anything useful.
constexpr std::uint64_t kLineFromBytes = 8ull << 20;

// The batch's line per file; the live line (when shown) is erased first and
// drawn again below it with the new count.
BatchProgress print_progress(ProgressLine& line) {
    // The callback captures line by reference, so the ProgressLine must outlive the batch call;
    // both callers keep it as a local in the same scope. index is zero-based, so the first file
    // shows [1/total]; an empty name only updates the count.
    return [&line](std::size_t index, std::size_t total, const std::string& name) {
        line.clear();
        if (!name.empty())
            std::cout << "  [" << index + 1 << "/" << total << "] " << shown(name) << std::endl;
        line.file(index, total);
    };
}

void print_batch(const FolderBatchResult& r, const char* verb) {
    std::cout << "[✓] " << r.count << " file(s) " << verb << "." << std::endl;
    for (const std::string& e : r.errors) std::cerr << "  [!] " << shown_message(e) << "\n";
    std::cerr.flush();
}

int cmd_encrypt(const CliArgs& a, const std::string& usb_id) {
    SecretString pw = _cli_getpass("Encryption password: ");
    SecretString confirm = _cli_getpass("Confirm password:    ");
    if (pw.str() != confirm.str()) {
        std::cerr << "[×] Passwords do not match." << std::endl;
        return 1;
    }
    std::optional<std::string> duress;
    if (a.duress) {
        SecretString d = _cli_getpass("Duress password: ");
        SecretString d_confirm = _cli_getpass("Confirm duress:  ");
        if (d.str() != d_confirm.str()) {
            std::cerr << "[×] Duress passwords do not match." << std::endl;
            return 1;
        }
        // The duress password is copied into a plain std::string here, which is why the locks and
        // the wipe below exist.
        duress.emplace(d.view());
    }
    // The engine takes the duress password as plain text: this copy is kept
    // in locked memory and wiped like the password holders themselves.
    const SecretMemoryLock lock_duress(&duress, sizeof duress);
    // The text lock covers capacity() + 1 bytes so that the terminating NUL is included. It takes
    // data() after emplace, so it covers the final buffer.
    const SecretMemoryLock lock_duress_text(duress ? duress->data() : nullptr,
                                            duress ? duress->capacity() + 1 : 0);
    // The wiper is declared after the locks, so it is destroyed first, and the copy is wiped while
    // still locked, on every return or exception path.
    struct WipeDuress {
        std::optional<std::string>& d;
        ~WipeDuress() {
            if (d) wipe(*d);
        }
    } wipe_duress{duress};

    // The line is drawn on stderr, so stdout keeps only the result lines.
    ProgressLine line(STDERR_FILENO, kLineFromBytes);
    try {
        if (!is_real_folder(a.path)) {
            const fs::path out = encrypt_file(a.path, pw.str(), usb_id, a.attempts, duress, {},
                                              CIPHER_AES, line.callback());
            // The line is cleared before the result is printed, so the result does not land on a
            // half-drawn progress line.
            line.clear();
            std::cout << "[✓] Encrypted → " << shown(out.string()) << std::endl;
        } else {
            const FolderBatchResult r =
                encrypt_folder(a.path, pw.str(), usb_id, a.attempts, duress, {},
                               print_progress(line), CIPHER_AES, line.callback());
            line.clear();
            print_batch(r, "encrypted");
        }
    } catch (const std::exception& e) {
        line.clear();
        std::cerr << "[×] Encryption failed: " << shown_message(e.what()) << std::endl;
        return 1;
    }
    return 0;
}

int cmd_decrypt(const CliArgs& a, const std::string& usb_id) {
    SecretString pw = _cli_getpass("Decryption password: ");
    ProgressLine line(STDERR_FILENO, kLineFromBytes);
    try {
        if (!is_real_folder(a.path)) {
            const fs::path out =
                _attempt_decrypt_with_tracking(a.path, pw.str(), usb_id, line.callback());
            line.clear();
            std::cout << "[✓] Decrypted → " << shown(out.string()) << std::endl;
        } else {
            const FolderBatchResult r =
                decrypt_folder(a.path, pw.str(), usb_id, print_progress(line), line.callback());
            line.clear();
            print_batch(r, "decrypted");
        }
    } catch (const AccessBlockedError& e) {
        line.clear();
        std::cerr << "[×] ACCESS BLOCKED: " << shown_message(e.what()) << std::endl;
        return 1;
    } catch (const OperationError& e) {
        line.clear();
        std::cerr << "[×] Authentication failed: " << shown_message(e.what()) << std::endl;
        return 1;
    } catch (...) {
        line.clear();
        throw;
    }
    return 0;
}

int cmd_verify(const CliArgs& a, const std::string& usb_id) {
    // is_regular_file follows links, and a folder is refused here before any password is asked
    // for.
    if (!fs::is_regular_file(a.path)) {
        std::cerr << "[×] Verify requires a single file." << std::endl;
        return 1;
    }
    SecretString pw = _cli_getpass("Password: ");
    ProgressLine line(STDERR_FILENO, kLineFromBytes);
    const VerifyResult r = verify_file(a.path, pw.str(), usb_id, line.callback());
    line.clear();
    std::cout << (r.ok ? "[✓] " : "[×] ") << shown_message(r.text) << std::endl;
    // The exit status follows r.ok alone.
    return r.ok ? 0 : 1;
}

// The identifier mixed into the keys: the drive named with --usb, or the
// first bound one while a bound drive is connected.
std::optional<std::string> resolve_usb_id(const CliArgs& a, int& refusal_status) {
    // The status is reset, so the caller sees 0 unless the bound drive is missing.
    refusal_status = 0;
    // A non-empty --usb wins over the binding and is not checked against it; an empty --usb falls
    // back to the saved binding. If the named drive yields no identifier, the caller reports that
    // no binding was found.
    if (a.usb && !a.usb->empty()) return get_usb_identifier(*a.usb);
    std::optional<std::string> saved = load_usb_id();
    // The saved id is still returned, but refusal_status makes the caller stop before using it.
    if (saved && !find_authorized_usb(saved)) {
        std::cerr << "[×] The bound USB drive is not connected. Plug it in and try again, "
                     "or name its mount path with --usb <path>."
                  << std::endl;
        refusal_status = 1;
    }
    return saved;
}

int run_file_command(const CliArgs& a) {
    int refusal = 0;
    const std::optional<std::string> usb_id = resolve_usb_id(a, refusal);
    // The refusal is checked first, so the not-connected message is not followed by a second one.
    if (refusal) return refusal;
    if (!usb_id) {
        std::cerr << "[×] No USB binding found. Use `kaldren bind-usb <path>` first." << std::endl;
        return 1;
    }
    // The cooldown applies only to decrypt and verify; encrypting is never held back by it.
    if (a.command != "encrypt") {
        if (const double left = brute_remaining(); left > 0) {
            std::cerr << "[!] Cooldown active — wait " << round_seconds(left)
                      << "s before retrying." << std::endl;
            return 1;
        }
    }
    std::error_code ec;
    // With the error_code overload, a path that cannot be checked counts as not found.
    if (!fs::exists(a.path, ec)) {
        std::cerr << "[×] Path not found: " << shown(a.path) << std::endl;
        return 1;
    }
    if (a.command == "encrypt") return cmd_encrypt(a, *usb_id);
    if (a.command == "decrypt") return cmd_decrypt(a, *usb_id);
    // The parser knows six sub-commands and three are handled in _cli_run, so only verify reaches
    // this line.
    return cmd_verify(a, *usb_id);
}

}  // namespace

int _cli_run(int argc, char** argv) {
    // These run before parsing, so they happen even when only help or a usage error is printed.
    _ensure_dirs();
    _load_brute_state();

    const ParseOutcome parsed = parse_cli_args(argc, argv);
    // The parser has already printed help or the error, and its status is passed on unchanged.
    if (!parsed.args) return parsed.exit_status;
    const CliArgs& a = *parsed.args;
    try {
        if (a.command == "status") return cmd_status();
        if (a.command == "bind-usb") return cmd_bind(a.path);
        if (a.command == "portable-init") return cmd_portable_init();
        return run_file_command(a);
    } catch (const PasswordInputEnded& e) {
        std::cerr << "[×] " << shown_message(e.what()) << std::endl;
        return 1;
    }
}

}  // namespace kaldren
