#include "cli/arguments.h"

#include <CLI/CLI.hpp>

#include <climits>
#include <iostream>
#include <string_view>

#include "access/attempts.h"
#include "core/constants.h"
#include "core/text_format.h"

namespace kaldren {

namespace {

constexpr const char* kProgram = "kaldren";
constexpr const char* kDescription = "KALDREN — AES-256-GCM encryption with USB hardware key";

bool all_decimal_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The limit is stored in every container for good, so it is read as plain
// decimal digits and nothing else: the parser's own integer reading would
// take "010" for octal 8 and "0x10" for 16, and a sign or a space is no part
// of a count.
std::string check_attempts(std::string& value) {
    if (all_decimal_digits(value)) return {};
    return "Value \"" + escape_control_chars(value) + "\" is not a whole number in decimal digits";
}

}  // namespace

ParseOutcome parse_cli_args(int argc, char** argv) {
    CLI::App app(kDescription, kProgram);
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", std::string(kProgram) + " " + std::string(APP_VERSION),
                         "Print the program's name and version");
    app.fallthrough(false);

    CliArgs a;
    std::string usb;
    std::string attempts = "0";

    CLI::App* enc = app.add_subcommand("encrypt", "Encrypt file or folder");
    enc->add_option("path", a.path)->required();
    enc->add_option("--usb", usb, "USB mount path")->type_name("PATH");
    enc->add_option("--attempts", attempts, "Max decryption attempts (0=unlimited)")
        ->type_name("N")
        ->default_val(0)
        ->check(CLI::Validator(check_attempts, ""));
    enc->add_flag("--duress", a.duress, "Also prompt for a duress/decoy password");

    CLI::App* dec = app.add_subcommand("decrypt", "Decrypt file or folder");
    dec->add_option("path", a.path)->required();
    dec->add_option("--usb", usb)->type_name("PATH");

    CLI::App* ver = app.add_subcommand("verify", "Verify file integrity (no writes)");
    ver->add_option("path", a.path)->required();
    ver->add_option("--usb", usb)->type_name("PATH");

    app.add_subcommand("status", "Show USB binding status");
    CLI::App* bind = app.add_subcommand("bind-usb", "Bind a USB drive as hardware key");
    bind->add_option("path", a.path, "Mount path of the USB drive")->required();
    app.add_subcommand("portable-init", "Create .kaldren_portable flag for portable mode");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForVersion& e) {
        std::cout << e.what() << std::endl;
        return {std::nullopt, 0};
    } catch (const CLI::CallForHelp&) {
        // -h/--help at either level: the help of the level it was given at.
        const CLI::App* level = &app;
        for (const CLI::App* sub : app.get_subcommands()) level = sub;
        std::cout << level->help(level == &app ? "" : kProgram);
        return {std::nullopt, 0};
    } catch (const CLI::ParseError& e) {
        const CLI::App* level = &app;
        for (const CLI::App* sub : app.get_subcommands({})) {
            if (sub->parsed()) level = sub;
        }
        const CLI::Formatter formatter;
        const std::string usage = formatter.make_usage(
            level, level == &app ? kProgram : std::string(kProgram) + " " + level->get_name());
        std::cerr << usage;
        if (!usage.ends_with('\n')) std::cerr << '\n';
        std::cerr << kProgram << ": error: " << e.what() << std::endl;
        return {std::nullopt, 2};
    }

    const std::vector<CLI::App*> chosen = app.get_subcommands();
    if (chosen.empty()) {
        std::cout << app.help();
        return {std::nullopt, 0};
    }
    a.command = chosen.front()->get_name();
    // Digits too many for the range still mean a number too large: it is kept
    // as the largest value, which the encryption refuses as out of range.
    a.attempts = parse_attempt_count(attempts).value_or(LLONG_MAX);
    if (const CLI::Option* opt = chosen.front()->get_option_no_throw("--usb");
        opt && opt->count() > 0)
        a.usb = usb;
    return {a, 0};
}

}  // namespace kaldren
