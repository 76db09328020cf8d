// The first-run wizard and the check that opens it.
#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/paths.h"
#include "gui/flows/intro_flows.h"
#include "gui/intro/first_run_wizard.h"
#include "gui/intro/intro_texts.h"
#include "gui/support/fake_services.h"
#include "gui/theme/ui_script.h"
#include "gui_test_env.h"
#include "usb/bindings.h"
#include "usb/drives.h"

using namespace kaldren;
namespace fs = std::filesystem;

namespace {

QPushButton* button(FirstRunWizard& w, const char* name) {
    return w.window()->findChild<QPushButton*>(QString::fromLatin1(name));
}
QComboBox* drive_list(FirstRunWizard& w) {
    return w.window()->findChild<QComboBox*>(QStringLiteral("wizard_drive"));
}

}  // namespace

class IntroWizardTest : public QObject {
    Q_OBJECT
    test::GuiTestHome home_;
    std::unique_ptr<test::TempDir> drives_;
    std::vector<std::string> mounted_;
    std::unique_ptr<test::FakeServices> app_;

    std::string make_drive(const std::string& name) {
        const fs::path p = drives_->path() / name;
        fs::create_directories(p);
        return p.string();
    }
    std::unique_ptr<FirstRunWizard> wizard(const QStringList& drives) {
        auto w = std::make_unique<FirstRunWizard>(app_->parent_widget(), drives);
        w->open();
        return w;
    }

  private slots:
    void initTestCase() {
        test::quiet_offscreen_warnings();
        set_partition_source([this] {
            std::vector<Partition> parts;
            for (const std::string& m : mounted_) parts.push_back({"/dev/sdx1", m, "vfat", "rw"});
            return parts;
        });
    }
    void cleanupTestCase() { set_partition_source(nullptr); }
    void init() {
        home_.reset();
        drives_ = std::make_unique<test::TempDir>();
        mounted_.clear();
        ui_script::reset();
        ui_script::set_strict(true);
        app_ = std::make_unique<test::FakeServices>();
    }
    void cleanup() {
        app_.reset();
        ui_script::reset();
    }

    // The buttons move between the pages; ✕ on any page gives no value.
    void pages_follow_the_buttons() {
        auto w = wizard({});
        QCOMPARE(w->step(), 0);
        button(*w, "btn_start_setup")->click();
        QCOMPARE(w->step(), 1);
        button(*w, "btn_back")->click();
        QCOMPARE(w->step(), 0);
        button(*w, "btn_start_setup")->click();
        auto* stack = w->window()->findChild<QStackedWidget*>(QStringLiteral("wizard_pages"));
        QCOMPARE(stack->currentIndex(), 1);
        // "&" in a caption is shown, not taken as a shortcut key.
        QPushButton* bind = button(*w, "btn_bind_continue");
        QCOMPARE(bind->accessibleName(), QString::fromUtf8("BIND & CONTINUE \u2192"));
        QVERIFY(QKeySequence::mnemonic(bind->text()).isEmpty());
        w->close_without_value();
        QVERIFY(!w->show().has_value());
    }

