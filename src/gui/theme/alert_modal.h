#pragma once
// The message window with four kinds ("info", "success", "warning",
// "error"), a title, a message and OK. show() gives true for OK and no value
// for ✕. Any other kind is shown as "info".
#include <QString>

#include "gui/theme/kal_modal.h"

namespace kaldren {

class AlertModal : public KalModal<bool> {
  public:
    struct Meta {
        const char* kind;
        const char* symbol;
        const char* color;
    };
    // Kind -> symbol and colour; the first row is also the fallback.
    static const Meta _META[4];
    static const Meta& meta_for(const QString& kind);

    AlertModal(QWidget* parent, const QString& kind, const QString& title, const QString& message);

    ui_script::ModalSeen describe() const override;

    QString _kind;
    QString _atitle;
    QString _msg;

  protected:
    void _build() override;
};

// Shows an alert and waits for it; true for OK, no value for ✕.
std::optional<bool> show_alert(QWidget* parent, const QString& kind, const QString& title,
                               const QString& message);

}  // namespace kaldren
