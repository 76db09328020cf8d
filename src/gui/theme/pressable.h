#pragma once
// Widgets that act when clicked without being buttons (the drop zone's
// canvas) announce themselves to screen readers as buttons with a press
// action. A widget opts in with mark_pressable(); its class must have a
// clicked() signal, which the press action emits.
class QWidget;

namespace kaldren {

// Marks the widget and installs (once) the accessibility factory that serves
// marked widgets.
void mark_pressable(QWidget* w);
bool is_pressable(const QWidget* w);

}  // namespace kaldren
