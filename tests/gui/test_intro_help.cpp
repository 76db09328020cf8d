// The help text and window, and the about window.
#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>

#include <memory>
#include <vector>

#include "gui/flows/intro_flows.h"
#include "gui/intro/help_modal.h"
#include "gui/intro/help_text.h"
#include "gui/intro/info_modal.h"
#include "gui/intro/url_opener.h"
#include "gui/intro/web_addresses.h"
#include "gui/support/fake_services.h"
#include "gui/theme/palette.h"
#include "gui/theme/ui_script.h"
#include "gui_test_env.h"

using namespace kaldren;

namespace {

// The first fragment of a block that holds text.
QTextFragment first_fragment(const QTextBlock& b) {
    // Walks the block's fragments in order and skips invalid or empty ones. When none holds text,
    // it returns a default-constructed, invalid fragment.
    for (auto it = b.begin(); !it.atEnd(); ++it)
        if (it.fragment().isValid() && !it.fragment().text().isEmpty()) return it.fragment();
    return {};
}

// The pointer moving over the text area, as the window system reports it.
void move_pointer(QWidget* viewport, QPoint at) {
    // A move with no button held, at the viewport-local point, with the matching screen point.
    // sendEvent delivers it at once, so the cursor shape can be read right after.
    QMouseEvent ev(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(viewport, &ev);
}

// The centre of the caret rectangle at that position, in viewport coordinates, moved 2 px right so
// the point lands on the character that starts there rather than on the caret line.
QPoint viewport_point(QTextBrowser* t, int position) {
    QTextCursor c(t->document());
    c.setPosition(position);
    return t->cursorRect(c).center() + QPoint(2, 0);
}

}  // namespace

// app_ and ui_script are rebuilt for every test. opened_ collects each URL that a link hands to
// the opener.
class IntroHelpTest : public QObject {
    Q_OBJECT
    test::GuiTestHome home_;
    std::unique_ptr<test::FakeServices> app_;
    std::vector<QUrl> opened_;

  private slots:
    void initTestCase() {
        test::quiet_offscreen_warnings();
        // For the whole test case, links call this recorder instead of opening anything;
        // cleanupTestCase removes it again.
        set_url_opener([this](const QUrl& u) { opened_.push_back(u); });
    }
    void cleanupTestCase() { set_url_opener({}); }
    void init() {
        // The script state is cleared and set to strict before every test, and cleared again
        // after, so clicks queued in one test cannot reach another.
        ui_script::reset();
        ui_script::set_strict(true);
        opened_.clear();
        app_ = std::make_unique<test::FakeServices>();
    }
    void cleanup() {
        app_.reset();
        ui_script::reset();
    }

    void addresses_are_shown_without_scheme() {
        QCOMPARE(display_address(QStringLiteral("https://kaldren.example.org/")),
                 QStringLiteral("kaldren.example.org"));
        QCOMPARE(display_address(QStringLiteral("http://a.b/c/d")), QStringLiteral("a.b/c/d"));
        QCOMPARE(display_address(QStringLiteral("a.b")), QStringLiteral("a.b"));
        QVERIFY(project_url().startsWith(QLatin1String("http")));
        QVERIFY(project_site_url().startsWith(QLatin1String("http")));
    }

