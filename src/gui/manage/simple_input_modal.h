#pragma once
// A one-line question: a label, an entry holding the default text (selected
// and focused), OK or Return closes with the entry's text, CANCEL or ✕ with
// no value.
#include <QLineEdit>
#include <QPointer>
#include <QString>

#include "gui/theme/kal_modal.h"

namespace kaldren {

class SimpleInputModal : public KalModal<QString> {
  public:
    SimpleInputModal(QWidget* parent, const QString& title, const QString& label,
                     const QString& default_text, const char* color);
    QLineEdit* entry() const { return entry_; }

  protected:
    void _build() override;

  private:
    QString label_;
    QString default_;
    QPointer<QLineEdit> entry_;
};

}  // namespace kaldren
