#pragma once
// The message window with four kinds (info, success, warning, error), a
// title, a message and OK. show() gives true for OK and no value for ✕.
// A kind given as text goes through parse_alert_kind, so any other text is
// shown as info.
#include <QString>

#include "gui/theme/feedback.h"
#include "gui/theme/kal_modal.h"

namespace kaldren {

class AlertModal : public KalModal<bool> {
  public:
    struct Meta {
        AlertKind kind;
        const char* symbol;
        const char* color;
    };
    // Kind -> symbol and colour, in the order of the kinds.
    static const Meta _META[4];
    static const Meta& meta_for(AlertKind kind);

    AlertModal(QWidget* parent, AlertKind kind, const QString& title, const QString& message);

    ui_script::ModalSeen describe() const override;

    AlertKind _kind;
    QString _atitle;
    QString _msg;

  protected:
    void _build() override;
};

// Shows an alert and waits for it; true for OK, no value for ✕.
std::optional<bool> show_alert(QWidget* parent, AlertKind kind, const QString& title,
                               const QString& message);

}  // namespace kaldren