    void text_has_its_lines() {
        const QStringList lines = help_content().split(QLatin1Char('\n'));
        // The text ends with a newline, so splitting on '\n' gives 142 pieces: 141 lines and an
        // empty last piece.
        QCOMPARE(lines.size(), 142);
        QCOMPARE(lines.last(), QString());
        // A leftover '{' would mean a placeholder that was not filled in.
        QVERIFY(!help_content().contains(QLatin1Char('{')));  // every field filled in
        // The quoted lines, each on a line of its own (blanks aside).
        QStringList trimmed;
        // The quoted lines are matched after trimming, so their indentation does not matter here.
        for (const QString& l : lines) trimmed << l.trimmed();
        const char* quoted[] = {
            "Status dot (top-right of USB section):",
            "→ Click ◎ to toggle password visibility.",
            "→ 0 = unlimited tries",
            "→ N = after N failed attempts, the file is permanently locked",
            "→ Folders are processed recursively (all nested files).",
            "The ORIGINAL file is DELETED after successful encryption.",
            "Output file gets the .kaldren extension.",
            "Note: empty files (0 bytes) are supported and encrypt correctly.",
            "Using any other drive fails, even with the correct password.",
            "The ENCRYPTED file is DELETED after successful decryption.",
            "Drop any file, folder, or MULTIPLE files onto the Drop Zone:",
            "Paths with spaces are handled correctly.",
            "To reset: USB ANALYSIS → RESET LOCKED COUNTERS.",
            "WARNING: deleted files cannot be recovered.",
            "\"Authorised USB not detected\"",
            "\"Authentication failed\"",
            "\"Maximum attempts exceeded\"",
            "\"File too small / corrupted\"",
            "\"No USB binding configured\"",
            "FOR MORE INFO",
        };
        for (const char* q : quoted) QVERIFY2(trimmed.contains(QString::fromUtf8(q)), q);
        // Checked untrimmed: this line has exactly one leading blank, the form the heading test
        // below expects to be plain.
        QVERIFY(lines.contains(QStringLiteral(" FOR MORE INFO")));
        QVERIFY(help_content().contains(QLatin1String("1,000,000 iterations")));
        // Legend lines: a bullet, the colour, the arrow text.
        for (const char* legend : {"Green", "Yellow", "Grey"}) {
            // A legend line, once trimmed, starts with a bullet, a space and the colour's name.
            const auto it = std::find_if(trimmed.begin(), trimmed.end(), [&](const QString& t) {
                return t.startsWith(QString::fromUtf8("\u2022 ") + QLatin1String(legend));
            });
            QVERIFY2(it != trimmed.end(), legend);
        }
    }

    // Exactly the eleven heading kinds are styled as headings, one line each.
    void eleven_heading_kinds() {
        // The contact addresses are passed in so help_line_style can mark them as links.
        const QStringList addresses = help_contact_addresses();
        QStringList found;
        for (const QString& line : help_content().split(QLatin1Char('\n'))) {
            if (help_line_style(line, addresses).style != HelpStyle::Heading) continue;
            // Each heading line appends every keyword it starts with. found equals the keyword
            // list only if every kind occurs exactly once, in keyword order, and no line matches
            // two keywords.
            for (const QString& k : help_heading_keywords())
                if (line.trimmed().startsWith(k)) found << k;
        }
        QCOMPARE(help_heading_keywords().size(), 11);
        QCOMPARE(found, help_heading_keywords());
        // Even though " FOR MORE INFO" is among the quoted lines, in this form it is not a
        // heading.
        QCOMPARE(help_line_style(QStringLiteral(" FOR MORE INFO"), addresses).style,
                 HelpStyle::Plain);
    }

    void line_rule_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("link");  // the text styled as a link
        // The styles are stored as ints so the QTest columns can carry and compare them.
        const int plain = int(HelpStyle::Plain), sep = int(HelpStyle::Sep),
                  heading = int(HelpStyle::Heading), arrow = int(HelpStyle::Arrow),
                  url = int(HelpStyle::Url);
        const QStringList a = help_contact_addresses();
        QTest::newRow("double rule") << QString::fromUtf8("  ═══════") << sep << QString();
        QTest::newRow("single rule") << QString::fromUtf8("──────") << sep << QString();
        // Six box-drawing dashes count as a rule, but two do not.
        QTest::newRow("two dashes only") << QString::fromUtf8("──") << plain << QString();
        QTest::newRow("heading") << QString::fromUtf8("  STEP 2 · X") << heading << QString();
        // A line that qualifies as a heading stays a heading even when it contains an arrow.
        QTest::newRow("heading wins over arrow")
            << QString::fromUtf8("USB ANALYSIS → x") << heading << QString();
        QTest::newRow("lower case is no heading")
            << QStringLiteral("  Step 1") << plain << QString();
        QTest::newRow("arrow after blanks")
            << QString::fromUtf8("     → 0 = unlimited tries") << arrow << QString();
        // An arrow counts only when it starts the line after blanks; one in the middle leaves the
        // line plain.
        QTest::newRow("arrow inside") << QString::fromUtf8("  • Green → ok") << plain << QString();
        // A leading arrow outranks an address on the same line, which then gets no link.
        QTest::newRow("arrow wins over address")
            << QString::fromUtf8("→ ") + a[0] << arrow << QString();
        QTest::newRow("source") << QStringLiteral("  • Source  ") + a[0] << url << a[0];
        // The trailing period stays outside the link: the link slice equals the address exactly.
        QTest::newRow("e-mail holds the site")
            << QStringLiteral("mail ") + a[1] + QStringLiteral(".") << url << a[1];
        QTest::newRow("site") << QStringLiteral("see ") + a[2] << url << a[2];
        QTest::newRow("plain") << QStringLiteral("  Hello") << plain << QString();
    }
    void line_rule() {
        QFETCH(QString, line);
        QFETCH(int, style);
        QFETCH(QString, link);
        const HelpLineStyle s = help_line_style(line, help_contact_addresses());
        QCOMPARE(int(s.style), style);
        // url_start and url_length must cut exactly the address out of the line.
        if (!link.isEmpty()) QCOMPARE(line.mid(s.url_start, s.url_length), link);
    }

