/*
 * Implements the modal window base. The constructor builds an invisible, frameless ModalWindow
 * with an inner frame. open() adds the title bar and body, pushes the modal onto a process-wide
 * stack and fades it in. wait_until_closed() applies a scripted test answer, or runs a nested
 * event loop until _close_window() or the window's destruction quits it. closed_ guards every path
 * so the close work runs once, and alive_ expiring tells workers the window is gone.
 */
#include "gui/theme/kal_modal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <vector>

#include "core/constants.h"
#include "gui/theme/app_theme.h"
#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/placement.h"
#include "gui/theme/style.h"

namespace kaldren {

namespace {

// Open modal windows, innermost last.
std::vector<KalModalBase*>& open_modals() {
    // A function-local static, created on first use.
    static std::vector<KalModalBase*> v;
    return v;
}
void forget(KalModalBase* m) {
    auto& v = open_modals();
    // Removes every entry equal to m. A modal that is not in the stack changes nothing, so each
    // close path can call forget.
    v.erase(std::remove(v.begin(), v.end(), m), v.end());
}

// The top-level window: a dialog window (transient for the parent's window,
// so the window manager keeps it above the parent and gives it no task-bar
// entry of its own). A window-manager close request goes to the modal (which
// decides) instead of merely hiding the window.
class ModalWindow : public QWidget {
  public:
    // With no parent the window is a top-level dialog of its own; otherwise its Qt parent is the
    // parent's top-level window.
    ModalWindow(QWidget* parent, std::function<void()> on_close_request)
        : QWidget(parent ? parent->window() : nullptr,
                  Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
          on_close_request_(std::move(on_close_request)) {}

  protected:
    void closeEvent(QCloseEvent* e) override {
        // Ignoring the event keeps the window open; the callback decides whether it closes.
        e->ignore();
        if (on_close_request_) on_close_request_();
    }

  private:
    std::function<void()> on_close_request_;
};

// The title bar: a press of the first button on its empty part (not on the
// stripe, the texts or ✕) starts a drag; moving with it held drags on.
class TitleBar : public QFrame {
  public:
    TitleBar(QWidget* parent, std::function<void(QMouseEvent*)> start,
             std::function<void(QMouseEvent*)> move)
        : QFrame(parent), start_(std::move(start)), move_(std::move(move)) {}

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        // childAt is null only over the bar's own background, so presses on the stripe, the labels
        // or ✕ never start a drag.
        dragging_ = e->button() == Qt::LeftButton && start_ && !childAt(e->position().toPoint());
        if (dragging_) start_(e);
        QFrame::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // Moves without the left button held do not drag, even if a drag was started.
        if (dragging_ && (e->buttons() & Qt::LeftButton) && move_) move_(e);
        QFrame::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) dragging_ = false;
        QFrame::mouseReleaseEvent(e);
    }

  private:
    std::function<void(QMouseEvent*)> start_, move_;
    bool dragging_ = false;
};

// Only 'w' or 'e' anywhere and 'n' or 's' at the start count. Example: "nw" gives
// AlignLeft|AlignTop, and "e" gives AlignRight|AlignVCenter.
Qt::Alignment anchor_alignment(const QString& anchor) {
    const QString a = anchor.toLower();
    Qt::Alignment h = Qt::AlignHCenter, v = Qt::AlignVCenter;
    if (a.contains(QLatin1Char('w'))) h = Qt::AlignLeft;
    if (a.contains(QLatin1Char('e'))) h = Qt::AlignRight;
    if (a.startsWith(QLatin1Char('n'))) v = Qt::AlignTop;
    if (a.startsWith(QLatin1Char('s'))) v = Qt::AlignBottom;
    return h | v;
}

}  // namespace