    // By keyboard: Space on a page's button goes on from the next page's
    // first control.
    void pages_by_keyboard() {
        auto w = wizard({QStringLiteral("/nonexistent")});
        QApplication::setActiveWindow(w->window());
        QPushButton* start = button(*w, "btn_start_setup");
        start->setFocus(Qt::TabFocusReason);
        QTest::keyClick(start, Qt::Key_Space);
        QCOMPARE(w->step(), 1);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(drive_list(*w)));
        QPushButton* back = button(*w, "btn_back");
        back->setFocus(Qt::TabFocusReason);
        QTest::keyClick(back, Qt::Key_Space);
        QCOMPARE(w->step(), 0);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(start));
    }

    // With no drive mounted the list is empty and binding is refused until
    // BROWSE supplies a folder, which is shown but not added to the list.
    void no_drive_until_browse() {
        auto w = wizard({});
        w->_show_step(1);
        QCOMPARE(drive_list(*w)->count(), 0);
        QCOMPARE(w->drive_value(), QString());
        w->_wiz_bind();
        QCOMPARE(w->error_text(), QStringLiteral("Select a valid drive first."));
        QCOMPARE(w->step(), 1);

        ui_script::answer_chooser({});  // cancelled: nothing changes
        w->_wiz_browse();
        QCOMPARE(w->drive_value(), QString());
        ui_script::answer_chooser({test::qs(drives_->path() / "missing")});
        w->_wiz_browse();
        QCOMPARE(w->drive_value(), QString());
        w->_wiz_bind();
        QCOMPARE(w->step(), 1);
        QVERIFY(!fs::exists(KEY_FILE));

        const std::string drive = make_drive("key");
        ui_script::answer_chooser({QString::fromStdString(drive)});
        w->_wiz_browse();
        QCOMPARE(ui_script::choosers_seen().back().title,
                 QStringLiteral("Select USB drive directory"));
        QCOMPARE(w->drive_value(), QString::fromStdString(drive));
        QCOMPARE(drive_list(*w)->count(), 0);
        w->_wiz_bind();
        QCOMPARE(w->step(), 2);
        QCOMPARE(load_usb_id(), get_usb_identifier(drive));
        // The old error stays, on the page that is no longer shown.
        QCOMPARE(w->error_text(), QStringLiteral("Select a valid drive first."));
    }

    // The first listed drive is preselected and bound as listed.
    void first_drive_preselected_and_bound() {
        const std::string a = make_drive("a"), b = make_drive("b");
        auto w = wizard({QString::fromStdString(a), QString::fromStdString(b)});
        w->_show_step(1);
        QCOMPARE(w->drive_value(), QString::fromStdString(a));
        drive_list(*w)->setCurrentIndex(1);
        button(*w, "btn_bind_continue")->click();
        QCOMPARE(w->step(), 2);
        QCOMPARE(_load_all_usb_ids(), std::vector<std::string>{*get_usb_identifier(b)});
    }

    void done_text_data() {
        QTest::addColumn<bool>("portable");
        QTest::newRow("installed") << false;
        QTest::newRow("portable") << true;
    }
    // The done page names the drive and the identifier's first 16
    // characters, and ends with the portable-mode line or an empty line.
    void done_text() {
        QFETCH(bool, portable);
        app_.reset();
        home_.reset(portable);
        app_ = std::make_unique<test::FakeServices>();
        const std::string drive = make_drive("key drive");
        auto w = wizard({QString::fromStdString(drive)});
        w->_wiz_bind();
        QCOMPARE(w->step(), 2);
        const std::string id = *load_usb_id();
        const QString expected =
            QString::fromUtf8("USB drive bound successfully!\n\nDrive: ") +
            QString::fromStdString(drive) + QStringLiteral("\nID: ") +
            QString::fromStdString(id.substr(0, 16)) +
            QString::fromUtf8(
                "\u2026\n\nYou can now encrypt files.\n"
                "Remember: this USB drive must be plugged in to decrypt.\n\n") +
            (portable
                 ? QString::fromUtf8("  \u26A1 PORTABLE MODE ACTIVE \u2014 config stored on USB")
                 : QString());
        QCOMPARE(w->done_text(), expected);
        auto* shown = w->window()->findChild<QLabel*>(QStringLiteral("wizard_done_text"));
        QCOMPARE(shown->text(), expected);
    }

    // A bindings file that cannot be written: the system's message in the
    // error line, the wizard stays on the bind page.
    void write_failure_shows_the_system_message() {
        const std::string drive = make_drive("key");
        fs::create_directories(KEY_FILE / "in-the-way");
        QString expected;
        try {
            save_usb_config(drive);
        } catch (const std::exception& e) {
            expected = QString::fromUtf8(e.what());
        }
        QVERIFY2(!expected.isEmpty(), "writing over a folder should fail");
        auto w = wizard({QString::fromStdString(drive)});
        w->_show_step(1);
        w->_wiz_bind();
        QCOMPARE(w->step(), 1);
        QCOMPARE(w->error_text(), expected);
    }

    // The whole wizard through its buttons, as the start-up check runs it:
    // finished, the drive list and statistics refresh and the console says so.
    void first_run_finished() {
        const std::string drive = make_drive("key");
        mounted_ = {drive};
        ui_script::answer_modal([](KalModalBase& m) {
            auto& w = static_cast<FirstRunWizard&>(m);
            button(w, "btn_start_setup")->click();
            button(w, "btn_bind_continue")->click();
            button(w, "btn_start_using_kaldren")->click();
        });
        IntroFlows flows(*app_);
        flows._check_first_run();
        QCOMPARE(ui_script::modals_seen().size(), std::size_t(1));
        QCOMPARE(ui_script::modals_seen()[0].name, QStringLiteral("FirstRunWizard"));
        QCOMPARE(ui_script::modals_seen()[0].title, QStringLiteral("Setup Wizard"));
        QCOMPARE(load_usb_id(), get_usb_identifier(drive));
        QCOMPARE(app_->usb_list_refreshes, 1);
        QCOMPARE(app_->stats_refreshes, 1);
        QCOMPARE(app_->texts(), QStringList{QStringLiteral("Setup complete. Ready to encrypt.")});
        QCOMPARE(app_->lines.back().level, LogLevel::Success);
    }

    // Closed after binding: the binding stays, the window hears nothing, and
    // the wizard does not come back.
    void first_run_closed_after_binding() {
        const std::string drive = make_drive("key");
        mounted_ = {drive};
        ui_script::answer_modal([](KalModalBase& m) {
            auto& w = static_cast<FirstRunWizard&>(m);
            w._wiz_bind();
            w.close_without_value();
        });
        IntroFlows flows(*app_);
        flows._check_first_run();
        QCOMPARE(load_usb_id(), get_usb_identifier(drive));
        QCOMPARE(app_->usb_list_refreshes, 0);
        QVERIFY(app_->lines.empty());
        flows._check_first_run();  // strict mode would record a second window
        QCOMPARE(ui_script::modals_seen().size(), std::size_t(1));
    }

    void existing_bindings_file_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("no binding left") << QByteArray(R"({"usb_ids": [], "primary": null})");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("not json") << QByteArray("garbage");
    }
    // Any bindings file keeps the wizard away, whatever it holds.
    void existing_bindings_file() {
        QFETCH(QByteArray, content);
        std::ofstream(KEY_FILE, std::ios::binary).write(content.constData(), content.size());
        mounted_ = {make_drive("key")};
        IntroFlows flows(*app_);
        flows._check_first_run();
        QVERIFY(ui_script::modals_seen().empty());
        QVERIFY(app_->lines.empty());
    }
};

KALDREN_GUI_TEST_MAIN(IntroWizardTest)
#include "test_intro_wizard.moc"
