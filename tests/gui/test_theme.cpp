// Palette, fonts, the application icon and the drawing canvas.
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <fstream>
#include <stdexcept>

#include "gui/theme/app_theme.h"
#include "gui/theme/canvas.h"
#include "gui/theme/click_panel.h"
#include "gui/theme/fonts.h"
#include "gui/theme/icon.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"
#include "gui_test_env.h"

using namespace kaldren;

namespace {

void write_file(const std::filesystem::path& p, const std::string& bytes) {
    // Binary mode writes the bytes unchanged.
    std::ofstream(p, std::ios::binary) << bytes;
}

// A 1 x 1 GIF whose only pixel is pure red.
std::string red_gif() {
    const unsigned char b[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01,
                               0x00, 0x80, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00,
                               0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01,
                               0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    // The explicit size keeps the zero bytes that a constructor taking a C string would stop at.
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

void write_png(const std::filesystem::path& p, QColor colour) {
    // Every pixel has the one colour, so a resized copy keeps that colour at any pixel.
    QImage img(10, 10, QImage::Format_RGB32);
    img.fill(colour);
    QVERIFY(img.save(test::qs(p), "PNG"));
}

QRgb ppm_pixel(const std::string& ppm, int x, int y) {
    // The header is 13 characters, then 3 bytes per pixel, row by row, 64 pixels a row; e.g. (32,
    // 5) starts at 13 + (5 × 64 + 32) × 3 = 1069.
    const std::size_t header = std::string("P6\n64 64\n255\n").size();
    const std::size_t at = header + (static_cast<std::size_t>(y) * 64 + x) * 3;
    // Each char is cast to unsigned char so byte values above 127 do not become negative.
    return qRgb(static_cast<unsigned char>(ppm[at]), static_cast<unsigned char>(ppm[at + 1]),
                static_cast<unsigned char>(ppm[at + 2]));
}

}  // namespace

class ThemeTest : public QObject {
    Q_OBJECT
    test::GuiTestHome home_;

    // Presses through the screen reader's interface.
    static bool accessible_press(QWidget* w) {
        // Returns false when the widget has no accessible interface, no action interface or no
        // press action; only otherwise is the press done.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a || !a->actionInterface()) return false;
        if (!a->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::pressAction()))
            return false;
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        return true;
    }

  private slots:
    void initTestCase() {
        test::quiet_offscreen_warnings();
        // Installs the application theme once, before any test.
        install_theme();
    }

    void one_dark_palette_for_the_whole_application() {
        QVERIFY(qApp->styleSheet().isEmpty());  // no sheet that only some widgets follow
        const QPalette pal = QApplication::palette();
        QCOMPARE(pal.color(QPalette::Window), QColor(C.bg));
        QCOMPARE(pal.color(QPalette::WindowText), QColor(C.text));
        QCOMPARE(pal.color(QPalette::Base), QColor(C.surface2));
        QCOMPARE(pal.color(QPalette::Button), QColor(C.surface2));
        QCOMPARE(pal.color(QPalette::Highlight), QColor(C.surface3));
        QCOMPARE(pal.color(QPalette::HighlightedText), QColor(C.accent));
        // The disabled role is checked as well, so greyed-out buttons use text_dim.
        QCOMPARE(pal.color(QPalette::Disabled, QPalette::ButtonText), QColor(C.text_dim));

        // A drop-down list and its pop-up: dark field, dark list, no light band.
        QWidget host;
        auto* combo = new QComboBox(&host);
        combo->addItems({"/media/a", "/media/b"});
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // The drop-down takes the monospaced font at the size FONT_MONO gives.
        QCOMPARE(combo->font().family(), QString("Courier New"));
        QCOMPARE(combo->font().pointSize(), FONT_MONO.size);
        combo->showPopup();
        // The pop-up list lives in its own top-level window, which is the widget grabbed below.
        QWidget* popup = combo->view()->window();
        QTRY_VERIFY(popup->isVisible());
        QCOMPARE(popup->palette().color(QPalette::Window), QColor(C.bg));
        QCOMPARE(combo->view()->palette().color(QPalette::Base), QColor(C.surface2));
        // Nothing in it is lighter than the text: no white band or frame.
        const QImage shot = popup->grab().toImage();
        const int text_lightness = QColor(C.text).lightness();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                QVERIFY2(QColor(shot.pixel(x, y)).lightness() <= text_lightness,
                         "light pixel in the pop-up");
        combo->hidePopup();

        // The file chooser's own dialog follows the same palette.
        QFileDialog chooser(nullptr, "Select");
        // The Qt-drawn dialog is the one whose palette can be checked here.
        chooser.setOption(QFileDialog::DontUseNativeDialog);
        QCOMPARE(chooser.palette().color(QPalette::Window), QColor(C.bg));
        QCOMPARE(chooser.palette().color(QPalette::Base), QColor(C.surface2));
    }

    void click_panel_is_a_keyboard_button() {
        QWidget host;
        auto* lay = new QVBoxLayout(&host);
        // The text given when the panel is built becomes its accessible name, as checked below.
        auto* first = new ClickPanel(&host, "AES-256-GCM");
        first->setObjectName("cell_aes");
        auto* inner = new QVBoxLayout(first);
        inner->addWidget(new QLabel("AES-256-GCM", first));
        auto* second = new ClickPanel(&host, "CASCADE");
        lay->addWidget(first);
        lay->addWidget(second);
        host.show();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        QSignalSpy clicks(first, &QAbstractButton::clicked);
        QSignalSpy hovers(first, &ClickPanel::hovered);

        // Tab focus only, so the keyboard can reach the panel while a mouse click does not give it
        // focus.
        QCOMPARE(first->focusPolicy(), Qt::TabFocus);
        first->setFocus(Qt::TabFocusReason);
        QTest::keyClick(first, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), second);  // Tab walks from panel to panel
        QTest::keyClick(second, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), first);
        // Return and Escape do not press the panel; only Space does.
        QTest::keyClick(first, Qt::Key_Return);
        QTest::keyClick(first, Qt::Key_Escape);
        QCOMPARE(clicks.size(), 0);
        QTest::keyClick(first, Qt::Key_Space);
        QCOMPARE(clicks.size(), 1);
        // A click on a label inside counts as a click on the panel.
        QTest::mouseClick(first->findChild<QLabel*>(), Qt::LeftButton);
        QCOMPARE(clicks.size(), 2);

        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(first);
        QCOMPARE(a->text(QAccessible::Name), QString("AES-256-GCM"));
        QVERIFY(accessible_press(first));
        QTRY_COMPARE(clicks.size(), 3);  // the press is animated: down, then up