    // The window shows each line in its style; the three addresses are links.
    void window_styles_the_lines() {
        HelpModal help(app_->parent_widget());
        help.open();
        QTextBrowser* t = help.text_area();
        QVERIFY(t);
        QVERIFY(t->isReadOnly());
        // The window holds one block per line, including the empty last one, so it matches the 142
        // pieces above.
        QCOMPARE(t->document()->blockCount(), 142);
        const QStringList addresses = help_contact_addresses();
        int headings = 0, arrows = 0, links = 0;
        for (QTextBlock b = t->document()->begin(); b.isValid(); b = b.next()) {
            // Empty blocks are skipped; first_fragment would return an invalid fragment for them.
            if (b.text().isEmpty()) continue;
            const QTextCharFormat f = first_fragment(b).charFormat();
            const HelpStyle s = help_line_style(b.text(), addresses).style;
            switch (s) {
                case HelpStyle::Heading:
                    ++headings;
                    QCOMPARE(f.foreground().color(), qcolor(C.accent));
                    QCOMPARE(f.font().bold(), true);
                    QCOMPARE(f.font().pointSize(), 10);
                    break;
                case HelpStyle::Sep:
                    QCOMPARE(f.foreground().color(), qcolor(C.text_dim));
                    break;
                case HelpStyle::Arrow:
                    ++arrows;
                    QCOMPARE(f.foreground().color(), qcolor(C.warning));
                    break;
                case HelpStyle::Plain:
                    QCOMPARE(f.foreground().color(), qcolor(C.text));
                    QVERIFY(!f.isAnchor());
                    break;
                case HelpStyle::Url:
                    // Only anchor fragments are counted, and each one's text must be one of the
                    // three addresses.
                    for (auto it = b.begin(); !it.atEnd(); ++it) {
                        const QTextCharFormat ff = it.fragment().charFormat();
                        if (!ff.isAnchor()) continue;
                        ++links;
                        QVERIFY(addresses.contains(it.fragment().text()));
                        QCOMPARE(ff.foreground().color(), qcolor(C.accent));
                        QVERIFY(ff.font().underline());
                    }
                    break;
            }
        }
        // All three addresses are links in the window, one link each.
        QCOMPARE(headings, 11);
        QCOMPARE(arrows, 4);
        QCOMPARE(links, 3);
    }

    // Every address opens the source page; the pointer turns into a hand
    // over a link and back into an arrow off it.
    void every_link_opens_the_source_page() {
        HelpModal help(app_->parent_widget());
        help.open();
        // Lets the layout run first, so cursorRect and anchorAt have geometry to work with.
        QCoreApplication::processEvents();  // laid out
        QTextBrowser* t = help.text_area();
        QWidget* vp = t->viewport();
        QCOMPARE(vp->cursor().shape(), Qt::ArrowCursor);
        const QString all = t->document()->toPlainText();
        for (const QString& a : help_contact_addresses()) {
            // lastIndexOf picks each address's last occurrence in the text.
            const int at = static_cast<int>(all.lastIndexOf(a));
            QVERIFY(at >= 0);
            QTextCursor c(t->document());
            c.setPosition(at);
            // Moving the caret there and scrolling it into view keeps the point inside the
            // viewport.
            t->setTextCursor(c);
            t->ensureCursorVisible();
            const QPoint on_link = viewport_point(t, at);
            // Every address, not only the source address, anchors to project_url.
            QCOMPARE(t->anchorAt(on_link), project_url());
            move_pointer(vp, on_link);
            QCOMPARE(vp->cursor().shape(), Qt::PointingHandCursor);
            // Four characters before the address the pointer is off the link, so the cursor goes
            // back to the arrow.
            move_pointer(vp, viewport_point(t, at - 4));
            QCOMPARE(vp->cursor().shape(), Qt::ArrowCursor);
            opened_.clear();
            // One click on the link calls the opener exactly once.
            QTest::mouseClick(vp, Qt::LeftButton, {}, on_link);
            QCOMPARE(opened_.size(), std::size_t(1));
            QCOMPARE(opened_[0], QUrl(project_url()));
        }
    }

