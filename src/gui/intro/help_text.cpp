/*
 * Produces the help window's text and decides how each of its lines is styled. help_content takes
 * the fixed template and fills its four placeholders: the iteration count, grouped in thousands,
 * and the three contact addresses from help_contact_addresses. The help window then applies
 * help_line_style to each line of that text with the same address list, so every shown address can
 * be found again and turned into a link. The heading keywords are matched against the start of
 * trimmed lines and must stay in step with the template's headings.
 */
#include "gui/intro/help_text.h"

#include "core/constants.h"
#include "gui/intro/web_addresses.h"

namespace kaldren {

namespace {

// {source}, {email}, {site} and {iters} are filled in by help_content().
constexpr const char* HELP_TEMPLATE = R"KALHELP(  GETTING STARTED
════════════════════════════════════════════════════════════
  KALDREN encrypts files and folders with AES-256-GCM, an
  authenticated cipher: any change to an encrypted file is
  detected. Every encrypted file is bound to one specific USB
  drive. Without that drive, decryption is impossible, even
  with the correct password.

────────────────────────────────────────────────────────────
  STEP 1 · BIND YOUR USB DRIVE
────────────────────────────────────────────────────────────
  1. Insert the USB drive you want to use as hardware key.
  2. Select it from the drop-down list in the USB KEY BINDING
     section.
  3. Click "SET SECURE USB DRIVE".

  Status dot (top-right of USB section):
    • Green   → authorised drive connected
    • Yellow  → configured but USB not plugged in
    • Grey    → no binding exists yet

────────────────────────────────────────────────────────────
  STEP 2 · ENCRYPT A FILE OR FOLDER
────────────────────────────────────────────────────────────
  1. Click ENCRYPT (or drop files or folders onto the Drop Zone).
  2. Enter a strong password and confirm it.
     → Click ◎ to toggle password visibility.
  3. Set the attempt limit:
     → 0 = unlimited tries
     → N = after N failed attempts, the file is permanently locked
  4. Select FILE or FOLDER.
     → Folders are processed recursively (all nested files).
  5. Pick the file or folder in the file dialog.

  The ORIGINAL file is DELETED after successful encryption.
  Output file gets the .kaldren extension.
  Note: empty files (0 bytes) are supported and encrypt correctly.

────────────────────────────────────────────────────────────
  STEP 3 · DECRYPT
────────────────────────────────────────────────────────────
  1. Click DECRYPT (or drop .kaldren files onto the Drop Zone).
  2. Enter the correct password.
  3. Select FILE or FOLDER, then pick the file or folder.
  4. The authorised USB drive must be plugged in.
     Using any other drive fails, even with the correct password.

