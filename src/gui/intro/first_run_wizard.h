#pragma once
// The first-run wizard: welcome, binding a drive, done. Opened once, when no
// bindings file exists yet, with the drives listed at that moment. show()
// returns true when the user finished on the last page and no value when
// the window was closed on any page. A drive bound on the second page stays
// bound even when the window is then closed.
#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>

#include "gui/theme/kal_modal.h"

class QBoxLayout;
class QComboBox;
class QFrame;
class QLabel;
class QStackedWidget;

namespace kaldren {

class FirstRunWizard : public KalModal<bool> {
  public:
    FirstRunWizard(QWidget* parent, QStringList drives);

    // Shows page n (0 welcome, 1 bind, 2 done) and hides the others.
    void _show_step(int n);
    // Page 1: a folder chosen in the folder chooser becomes the drive
    // list's shown value (not one of its entries).
    void _wiz_browse();
    // Page 1: binds the shown drive and moves on, or says why not.
    void _wiz_bind();

    int step() const { return _step; }
    // The drive list's shown value: the selected entry or a browsed folder.
    QString drive_value() const;
    QString error_text() const;
    QString done_text() const;

  protected:
    void _build() override;

  private:
    QFrame* _build_step0();
    QFrame* _build_step1();
    QFrame* _build_step2();
    // A page with the wizard's margins; content goes in its box, buttons
    // in the footer row returned through `footer`.
    QFrame* page(QBoxLayout*& footer);
    void set_drive_value(const QString& path);

    const QStringList _drives;
    std::vector<QFrame*> _pages;
    int _step = 0;
    QPointer<QStackedWidget> _stack;
    QPointer<QComboBox> _combo;
    QPointer<QLabel> _err;
    QPointer<QLabel> _done_lbl;
};

}  // namespace kaldren
