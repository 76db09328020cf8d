#pragma once
// A password entry on a `surface2` strip: the text masked with "•", and an
// optional eye button "◎" at the right that shows and hides it (the eye is in
// the strip's colour while the text is plain, `text_dim` while masked).
#include <QFrame>
#include <QString>

#include "core/secret.h"

class QLineEdit;
class QPushButton;

namespace kaldren {

class SecretEntry : public QFrame {
    Q_OBJECT
  public:
    // `colour` is the colour of the insertion cursor and of the open eye;
    // `font_size` in points; without `eye` there is no toggle.
    SecretEntry(QWidget* parent, const QString& accessible_name, const char* colour,
                int font_size = 11, bool eye = true);

    QLineEdit* entry() const { return entry_; }
    QPushButton* eye() const { return eye_; }
    // The typed text (copied out of the widget into wiped memory).
    SecretString secret() const;
    bool empty() const;
    bool masked() const;
    void toggle();

  signals:
    void submitted();  // Return in the entry

  private:
    QLineEdit* entry_ = nullptr;
    QPushButton* eye_ = nullptr;
    const char* colour_;
};

// A plain one-line entry in the same look (`text_bright` on `surface2`).
QLineEdit* make_text_entry(QWidget* parent, const QString& accessible_name, const char* colour,
                           int font_size = 11);

}  // namespace kaldren