        // Entering and then leaving the panel emits hovered(true) and then hovered(false).
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(first, &enter);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(first, &leave);
        QCOMPARE(hovers.size(), 2);
        QCOMPARE(hovers[0][0].toBool(), true);
        QCOMPARE(hovers[1][0].toBool(), false);
    }

    void pressable_canvas_is_reachable_and_pressed_by_space() {
        QWidget host;
        auto* lay = new QVBoxLayout(&host);
        auto* before = new QPushButton("before", &host);
        style_flat_button(before, {C.surface2, C.accent, C.accent, C.bg, C.accent, C.bg, 4, 4},
                          courier(9));
        auto* cv = new Canvas(&host, C.surface);
        cv->setFixedSize(200, 76);
        auto* plain = new Canvas(&host, C.surface);
        lay->addWidget(before);
        lay->addWidget(cv);
        lay->addWidget(plain);
        // Making the canvas pressable gives it a name for screen readers and a place in the Tab
        // chain.
        cv->set_pressable("Drop zone");
        host.show();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        QSignalSpy clicks(cv, &Canvas::clicked);

        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), cv);
        QCOMPARE(plain->focusPolicy(), Qt::NoFocus);  // drawings stay out of the Tab chain
        QTest::keyClick(cv, Qt::Key_Return);
        QCOMPARE(clicks.size(), 0);
        QTest::keyClick(cv, Qt::Key_Space);
        QCOMPARE(clicks.size(), 1);

        // The focus frame: a 1-px `accent` edge, gone with the focus.
        QImage shot = cv->grab().toImage();
        // Pixel (0, 30) lies on the left edge halfway down the 76-px canvas, where the focus frame
        // is drawn.
        QCOMPARE(QColor(shot.pixel(0, 30)), QColor(C.accent));
        before->setFocus(Qt::TabFocusReason);
        shot = cv->grab().toImage();
        // Without the focus the edge is the canvas's own surface colour again.
        QCOMPARE(QColor(shot.pixel(0, 30)), QColor(C.surface));

        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(cv);
        QCOMPARE(a->role(), QAccessible::Button);
        QCOMPARE(a->text(QAccessible::Name), QString("Drop zone"));
        QVERIFY(accessible_press(cv));
        QCOMPARE(clicks.size(), 2);
        // A canvas that was never made pressable offers no press action.
        QVERIFY(!accessible_press(plain));
    }

    void palette_has_seventeen_keys_in_order() {
        const char* expected[][2] = {{"bg", "#0a0a0a"},         {"surface", "#111111"},
                                     {"surface2", "#181818"},   {"surface3", "#202020"},
                                     {"border", "#242424"},     {"border_hi", "#2e2e2e"},
                                     {"accent", "#00ffcc"},     {"accent_dim", "#00bb99"},
                                     {"accent_red", "#ff3355"}, {"accent_red_dim", "#cc2244"},
                                     {"text", "#d0d0d0"},       {"text_dim", "#3e3e3e"},
                                     {"text_mid", "#888888"},   {"text_bright", "#ffffff"},
                                     {"success", "#00ff88"},    {"warning", "#ffaa00"},
                                     {"error", "#ff3355"}};
        QCOMPARE(PALETTE_KEYS.size(), std::size_t(17));
        for (std::size_t i = 0; i < 17; ++i) {
            // The key list keeps the order of the table, and each key looks up its colour by name.
            QCOMPARE(QString(PALETTE_KEYS[i].data()), QString(expected[i][0]));
            QCOMPARE(QString(C[expected[i][0]]), QString(expected[i][1]));
        }
        // error and accent_red hold the same colour.
        QCOMPARE(QString(C.error), QString(C.accent_red));
        // An unknown key throws out_of_range.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, C["nope"]);
    }

    void fonts() {
        struct Row {
            KFont f;
            int size;
            bool bold;
        } rows[] = {{FONT_MONO, 11, false}, {FONT_TITLE, 52, true}, {FONT_SUB, 10, false},
                    {FONT_BTN, 11, true},   {FONT_SMALL, 9, false}, {FONT_STATUS, 10, false}};
        for (const Row& r : rows) {
            const QFont f = r.f;
            QCOMPARE(f.family(), QString("Courier New"));
            QCOMPARE(f.pointSize(), r.size);
            QCOMPARE(f.bold(), r.bold);
            QVERIFY(QFontInfo(f).fixedPitch());  // resolved to a monospaced face
        }
    }

    void generated_badge_pixels() {
        const std::string ppm = detail::badge_ppm();
        QVERIFY(ppm.starts_with("P6\n64 64\n255\n"));
        // The 13-byte header plus 64 × 64 × 3 = 12288 bytes of pixels.
        QCOMPARE(ppm.size(), std::string("P6\n64 64\n255\n").size() + 64 * 64 * 3);
        QCOMPARE(ppm_pixel(ppm, 0, 0), qRgb(10, 10, 10));  // outside the badge
        QCOMPARE(ppm_pixel(ppm, 63, 63), qRgb(10, 10, 10));
        QCOMPARE(ppm_pixel(ppm, 32, 32), qRgb(0, 255, 204));  // the bar
        QCOMPARE(ppm_pixel(ppm, 32, 5), qRgb(0, 160, 120));   // rim
        QCOMPARE(ppm_pixel(ppm, 32, 40), qRgb(18, 18, 18));   // face below the bar
        QCOMPARE(ppm_pixel(ppm, 20, 30), qRgb(0, 255, 204));  // left stroke
        QCOMPARE(ppm_pixel(ppm, 43, 30), qRgb(0, 255, 204));  // right stroke (mirror)
        // The badge is symmetric about the vertical axis.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 32; ++x) QCOMPARE(ppm_pixel(ppm, x, y), ppm_pixel(ppm, 63 - x, y));
    }

    void badge_is_used_without_icon_files() {
        test::TempDir dir;
        QString source = "x";
        // A folder with no icon file falls back to the generated badge and clears source, which
        // was set to "x" beforehand.
        const QImage img = detail::icon_image(dir.path(), &source);
        QCOMPARE(img.size(), QSize(64, 64));
        QVERIFY(source.isEmpty());
        // The alpha byte is masked off so only the colour is compared.
        QCOMPARE(img.pixel(32, 32) & 0xffffff, qRgb(0, 255, 204) & 0xffffff);
        QCOMPARE(img.pixel(0, 0) & 0xffffff, qRgb(10, 10, 10) & 0xffffff);
    }

    void png_comes_before_gif() {
        test::TempDir dir;
        write_file(dir / "icon.gif", red_gif());
        write_png(dir / "icon.png", QColor(0, 0, 255));
        QString source;
        const QImage img = detail::icon_image(dir.path(), &source);
        QVERIFY(source.endsWith("icon.png"));
        // The 10 × 10 PNG is scaled to 64 × 64, and its single colour survives the scaling.
        QCOMPARE(img.size(), QSize(64, 64));  // resized
        QCOMPARE(QColor(img.pixel(5, 5)), QColor(0, 0, 255));
    }

    void gif_loads_as_is_and_broken_candidates_are_skipped() {
        test::TempDir dir;
        // A file with the right name but unreadable content is skipped, and the search moves on to
        // the GIF.
        write_file(dir / "icon.png", "not a png");
        write_file(dir / "icon.gif", red_gif());
        QString source;
        QImage img = detail::icon_image(dir.path(), &source);
        QVERIFY(source.endsWith("icon.gif"));
        // The GIF keeps its own size.
        QCOMPARE(img.size(), QSize(1, 1));  // not resized
        QCOMPARE(QColor(img.pixel(0, 0)), QColor(255, 0, 0));

        test::TempDir dir2;
        // In a second folder an unreadable .ico is skipped and kaldren.png is found.
        write_file(dir2 / "icon.ico", "garbage");
        write_png(dir2 / "kaldren.png", QColor(0, 255, 0));
        img = detail::icon_image(dir2.path(), &source);
        QVERIFY(source.endsWith("kaldren.png"));
    }

    void load_icon_sets_every_window_icon() {
        QWidget w;
        // One call sets both the widget's icon and the application icon.
        const QIcon icon = _load_icon(&w);
        QVERIFY(!icon.isNull());
        QVERIFY(!w.windowIcon().isNull());
        QVERIFY(!QApplication::windowIcon().isNull());
        const QImage img = w.windowIcon().pixmap(64, 64).toImage();
        // With no icon file available the icon shows the badge's bar colour at its centre.
        QCOMPARE(img.pixel(32, 32) & 0xffffff, qRgb(0, 255, 204) & 0xffffff);
    }

    void canvas_items() {
        Canvas cv(nullptr, C.surface);
        cv.resize(100, 40);
        // create_text returns the new item's id, which the later calls use.
        const int t = cv.create_text({0, 20}, "KALDREN", QColor(C.accent), courier(12),
                                     Qt::AlignLeft | Qt::AlignVCenter);
        const int o = cv.create_oval({2, 2, 8, 8}, QColor(C.text_dim));
        QCOMPARE(cv.item_count(), std::size_t(2));
        // With right alignment, moving the text to x 96 puts the right edge of its box at 96.
        cv.move_text(t, {96, 20}, Qt::AlignRight | Qt::AlignVCenter);
        QCOMPARE(cv.text_box(t).right(), 96.0);
        cv.set_fill(o, QColor(C.warning));
        QCOMPARE(cv.item(o)->fill, QColor(C.warning));
        cv.delete_item(o);
        // Looking up an id that was deleted returns null.
        QCOMPARE(cv.item(o), nullptr);
        cv.set_fill(o, QColor(C.warning));  // unknown ids are ignored
        QImage shot(cv.size(), QImage::Format_ARGB32);
        cv.render(&shot);  // paints without trouble
        // The colour given at construction fills the canvas wherever no item is drawn.
        QCOMPARE(QColor(shot.pixel(1, 1)), QColor(C.surface));
    }

    void drop_text_braces_paths_with_blanks() {
        // Paths are joined by single spaces, and a path containing a blank is wrapped in braces;
        // an empty list gives an empty string.
        QCOMPARE(drop_text({"/a/x.txt", "/home/u/my notes.txt", "/b"}),
                 QString("/a/x.txt {/home/u/my notes.txt} /b"));
        QCOMPARE(drop_text({}), QString());
    }
};

KALDREN_GUI_TEST_MAIN(ThemeTest)
#include "test_theme.moc"