KalModalBase::KalModalBase(QWidget* parent_window, const QString& title, const char* color,
                           int width, int height)
    : parent(parent_window), _color(color && *color ? color : C.accent), title_(title) {
    install_theme();
    dlg = new ModalWindow(parent, [this] { _on_close_request(); });
    dlg->setObjectName(QStringLiteral("KalModal"));
    set_colors(dlg, C.border_hi);
    // The window starts fully transparent; _fade_in raises its opacity once open() shows it.
    dlg->setWindowOpacity(0.0);
    dlg->setWindowTitle(title.isEmpty() ? QString::fromLatin1(APP_NAME.data(), APP_NAME.size())
                                        : title);

    // The position comes from the requested size, which is then fixed, so the layout cannot change
    // it later.
    const QPoint at = centre_point(settled_screen_area(parent), width, height);
    dlg->setFixedSize(width, height);
    dlg->move(at);

    auto* outer = tight_vbox(dlg);
    // The 1-px margin lets dlg's border_hi background show around _inner as the frame.
    outer->setContentsMargins(1, 1, 1, 1);
    _inner = new QFrame(dlg);
    _inner->setObjectName(QStringLiteral("modal_inner"));
    set_colors(_inner, C.bg);
    tight_vbox(_inner);
    outer->addWidget(_inner);

    // If the window is destroyed by other means than _close_window, this marks the modal closed,
    // expires the guard, drops it from the stack and ends any wait. The destructor disconnects it
    // first, so it cannot run on a deleted modal.
    destroyed_conn_ = QObject::connect(dlg, &QObject::destroyed, [this] {
        if (!closed_) {
            closed_ = true;
            alive_.reset();
            forget(this);
        }
        if (loop_) loop_->quit();
    });
}

KalModalBase::~KalModalBase() {
    QObject::disconnect(destroyed_conn_);
    forget(this);
    // Once the window is already gone, data() is null and this delete does nothing.
    delete dlg.data();
}

KalModalBase* KalModalBase::active() {
    // The last entry is the innermost, because open() appends and every close path removes.
    return open_modals().empty() ? nullptr : open_modals().back();
}

ui_script::ModalSeen KalModalBase::describe() const {
    ui_script::ModalSeen s;
    s.name = dlg ? dlg->objectName() : QString();
    s.title = title_;
    return s;
}

void KalModalBase::open() {
    // Also refuses to open after a close or after the window was destroyed; show() then skips the
    // wait and returns the stored result.
    if (opened_ || closed_ || !dlg) return;
    opened_ = true;
    // Where the focus goes back to when this window closes.
    if (parent) {
        QWidget* owner = parent->window();
        QWidget* f = QApplication::focusWidget();
        // Uses the focused widget if it lies in the parent's window; otherwise it uses that
        // window's own remembered focus widget.
        return_focus_ = f && f->window() == owner ? f : owner->focusWidget();
        return_window_ = owner;
    }
    _build_titlebar(title_);
    // Transient for the parent's window and holding the input.
    dlg->setWindowModality(Qt::ApplicationModal);
    // Shown before _build() so that the window handle exists for setTransientParent. The opacity
    // is still 0, so nothing appears yet.
    dlg->show();
    if (parent && dlg->windowHandle() && !dlg->windowHandle()->transientParent())
        dlg->windowHandle()->setTransientParent(parent->window()->windowHandle());
    open_modals().push_back(this);
    _build();
    // _build() may have destroyed the window; in that case nothing more is done.
    if (!dlg) return;
    dlg->raise();
    // The body may have put the focus into one of its widgets (an entry);
    // that widget keeps it. Otherwise the window itself takes it.
    QWidget* chosen = dlg->focusWidget();
    dlg->activateWindow();
    if (chosen && chosen != dlg)
        chosen->setFocus(Qt::ActiveWindowFocusReason);
    else
        dlg->setFocus(Qt::ActiveWindowFocusReason);
    // Step 0 is skipped, so the first visible opacity is 1/8 with the default steps.
    _fade_in(1);
}

void KalModalBase::_fade_in(int step, int steps) {
    // Stops the ramp once the window closes; steps <= 0 would give no valid ratio.
    if (closed_ || !dlg || steps <= 0) return;
    dlg->setWindowOpacity(static_cast<double>(step) / steps);
    if (step < steps) {
        // The timer's context is dlg, so a destroyed window cancels the pending steps. With the
        // defaults, 8 steps at 10 ms take about 80 ms.
        QTimer::singleShot(10, Qt::PreciseTimer, dlg,
                           [this, step, steps] { _fade_in(step + 1, steps); });
    }
}

