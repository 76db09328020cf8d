#pragma once
// The plain one-line entry of the backup windows (a name, a new name):
// `text_bright` on `surface2`, flat, 8 pixels of inner space.
#include <QLineEdit>
#include <QString>

namespace kaldren {

QLineEdit* make_text_entry(QWidget* parent, const QString& accessible_name, int font_size = 11);

}  // namespace kaldren
