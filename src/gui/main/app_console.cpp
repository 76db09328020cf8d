// The console, the toasts and the statistics strip.
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>

#include <cstdint>
#include <stdexcept>

#include "core/stats.h"
#include "core/text_format.h"
#include "gui/main/kaldren_app.h"
#include "gui/main/main_logic.h"
#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/style.h"
#include "gui/theme/ui_post.h"

namespace kaldren {

void KALDRENApp::_log(const QString& message, LogLevel level) {
    if (on_ui_thread()) {
        append_console_line(message, level);
    } else {
        // Runs only while the window (and so this object) still exists.
        post_to_ui(guard_, 0, [this, message, level] { append_console_line(message, level); });
    }
}

void KALDRENApp::append_console_line(const QString& message, LogLevel level) {
    if (!console) return;
    QTextCharFormat format;
    format.setForeground(QColor(console_level_colour(level)));
    QTextCursor end(console->document());
    end.movePosition(QTextCursor::End);
    // The document starts with one empty block; the first line goes into it.
    if (!console->document()->isEmpty()) end.insertBlock();
    end.insertText(QString::fromUtf8("\u203a ") + message, format);
    console->verticalScrollBar()->setValue(console->verticalScrollBar()->maximum());
    console->moveCursor(QTextCursor::End);
    console->ensureCursorVisible();
}

void KALDRENApp::_toast(const QString& message, AlertKind kind, int duration) {
    if (!root) return;
    if (QLayout* l = root->layout()) l->activate();
    const ToastPlacement at = toast_placement(root->width(), root->height());

    auto* toast = new QLabel(root);
    toast->setObjectName(QStringLiteral("toast"));
    toast->setTextFormat(Qt::PlainText);
    toast->setText(message);
    toast->setFont(courier(10, true));
    toast->setAlignment(Qt::AlignCenter);
    toast->setContentsMargins(16, 11, 16, 11);
    set_colors(toast, toast_colour(kind), C.bg);
    toast->setGeometry(at.x, at.y_from, TOAST_WIDTH, toast->sizeHint().height());
    toast->show();
    toast->raise();

    auto* slide = new QTimer(toast);
    slide->setTimerType(Qt::PreciseTimer);
    slide->setInterval(10);
    QObject::connect(slide, &QTimer::timeout, toast, [toast, slide, at] {
        if (toast->y() > at.y_rest)
            toast->move(at.x, toast_slide_step(toast->y(), at.y_rest));
        else
            slide->stop();
    });
    slide->start();

    // The exit starts `duration` ms after the request, however the slide went.
    QTimer::singleShot(duration, Qt::PreciseTimer, toast, [toast, slide, at] {
        slide->stop();
        auto* drift = new QTimer(toast);
        drift->setTimerType(Qt::PreciseTimer);
        drift->setInterval(28);
        auto step = std::make_shared<int>(0);
        auto place = [toast, at, step] {
            toast->move(toast_exit_x(at.x, *step), at.y_rest);
            if (*step >= 10) toast->deleteLater();
            ++*step;
        };
        QObject::connect(drift, &QTimer::timeout, toast, [place, step, drift] {
            if (*step > 10)
                drift->stop();
            else
                place();
        });
        place();
        drift->start();
    });
}

void KALDRENApp::_refresh_stats() {
    QString enc, dec, size;
    try {
        const StatsRecord s = _load_stats();
        // Counters are unsigned 64-bit and stop at their largest value, so
        // they are shown as stored; a value that is not a number, or one out
        // of range (a hand-edited file), leaves the strip as it is.
        auto count = [&s](const char* key) -> QString {
            if (!s.contains(key)) return QStringLiteral("0");
            const auto& v = s.at(key);
            if (v.is_number_unsigned()) return QString::number(v.get<std::uint64_t>());
            if (v.is_number_integer()) return QString::number(v.get<std::int64_t>());
            const double d = v.get<double>();  // throws for what is not a number
            if (!(d > -9.2e18 && d < 9.2e18)) throw std::out_of_range("counter out of range");
            return QString::number(static_cast<std::int64_t>(d));
        };
        auto bytes = [&s](const char* key) -> double {
            if (!s.contains(key)) return 0.0;
            if (!s.at(key).is_number()) throw std::invalid_argument("not a number");
            return s.at(key).get<double>();
        };
        enc = count("files_encrypted");
        dec = count("files_decrypted");
        size = QString::fromStdString(_fmt_size(bytes("bytes_encrypted")));
    } catch (...) {
        return;  // unreadable statistics leave the strip as it is
    }
    const std::pair<const char*, QString> values[] = {
        {"files_encrypted", enc}, {"files_decrypted", dec}, {"bytes_encrypted", size}};
    for (const auto& [key, text] : values)
        if (auto it = _stat_cells.find(key); it != _stat_cells.end() && it->second.val)
            it->second.val->setText(text);
}

}  // namespace kaldren