QFrame* KalModalBase::make_titlebar(const QString& title, bool closable) {
    QFrame* bar;
    // Only a closable bar handles drags; otherwise the bar is a plain frame.
    if (closable) {
        bar = new TitleBar(
            _inner, [this](QMouseEvent* e) { _drag_start(e); },
            [this](QMouseEvent* e) { _drag_move(e); });
    } else {
        bar = new QFrame(_inner);
    }
    bar->setObjectName(QStringLiteral("modal_titlebar"));
    bar->setFixedHeight(36);
    set_colors(bar, C.surface2);
    auto* row = tight_hbox(bar);

    auto* stripe = new QFrame(bar);
    stripe->setObjectName(QStringLiteral("modal_stripe"));
    stripe->setFixedWidth(3);
    set_colors(stripe, _color);
    row->addWidget(stripe);

    QLabel* name = make_label(bar, QString::fromLatin1(APP_NAME.data(), APP_NAME.size()), _color,
                              courier(9, true), C.surface2);
    name->setObjectName(QStringLiteral("modal_name"));
    name->setContentsMargins(10, 0, 10, 0);
    row->addWidget(name);

    if (!title.isEmpty()) {
        QLabel* caption =
            make_label(bar, QStringLiteral("\u2014 ") + title, C.text_mid, FONT_SMALL, C.surface2);
        caption->setObjectName(QStringLiteral("modal_caption"));
        row->addWidget(caption);
    }
    row->addStretch(1);

    if (closable) {
        auto* close = new QPushButton(QStringLiteral("\u2715"), bar);
        close->setObjectName(QStringLiteral("modal_close"));
        style_flat_button(close,
                          {C.surface2, C.text_mid, C.error, "#ffffff", C.error, "#ffffff", 12, 0},
                          courier(10));
        set_accessible(close, QStringLiteral("Close"));
        // Expanding vertically lets ✕ fill the bar's 36-px height.
        close->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        QObject::connect(close, &QPushButton::clicked, [this] { _close_empty(); });
        row->addWidget(close);
    }
    // open() builds the title bar before calling _build(), so the bar sits above the sections that
    // _build() appends to _inner's box.
    box(_inner)->addWidget(bar);
    return bar;
}

void KalModalBase::_build_titlebar(const QString& title) {
    make_titlebar(title, true);
}

void KalModalBase::_drag_start(QMouseEvent* event) {
    if (!dlg) return;
    const QPoint p = event->globalPosition().toPoint();
    // The pointer's offset from the window's top-left corner, kept for _drag_move.
    _drag_ox = p.x() - dlg->x();
    _drag_oy = p.y() - dlg->y();
    // Where the platform moves windows itself (a window manager that offers
    // it, and Wayland, where a client cannot place its own window), it
    // follows the pointer; elsewhere _drag_move does.
    system_move_ = dlg->windowHandle() && dlg->windowHandle()->startSystemMove();
}

void KalModalBase::_drag_move(QMouseEvent* event) {
    // While the platform moves the window, manual moves are skipped so the two do not compete.
    if (!dlg || system_move_) return;
    const QPoint p = event->globalPosition().toPoint();
    dlg->move(p.x() - _drag_ox, p.y() - _drag_oy);
}

void KalModalBase::_close_window() {
    // closed_ makes the close run once, even if _close is called again or the window is destroyed
    // later.
    if (closed_) return;
    closed_ = true;
    alive_.reset();
    forget(this);
    if (dlg) {
        dlg->hide();  // gives the input back at once
        // deleteLater, not delete, because this can run inside a handler of a widget in the
        // window. wait_until_closed deletes the window as soon as its loop ends.
        dlg->deleteLater();
    }
    restore_focus();
    if (loop_) loop_->quit();
}