  The ENCRYPTED file is DELETED after successful decryption.

────────────────────────────────────────────────────────────
  DRAG & DROP  (Qt's built-in drag and drop)
────────────────────────────────────────────────────────────
  Drop any file, folder, or MULTIPLE files onto the Drop Zone:
    • Single file     → encrypts or decrypts, told by the extension
    • Single folder   → asks whether to encrypt or decrypt
    • Multiple files  → one batch, the password is asked once
    • Mixed items     → asks which operation to apply

  Paths with spaces are handled correctly.
  Nothing to install: drag and drop is part of Qt itself.

────────────────────────────────────────────────────────────
  ATTEMPT LIMITS
────────────────────────────────────────────────────────────
  0     No limit: unlimited tries.
  1     One shot: a single wrong password locks the file.
  3–5   Recommended for sensitive data.
  Hit   "Access Blocked" error; the file is locked on this
        machine.

  To reset: USB ANALYSIS → RESET LOCKED COUNTERS.

────────────────────────────────────────────────────────────
  USB ANALYSIS
────────────────────────────────────────────────────────────
  Scans the authorised drive for encrypted files and shows:
    • the total count and the disk space they use
    • how many are valid and how many corrupted
    • the attempt limit of each file
    • the blocked attempt counters, with the option to reset them

────────────────────────────────────────────────────────────
  USB CLEANUP
────────────────────────────────────────────────────────────
  Scans the drive and permanently deletes the files you select.
    • Corrupted files are pre-selected.
    • Valid files can be ticked by hand.
    • Useful to remove old encrypted files.

  WARNING: deleted files cannot be recovered.

────────────────────────────────────────────────────────────
  SECURITY MODEL
────────────────────────────────────────────────────────────
  Key derivation  PBKDF2-HMAC-SHA256, {iters} iterations
  Encryption      AES-256-GCM
  Hardware key    the USB device identifier is mixed into the
                  key material
  Password        never stored anywhere on disk

    • File, but no USB drive           → cannot decrypt
    • USB drive, wrong password        → cannot decrypt
    • Both correct, attempt limit hit  → locked out
    • Both correct, no limit           → the only way to decrypt

────────────────────────────────────────────────────────────
  FILE FORMAT  (.kaldren header layout)
────────────────────────────────────────────────────────────
  Bytes  0–7    MAGIC         "KALDREN2" (8 bytes)
  Byte   8      FORMAT_VER    version byte (currently 1)
  Bytes  9–10   MAX_ATTEMPTS  16-bit little-endian, 0 = unlimited
  Bytes 11–26   SALT          16 random bytes (PBKDF2 input)
  Bytes 27–38   NONCE         12 bytes (AES-GCM IV)
  Bytes 39–54   TAG           16 bytes (GCM authentication tag)
  Bytes 55+     CIPHERTEXT    the encrypted payload (may be 0 bytes)

────────────────────────────────────────────────────────────
  TROUBLESHOOTING
────────────────────────────────────────────────────────────
  "Authorised USB not detected"
      Insert the exact drive used at encryption time. A copy of
      its files does not work: the identifier is hardware-based.
  "Authentication failed"
      Wrong password or wrong USB drive. Both look identical, so
      that nothing leaks about which of the two was wrong.
  "Maximum attempts exceeded"
      All allowed attempts are used up. Only as the owner: unblock
      the file with USB ANALYSIS → RESET LOCKED COUNTERS.
  "File too small / corrupted"
      The file is damaged or not a valid KALDREN file; remove it
      from the drive with USB CLEANUP.
  "No USB binding configured"
      Go to USB KEY BINDING, select a drive, click SET SECURE USB.

────────────────────────────────────────────────────────────
 FOR MORE INFO
────────────────────────────────────────────────────────────
  • Source code  {source}
  • E-mail       {email}
  • Website      {site}
────────────────────────────────────────────────────────────
)KALHELP";

}  // namespace

const QStringList& help_heading_keywords() {
    // A function-local static, built once on first call and shared by reference afterwards. Each
    // entry is matched as a prefix of a trimmed line, so a heading must begin with its keyword;
    // "STEP 1" also covers "STEP 1 · BIND YOUR USB DRIVE".
    static const QStringList keywords = {
        QStringLiteral("GETTING STARTED"), QStringLiteral("STEP 1"),
        QStringLiteral("STEP 2"),          QStringLiteral("STEP 3"),
        QStringLiteral("DRAG & DROP"),     QStringLiteral("ATTEMPT LIMITS"),
        QStringLiteral("USB ANALYSIS"),    QStringLiteral("USB CLEANUP"),
        QStringLiteral("SECURITY MODEL"),  QStringLiteral("FILE FORMAT"),
        QStringLiteral("TROUBLESHOOTING"),
    };
    return keywords;
}

QStringList help_contact_addresses() {
    // The order source page, e-mail, site is relied on by help_content, which reads a[0], a[1] and
    // a[2] for {source}, {email} and {site}.
    return {display_address(project_url()), contact_email(), display_address(project_site_url())};
}

QString help_content() {
    const QStringList a = help_contact_addresses();
    // Decoded as UTF-8 because the template holds box-drawing rules, bullets and arrows beyond
    // ASCII.
    QString text = QString::fromUtf8(HELP_TEMPLATE);
    // Each placeholder is replaced wherever it occurs; {iters} appears once, in the security model
    // section.
    text.replace(QLatin1String("{iters}"), group_thousands(PBKDF2_ITERS));
    text.replace(QLatin1String("{source}"), a[0]);
    text.replace(QLatin1String("{email}"), a[1]);
    text.replace(QLatin1String("{site}"), a[2]);
    return text;
}

HelpLineStyle help_line_style(const QString& line, const QStringList& addresses) {
    // The trimmed text serves only the prefix tests; the address search below runs on the
    // untrimmed line, so url_start is an offset the caller can apply directly to the line it
    // holds.
    const QString t = line.trimmed();
    // Three rule characters in a row mark a separator, either the double rule or the single rule;
    // this test comes before the heading test, so a rule line never counts as a heading.
    if (t.startsWith(QString::fromUtf8("\u2550\u2550\u2550")) ||
        t.startsWith(QString::fromUtf8("\u2500\u2500\u2500")))
        return {HelpStyle::Sep};
    for (const QString& k : help_heading_keywords())
        if (t.startsWith(k)) return {HelpStyle::Heading};
    // Only a line whose trimmed text begins with the arrow counts; bulleted lines with an arrow in
    // the middle, such as the status dot list, stay plain.
    if (t.startsWith(QChar(0x2192))) return {HelpStyle::Arrow};
    // The site's address may lie inside the others ("team@site", "site/source"):
    // the address that starts first wins, and of two that start together the
    // longer one.
    HelpLineStyle best;
    // best starts as Plain with url_start -1 and is returned unchanged when no address occurs.
    // With X = "site/src" and Y = "site" both found at offset 16, X wins at length 8 over 4; if Y
    // alone sat at 16 and X at 20, Y would win.
    for (const QString& a : addresses) {
        // An empty address would be found at offset 0 of every line and turn every line into a
        // link, so it is skipped.
        if (a.isEmpty()) continue;
        // Only the first occurrence of each address in the line is considered.
        const int at = line.indexOf(a);
        if (at < 0) continue;
        if (best.url_start < 0 || at < best.url_start ||
            (at == best.url_start && a.size() > best.url_length))
            best = {HelpStyle::Url, static_cast<int>(at), static_cast<int>(a.size())};
    }
    return best;
}

// Inserts commas from the right in steps of three; going right to left keeps the positions still
// to visit unshifted. For 1234567: size 7, a comma at 4 gives "1234,567", one at 1 gives
// "1,234,567", and i = -2 ends the loop. With three digits or fewer, such as 0 or 999, the loop
// never runs.
QString group_thousands(std::uint64_t n) {
    QString digits = QString::number(n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return digits;
}

}  // namespace kaldren
