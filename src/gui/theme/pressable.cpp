/*
 * Gives marked widgets an accessible interface that acts like a button. mark_pressable sets a
 * dynamic property and installs a factory the first time it runs. The factory builds a
 * PressableAccessible only for widgets that carry that property, and the press action emits the
 * widget's clicked signal by name.
 */
#include "gui/theme/pressable.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QMetaObject>
#include <QWidget>

namespace kaldren {

namespace {

constexpr const char* kPressable = "kal_pressable";

class PressableAccessible : public QAccessibleWidget {
  public:
    explicit PressableAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {}

    QStringList actionNames() const override {
        QStringList names;
        // The press action is listed only while the widget is enabled, and the inherited actions
        // follow it.
        if (widget()->isEnabled()) names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            // The signal is invoked by name, so the widget class must declare clicked(). On a
            // disabled widget the press is still consumed and is not passed to the base class.
            if (widget()->isEnabled()) QMetaObject::invokeMethod(widget(), "clicked");
            return;
        }
        QAccessibleWidget::doAction(action);
    }
    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == pressAction()) return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    // Returning null lets Qt make its usual interface for objects that are not marked.
    if (!object || !object->isWidgetType() || !object->property(kPressable).toBool())
        return nullptr;
    return new PressableAccessible(static_cast<QWidget*>(object));
}

}  // namespace

void mark_pressable(QWidget* w) {
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(factory);
        installed = true;
    }
    // A second call on the same widget returns here, so an interface that was already rebuilt is
    // not dropped again.
    if (w->property(kPressable).toBool()) return;
    w->setProperty(kPressable, true);
    // An interface made for the widget before it was marked (widget events
    // create them) would hide the press action: drop it, the next query
    // builds the right one.
    if (QAccessibleInterface* old = QAccessible::queryAccessibleInterface(w))
        if (old->role() != QAccessible::Button)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
}

bool is_pressable(const QWidget* w) {
    return w && w->property(kPressable).toBool();
}

}  // namespace kaldren
