/*
 * Builds and drives a frameless, application-modal progress window that a worker thread reports
 * to. Reports go through ProgressFeed, which records the start time under the shared lock on the
 * first report with a positive total and posts the widget work to the interface thread, tied to
 * the window's alive_ token. On that thread, _do_update asks ProgressTracker for a frame and
 * paints the labels, the Canvas bar and the log. _tick, started by the first report, and _spin,
 * started by the constructor, rearm themselves with single-shot timers until _done is set. close()
 * sets _done, drops the token, hides the window, schedules its deletion and hands focus back.
 */
#include "gui/dialogs/progress_modal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>
#include <QWindow>

#include "core/constants.h"
#include "core/local_time.h"
#include "gui/theme/app_theme.h"
#include "gui/theme/canvas.h"
#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"
#include "gui/theme/placement.h"
#include "gui/theme/style.h"
#include "gui/theme/ui_post.h"

namespace kaldren {

// _spin shows these ten frames in order, wrapping back to the first after the tenth.
const char* const ProgressModal::_SPINNER[10] = {"\u280B", "\u2819", "\u2839", "\u2838", "\u283C",
                                                 "\u2834", "\u2826", "\u2827", "\u2807", "\u280F"};

namespace {

// The top-level window: a frameless dialog window above its parent that
// ignores the window manager's close request (the operation decides when it
// ends).
class ProgressWindow : public QWidget {
  public:
    // Parented to the parent's top-level window, so the dialog stacks above that whole window
    // rather than above one inner widget.
    explicit ProgressWindow(QWidget* parent)
        : QWidget(parent ? parent->window() : nullptr,
                  Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {}

  protected:
    // Ignoring the close request keeps the window up until the code calls close().
    void closeEvent(QCloseEvent* e) override { e->ignore(); }
};

// Every body label shares the C.bg background and gets an object name, so findChild can locate it
// by name.
QLabel* label(QWidget* parent, const char* name, const QString& text, const char* fg,
              const QFont& font) {
    QLabel* l = make_label(parent, text, fg, font, C.bg);
    l->setObjectName(QLatin1String(name));
    return l;
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

void ProgressFeed::operator()(long long done, long long total, const std::string& filename) const {
    // A default-constructed feed has no shared state and drops every report.
    if (!shared_) return;
    detail::ProgressShared& s = *shared_;
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        // Only the first report with total > 0 starts the clock; earlier reports with total 0
        // leave start empty. Taking `first` under the lock means only one report posts the initial
        // tick.
        if (!s.start && total > 0) {
            s.start = s.clock();
            first = true;
        }
    }
    // The raw pointer is only dereferenced inside the posted lambdas, which the guard ties to the
    // window's life.
    ProgressModal* w = s.window;
    // Both run on the interface thread, and only while the window lives.
    if (first) post_to_ui(s.guard, ProgressModal::TICK_MS, [w] { w->_tick(); });
    // done, total and filename are captured by value, because the caller's string may be gone by
    // the time the lambda runs.
    post_to_ui(s.guard, 0, [w, done, total, filename] { w->_do_update(done, total, filename); });
}

ProgressModal::ProgressModal(QWidget* parent_widget, const QString& verb, Clock clock)
    : parent(parent_widget), shared_(std::make_shared<detail::ProgressShared>()) {
    install_theme();
    install_ui_dispatcher();  // reports posted from workers need it
    // An empty clock falls back to wall_clock_now; an injected one is used by both threads.
    shared_->clock = clock ? std::move(clock) : Clock(wall_clock_now);
    // The guard is a weak view of alive_, so resetting alive_ expires the guard for every feed at
    // once.
    shared_->guard = alive_;
    shared_->window = this;

    dlg = new ProgressWindow(parent);
    dlg->setObjectName(QStringLiteral("ProgressModal"));
    dlg->setWindowTitle(QStringLiteral("Operation in Progress"));
    set_colors(dlg, C.border_hi);
    // The window starts fully transparent; _fade_in raises its opacity step by step.
    dlg->setWindowOpacity(0.0);
    dlg->resize(WIDTH, HEIGHT);
    dlg->move(centre_point(settled_screen_area(parent), WIDTH, HEIGHT));
    // Destroyed with its parent (the main window closing): reports stop.
    destroyed_conn_ = QObject::connect(dlg, &QObject::destroyed, [this] {
        _done = true;
        alive_.reset();
    });

    auto* outer = tight_vbox(dlg);
    outer->setContentsMargins(1, 1, 1, 1);
    auto* inner = new QFrame(dlg);
    inner->setObjectName(QStringLiteral("modal_inner"));
    set_colors(inner, C.bg);
    tight_vbox(inner);
    outer->addWidget(inner);

    _build_titlebar();
    _build_body(verb);

    // Focus is remembered for restore_focus: the current focus widget if it lies in the owner
    // window, otherwise the owner's own last focus widget.
    if (parent) {
        QWidget* owner = parent->window();
        QWidget* f = QApplication::focusWidget();
        return_focus_ = f && f->window() == owner ? f : owner->focusWidget();
        return_window_ = owner;
    }
    // Transient for the parent's window and holding the input.
    dlg->setWindowModality(Qt::ApplicationModal);
    dlg->show();
    // The native handle exists only after show(), so the transient parent is set here, and only if
    // none was set already.
    if (parent && dlg->windowHandle() && !dlg->windowHandle()->transientParent())
        dlg->windowHandle()->setTransientParent(parent->window()->windowHandle());
    dlg->raise();
    dlg->activateWindow();
    dlg->setFocus(Qt::ActiveWindowFocusReason);

    // With the default 8 steps, opacity goes 1/8, 2/8 and so on every 10 ms, reaching 1.0 after
    // about 70 ms.
    _fade_in(1);
    QTimer::singleShot(SPIN_MS, dlg, [this] { _spin(); });
}

// Disconnecting first keeps the destroyed lambda from running during the delete below. close()
// does nothing if the window was already closed. The QPointer is null if the window is gone,
// otherwise it deletes the window immediately rather than waiting for deleteLater.
ProgressModal::~ProgressModal() {
    QObject::disconnect(destroyed_conn_);
    close();
    delete dlg.data();
}

void ProgressModal::_build_titlebar() {
    // Relies on the constructor having created modal_inner before this is called, and the same
    // holds for _build_body.
    QWidget* inner = dlg->findChild<QFrame*>(QStringLiteral("modal_inner"));
    auto* bar = new QFrame(inner);
    bar->setObjectName(QStringLiteral("progress_titlebar"));
    bar->setFixedHeight(32);
    set_colors(bar, C.surface2);
    auto* row = tight_hbox(bar);

    auto* stripe = new QFrame(bar);
    stripe->setFixedWidth(3);
    set_colors(stripe, C.accent);
    row->addWidget(stripe);

    // APP_NAME is read by data and size, so it needs no terminating null.
    QLabel* name = make_label(bar, QString::fromLatin1(APP_NAME.data(), APP_NAME.size()), C.accent,
                              courier(9, true), C.surface2);
    name->setObjectName(QStringLiteral("modal_name"));
    name->setContentsMargins(10, 0, 10, 0);
    row->addWidget(name);

    QLabel* caption = make_label(bar, QStringLiteral("\u2014 Operation in Progress"), C.text_mid,
                                 FONT_SMALL, C.surface2);
    caption->setObjectName(QStringLiteral("modal_caption"));
    row->addWidget(caption);
    row->addStretch(1);
    box(inner)->addWidget(bar);
}

void ProgressModal::_build_body(const QString& verb) {
    QWidget* inner = dlg->findChild<QFrame*>(QStringLiteral("modal_inner"));
    auto* body = new QWidget(inner);
    set_colors(body, C.bg);
    auto* col = tight_vbox(body);
    col->setContentsMargins(20, 14, 20, 14);
    box(inner)->addWidget(body, 1);

    // 1. Spinner beside the verb over the stage.
    auto* head = new QWidget(body);
    auto* hrow = tight_hbox(head);
    spinner_ = label(head, "progress_spinner", QString::fromUtf8(_SPINNER[0]), C.accent,
                     courier(18, true));
    set_accessible(spinner_, QStringLiteral("Working"));
    hrow->addWidget(spinner_, 0, Qt::AlignVCenter);
    hrow->addSpacing(12);
    auto* words = new QWidget(head);
    auto* wcol = tight_vbox(words);
    wcol->addWidget(label(words, "progress_verb", verb, C.text_bright, courier(11, true)));
    stage_ = label(words, "progress_stage", QStringLiteral("Initializing\u2026"), C.text_mid,
                   courier(8));
    wcol->addWidget(stage_);
    hrow->addWidget(words, 1, Qt::AlignVCenter);
    col->addWidget(head);
    col->addSpacing(10);

    // 2. The current file.
    file_ = label(body, "progress_file", QString(), C.accent, courier(8));
    file_->setMinimumWidth(1);  // a long name is cut off, the window keeps its size
    col->addWidget(file_);
    col->addSpacing(8);

    // 3. The bar: a fill from the left edge and the percentage text.
    bar_ = new Canvas(body, C.surface3);
    bar_->setObjectName(QStringLiteral("progress_bar"));
    bar_->setFixedHeight(BAR_HEIGHT);
    set_accessible(bar_, QStringLiteral("Progress"), QStringLiteral("0%"));
    fill_id_ = bar_->create_rectangle(QRectF(0, 0, 0, BAR_HEIGHT), qcolor(C.accent));
    pct_id_ = bar_->create_text(QPointF(0, BAR_HEIGHT / 2), QStringLiteral("0%"), qcolor(C.bg),
                                courier(9, true));
    col->addWidget(bar_);
    col->addSpacing(8);

    // 4. Count at the left, time at the right.
    auto* stats = new QWidget(body);
    auto* srow = tight_hbox(stats);
    count_ = label(stats, "progress_count", QString(), C.accent, courier(9, true));
    time_ = label(stats, "progress_time", QString(), C.text_dim, courier(8));
    time_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    srow->addWidget(count_);
    srow->addStretch(1);
    srow->addWidget(time_);
    col->addWidget(stats);
    col->addSpacing(4);

    // 5. Throughput.
    speed_ = label(body, "progress_speed", QString(), C.text_dim, courier(8));
    col->addWidget(speed_);
    col->addSpacing(8);

    // 6. The log of names handed over.
    log_ = new QPlainTextEdit(body);
    log_->setObjectName(QStringLiteral("progress_log"));
    log_->setReadOnly(true);
    log_->setFrameShape(QFrame::NoFrame);
    log_->setFont(courier(8));
    log_->setLineWrapMode(QPlainTextEdit::NoWrap);
    log_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log_->viewport()->setCursor(Qt::ArrowCursor);
    log_->document()->setDocumentMargin(6);
    set_accessible(log_, QStringLiteral("Progress log"));
    {
        QPalette pal = log_->palette();
        pal.setColor(QPalette::Base, qcolor(C.surface));
        pal.setColor(QPalette::Text, qcolor(C.text_dim));
        pal.setColor(QPalette::Highlight, qcolor(C.surface3));
        log_->setPalette(pal);
    }
    // Only the vertical bar is styled, because the horizontal one is always off and lines do not
    // wrap.
    log_->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical{background:%1;width:8px;margin:0;border:none;}"
                       "QScrollBar::handle:vertical{background:%2;min-height:16px;}"
                       "QScrollBar::handle:vertical:hover,QScrollBar::handle:vertical:pressed"
                       "{background:%3;}"
                       "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical"
                       "{height:0;border:none;}"
                       "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical"
                       "{background:none;}")
            .arg(QLatin1String(C.surface), QLatin1String(C.surface3), QLatin1String(C.accent)));
    col->addWidget(log_, 1);
}

std::optional<double> ProgressModal::start_time() const {
    // The lock is needed because the reporting thread writes start while the interface thread
    // reads it.
    std::lock_guard<std::mutex> lock(shared_->lock);
    return shared_->start;
}

void ProgressModal::update(long long done, long long total, const std::string& filename) {
    // The window's own update takes exactly the same path a worker's feed does.
    feed()(done, total, filename);
}

void ProgressModal::_do_update(long long done, long long total, const std::string& filename) {
    // Once closed or destroyed, late reports that still reach here change nothing.
    if (_done || !dlg) return;
    const double now = shared_->clock();
    // The bar's width once pending layout has settled.
    QCoreApplication::sendPostedEvents(dlg, QEvent::LayoutRequest);
    if (QLayout* l = dlg->layout()) l->activate();
    const ProgressFrame f =
        tracker_.update(done, total, filename, bar_->width(), now, start_time());

    file_->setText(qs(f.file_line));
    // Frames that are not counted update only the file line and the log. When the frame has no
    // time text, the time label keeps its previous text.
    if (f.counted) {
        bar_->set_points(fill_id_, {QPointF(0, 0), QPointF(f.fill, BAR_HEIGHT)});
        // The fill turns C.success once the frame reports completion.
        bar_->set_fill(fill_id_, qcolor(f.complete ? C.success : C.accent));
        bar_->set_text(pct_id_, qs(f.percent_text));
        bar_->move_text(pct_id_, QPointF(f.text_x, BAR_HEIGHT / 2), Qt::AlignCenter);
        // The percentage is drawn in the background colour while it lies over the fill, and in
        // text_mid once it lies past the fill's end.
        bar_->set_fill(pct_id_, qcolor(f.text_inside ? C.bg : C.text_mid));
        bar_->setAccessibleDescription(qs(f.percent_text));
        stage_->setText(qs(f.stage));
        count_->setText(qs(f.count));
        speed_->setText(qs(f.speed));
        if (f.time) time_->setText(qs(*f.time));
    }
    if (!f.log_line.empty()) append_log(qs(f.log_line), f.log_summary);
}

void ProgressModal::append_log(const QString& line, bool summary) {
    // Summary lines are bold in the accent colour; every other line uses the success colour.
    QTextCharFormat format;
    if (summary) {
        format.setForeground(qcolor(C.accent));
        format.setFontWeight(QFont::Bold);
    } else {
        format.setForeground(qcolor(C.success));
    }
    QTextCursor end(log_->document());
    end.movePosition(QTextCursor::End);
    // The document starts with one empty block; the first line goes into it.
    if (!log_->document()->isEmpty()) end.insertBlock(QTextBlockFormat(), QTextCharFormat());
    end.insertText(line, format);
    // Scrolls to the end after each line, so the newest entry stays in view.
    log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
}

void ProgressModal::_tick() {
    if (_done || !dlg) return;
    // Before a start time is recorded, the time label is left alone, but the tick still rearms
    // itself every TICK_MS until _done is set.
    if (const std::optional<double> start = start_time()) {
        time_->setText(qs(tracker_.tick(shared_->clock(), *start)));
    }
    QTimer::singleShot(TICK_MS, dlg, [this] { _tick(); });
}

void ProgressModal::_spin() {
    if (_done || !dlg) return;
    // The index wraps modulo 10, so after frame 9 comes frame 0.
    _spin_i = (_spin_i + 1) % 10;
    spinner_->setText(QString::fromUtf8(_SPINNER[_spin_i]));
    QTimer::singleShot(SPIN_MS, dlg, [this] { _spin(); });
}

void ProgressModal::_fade_in(int step, int steps) {
    // A steps value of 0 or less returns here, which avoids a division by zero below.
    if (_done || !dlg || steps <= 0) return;
    dlg->setWindowOpacity(static_cast<double>(step) / steps);
    if (step < steps) {
        // The timer is bound to dlg, so pending fade steps are dropped if the window is deleted.
        QTimer::singleShot(10, Qt::PreciseTimer, dlg,
                           [this, step, steps] { _fade_in(step + 1, steps); });
    }
}

void ProgressModal::close() {
    // This also covers the case where the destroyed lambda has already set _done.
    if (_done) return;  // closed before, or destroyed with its parent
    _done = true;
    alive_.reset();  // reports still on their way are dropped
    if (dlg) {
        dlg->hide();  // gives the input back at once
        dlg->deleteLater();
    }
    // Focus is restored after the hide, because the hide is what releases the application
    // modality.
    restore_focus();
}

void ProgressModal::restore_focus() {
    // The QPointer is null if the owner window is gone, and a hidden owner is left alone.
    if (!return_window_ || !return_window_->isVisible()) return;
    return_window_->activateWindow();
    // The saved widget is refocused only if it still belongs to that window; otherwise, activating
    // the window is all that happens.
    if (return_focus_ && return_focus_->window() == return_window_)
        return_focus_->setFocus(Qt::ActiveWindowFocusReason);
}

}  // namespace kaldren