void KalModalBase::restore_focus() {
    // Does nothing when the parent's window is gone or hidden. The saved widget gets the focus
    // only if it still belongs to that window.
    if (!return_window_ || !return_window_->isVisible()) return;
    return_window_->activateWindow();
    if (return_focus_ && return_focus_->window() == return_window_)
        return_focus_->setFocus(Qt::ActiveWindowFocusReason);
}

void KalModalBase::wait_until_closed() {
    ui_script::ModalAction action;
    // A queued answer is taken only while the window is open. Every call is recorded, together
    // with whether it was answered.
    const bool scripted = !closed_ && ui_script::detail::take_modal_answer(action);
    ui_script::ModalSeen seen = describe();
    seen.answered = scripted;
    ui_script::detail::record_modal(seen);
    if (scripted) {
        // A zero-delay timer on dlg applies the answer from inside the loop below; it is dropped
        // if the window is destroyed first.
        QTimer::singleShot(0, dlg, [this, action] {
            if (!closed_) action(*this);
        });
    } else if (!closed_ && ui_script::strict()) {
        // In strict mode, an unanswered modal closes with no value instead of waiting for input.
        _close_empty();
    }
    // The loop is skipped when the window has already closed, for example by the strict-mode close
    // above.
    if (!closed_) {
        QEventLoop loop;
        loop_ = &loop;
        loop.exec();
        loop_ = nullptr;
    }
    // The handler that closed the window has returned by now.
    delete dlg.data();
}

QFrame* KalModalBase::_section(int padx, int pady) {
    auto* wrap = new QWidget(_inner);
    auto* wl = tight_vbox(wrap);
    wl->setContentsMargins(padx, pady, padx, pady);
    auto* sec = new QFrame(wrap);
    set_colors(sec, C.bg);
    tight_vbox(sec)->setAlignment(Qt::AlignTop);
    wl->addWidget(sec);
    // Stretch 1 makes the sections share the space left below the title bar.
    box(_inner)->addWidget(wrap, 1);
    return sec;
}

QLabel* KalModalBase::_lbl(QWidget* parent_widget, const QString& text, const char* color,
                           const std::optional<QFont>& font, const QString& anchor, int wrap) {
    // A null colour means `text` and no font means FONT_SMALL; the background is always bg.
    QLabel* l = make_label(parent_widget, text, color ? color : C.text,
                           font ? *font : QFont(FONT_SMALL), C.bg);
    l->setAlignment(anchor_alignment(anchor));
    if (wrap > 0) {
        l->setWordWrap(true);
        l->setMaximumWidth(wrap);
    }
    return l;
}

QPushButton* KalModalBase::_btn(QWidget* parent_widget, const QString& text,
                                std::function<void()> cmd, const char* color, bool secondary) {
    const char* c = color && *color ? color : _color;
    auto* b = new QPushButton(text, parent_widget);
    b->setObjectName(button_object_name(text));
    set_accessible(b, text.simplified());
    // Primary and secondary looks differ only in their first two fields; the hover and pressed
    // fields are the same for both.
    const ButtonLook look = secondary ? ButtonLook{C.surface2, c, c, C.bg, c, C.bg, 18, 8}
                                      : ButtonLook{c, C.bg, c, C.bg, c, C.bg, 18, 8};
    style_flat_button(b, look, courier(10, true));
    // A null cmd leaves the button unconnected.
    if (cmd) QObject::connect(b, &QPushButton::clicked, [cmd = std::move(cmd)] { cmd(); });
    return b;
}

QFrame* KalModalBase::_hsep(QWidget* parent_widget, const char* color) {
    QBoxLayout* l = box(parent_widget);
    // The spacing goes into the parent's box before the line, so the gap sits above it.
    l->addSpacing(6);
    auto* line = new QFrame(parent_widget);
    line->setObjectName(QStringLiteral("modal_hsep"));
    line->setFixedHeight(1);
    set_colors(line, color ? color : C.border);
    l->addWidget(line);
    return line;
}

}  // namespace kaldren