    void close_gives_no_value() {
        // The close click is queued before show_help, so the help window closes as soon as it
        // opens. The record keeps its name, its title and an empty note.
        ui_script::click(QStringLiteral("btn_close"));
        IntroFlows(*app_).show_help();
        QCOMPARE(ui_script::modals_seen().size(), std::size_t(1));
        QCOMPARE(ui_script::modals_seen()[0].name, QStringLiteral("HelpModal"));
        QCOMPARE(ui_script::modals_seen()[0].title, QStringLiteral("Help & Guide"));
        QCOMPARE(ui_script::modals_seen()[0].note, QString());
        HelpModal help(app_->parent_widget());
        ui_script::click(QStringLiteral("btn_close"));
        // Closing the window returns an empty optional.
        QVERIFY(!help.show().has_value());
    }

    // The about window: its texts, and links that open the two addresses,
    // by pointer and by keyboard.
    void about_window() {
        InfoModal about(app_->parent_widget());
        about.open();
        QWidget* w = about.window();
        // A missing label yields "<missing name>", so a failing comparison names the absent label.
        auto label = [&](const char* name) {
            auto* l = w->findChild<QLabel*>(QString::fromLatin1(name));
            return l ? l->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
        };
        QCOMPARE(w->size(), QSize(500, 360));
        QCOMPARE(label("about_name"), QStringLiteral("KALDREN"));
        QCOMPARE(label("about_version"), QStringLiteral("  v4.0"));
        QCOMPARE(label("about_description"),
                 QStringLiteral("AES-256-GCM encryption suite with hardware USB key binding.\n"
                                "Files can only be decrypted with the original USB drive.\n"
                                "Supports files, folders, multi-file drop, attempt limits,\n"
                                "USB analysis and cleanup."));
        QCOMPARE(label("about_ciphers"),
                 QString::fromUtf8("AES-256-GCM \u00B7 PBKDF2-SHA256 \u00B7 1,000,000 iter"));
        QVERIFY(!label("about_author_1").isEmpty());
        QVERIFY(!label("about_author_2").isEmpty());
        QStringList captions;
        for (QLabel* l : w->findChildren<QLabel*>()) captions << l->text();
        QVERIFY(captions.contains(QStringLiteral("Authors ")));
        QVERIFY(captions.contains(QStringLiteral("  &  ")));
        QVERIFY(captions.contains(QStringLiteral("Site   ")));

        // Each link button is paired with the URL it must open.
        const struct {
            const char* name;
            QString url;
        } links[] = {{"about_source_link", project_url()}, {"about_site_link", project_site_url()}};
        for (const auto& l : links) {
            auto* b = w->findChild<QPushButton*>(QString::fromLatin1(l.name));
            QVERIFY(b);
            QCOMPARE(b->text(), display_address(l.url));
            QVERIFY(!b->text().contains(QLatin1String("://")));
            QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
            QVERIFY(b->font().underline());
            QVERIFY(!b->accessibleName().isEmpty());
            opened_.clear();
            // A click and then Space with Tab focus each call the opener once, so two entries are
            // expected, both holding the same URL.
            QTest::mouseClick(b, Qt::LeftButton);
            b->setFocus(Qt::TabFocusReason);
            QTest::keyClick(b, Qt::Key_Space);
            QCOMPARE(opened_.size(), std::size_t(2));
            QCOMPARE(opened_[0], QUrl(l.url));
            QCOMPARE(opened_[1], QUrl(l.url));
        }
        // Closing the about window also returns no value.
        ui_script::click(QStringLiteral("btn_close"));
        QVERIFY(!about.show().has_value());
    }
};

KALDREN_GUI_TEST_MAIN(IntroHelpTest)
#include "test_intro_help.moc"
