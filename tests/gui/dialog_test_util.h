#pragma once
// Helpers shared by the dialog tests: keyboard reachability, accessible
// names, and colours of widgets.
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <QWidget>

#include "gui/theme/kal_modal.h"
#include "gui/theme/palette.h"

namespace kaldren::test {

inline QColor fg(const QWidget* w) {
    return w->palette().color(QPalette::WindowText);
}
inline QColor bg(const QWidget* w) {
    return w->palette().color(QPalette::Window);
}

inline QString accessible_name(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

// A press action, or for a checkable control (check box, eye button) a
// toggle action.
inline bool has_press_action(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (!a || !a->actionInterface()) return false;
    const QStringList names = a->actionInterface()->actionNames();
    return names.contains(QAccessibleActionInterface::pressAction()) ||
           names.contains(QAccessibleActionInterface::toggleAction());
}

// Every visible, enabled control of the open modal (buttons, clickable
// panels, entries, check boxes) must be reached by Tab from where the focus
// is, and each must carry an accessible name; buttons a press action too.
// Returns an empty text when all is well, else what is wrong.
inline QString keyboard_problems(KalModalBase& m) {
    QWidget* win = m.window();
    if (!win) return QStringLiteral("window gone");
    QList<QWidget*> controls;
    for (QWidget* w : win->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(win) || !w->isEnabled()) continue;
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)) controls << w;
    }
    if (controls.isEmpty()) return QStringLiteral("no control is shown yet");
    QSet<QWidget*> reached;
    QWidget* start = QApplication::focusWidget();
    if (!start || start->window() != win) return QStringLiteral("focus is not in the window");
    for (int i = 0; i < 2 * controls.size() + 2; ++i) {
        QWidget* f = QApplication::focusWidget();
        if (!f) break;
        reached.insert(f);
        QTest::keyClick(f, Qt::Key_Tab);
    }
    QStringList problems;
    for (QWidget* w : controls) {
        const QString id = w->objectName().isEmpty()
                               ? QString::fromLatin1(w->metaObject()->className())
                               : w->objectName();
        if (!reached.contains(w)) problems << id + QStringLiteral(" not reached by Tab");
        if (accessible_name(w).trimmed().isEmpty()) problems << id + QStringLiteral(" has no name");
        if (qobject_cast<QAbstractButton*>(w) && !has_press_action(w))
            problems << id + QStringLiteral(" has no press action");
    }
    return problems.join(QStringLiteral("; "));
}

}  // namespace kaldren::test
