#pragma once
// The base of every pop-up window: a frameless, always-on-top dialog window
// centred on its parent and transient for the parent's window, holding the
// application's input (application-modal), with its own title bar (drag to
// move, ✕ to close with no value), a 1-pixel frame, a short fade-in, and a
// result handed back by show().
//
// Focus: a widget that _build() focuses (an entry) keeps the focus when the
// window opens; otherwise the window itself takes it. Tab walks through ✕
// and the body's controls; Space presses a focused button. When the window
// closes, the focus goes back to the widget of the parent's window that had
// it before.
//
// Construction happens in two phases so that a subclass can store its own
// settings before its body is built: the constructor creates the empty,
// centred window; open() (called by show(), or earlier by a caller that wants
// to inspect the built window) builds the title bar and the body through the
// virtual _build_titlebar and _build, raises the window and starts the fade-in.
// Usage is always one step:  AlertModal a(parent, "error", "Title", "Text");
//                            std::optional<bool> r = a.show();
#include <QColor>
#include <QFont>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "gui/theme/ui_script.h"

class QEventLoop;
class QLabel;
class QMouseEvent;
class QPushButton;

namespace kaldren {

class KalModalBase {
  public:
    virtual ~KalModalBase();
    KalModalBase(const KalModalBase&) = delete;
    KalModalBase& operator=(const KalModalBase&) = delete;

    // Builds title bar and body, takes the input, raises the window and
    // starts the fade-in. Runs once; later calls do nothing.
    void open();
    // The top-level window; null once it has been destroyed.
    QWidget* window() const { return dlg; }
    bool is_closed() const { return closed_; }
    const QString& title() const { return title_; }
    const char* color() const { return _color; }
    // Closes the window with no value (what the title bar's ✕ does).
    void close_without_value() { _close_empty(); }
    // Expires when the window closes. Take it on the interface thread and
    // give it to workers, whose posted work (post_to_ui with a guard) is then
    // dropped once the window is gone.
    std::weak_ptr<void> ui_guard() const { return alive_; }
    // The innermost modal window that is open, or null.
    static KalModalBase* active();
    // What the test record says about this window; alerts add kind and message.
    virtual ui_script::ModalSeen describe() const;

    // One step of the opacity ramp: opacity step/steps, next step 10 ms later.
    virtual void _fade_in(int step, int steps = 8);
    // Title-bar drag: pointer offset at the press, then follow the pointer.
    virtual void _drag_start(QMouseEvent* event);
    virtual void _drag_move(QMouseEvent* event);

    // A frame in the body (background `bg`) filling the remaining space with
    // the given outer margins. Its vertical box packs children at the top
    // unless one of them expands vertically.
    QFrame* _section(int padx = 24, int pady = 16);
    // A new, unplaced label: background `bg`, colour `text` unless given,
    // FONT_SMALL unless given, aligned by a Tk-style anchor ("w", "e", "n",
    // "s", "nw", "ne", "sw", "se", "center"); wrap > 0 wraps at that width.
    QLabel* _lbl(QWidget* parent, const QString& text, const char* color = nullptr,
                 const std::optional<QFont>& font = std::nullopt, const QString& anchor = "w",
                 int wrap = 0);
    // A new, unplaced flat button in the given colour (else the modal's):
    // primary = colour background with `bg` text, secondary = `surface2`
    // background with colour text; both invert to primary while hovered or
    // pressed. Its object name comes from button_object_name(text).
    QPushButton* _btn(QWidget* parent, const QString& text, std::function<void()> cmd,
                      const char* color = nullptr, bool secondary = false);
    // Appends 6 px of space and a 1-px line (`border` unless given) across
    // the parent's box; returns the line.
    QFrame* _hsep(QWidget* parent, const char* color = nullptr);

  protected:
    KalModalBase(QWidget* parent, const QString& title = {}, const char* color = nullptr,
                 int width = 460, int height = 260);

    // Builds the title bar; subclasses may replace it (e.g. a bar without ✕).
    virtual void _build_titlebar(const QString& title);
    // Fills the body; the base adds nothing.
    virtual void _build() {}
    // The title bar's ✕: _close with no value.
    virtual void _close_empty() = 0;
    // A close request from the window manager; the base treats it like ✕.
    virtual void _on_close_request() { _close_empty(); }

    // The pieces of the standard title bar: the 36-px `surface2` bar with the
    // colour stripe, the product name and "— {title}"; with `closable` also
    // the ✕ button and the drag handling. Returns the bar, already placed.
    QFrame* make_titlebar(const QString& title, bool closable);
    // Releases the input, hides and destroys the window, ends show()'s wait,
    // and hands the focus back to the parent's window.
    void _close_window();
    // Waits (processing events) until the window is closed.
    void wait_until_closed();

    QWidget* parent;
    const char* _color;
    int _drag_ox = 0;
    int _drag_oy = 0;
    QPointer<QWidget> dlg;
    QFrame* _inner = nullptr;

  private:
    void restore_focus();

    QString title_;
    bool opened_ = false;
    bool closed_ = false;
    bool system_move_ = false;  // the platform is moving the window for the drag
    QPointer<QWidget> return_window_;
    QPointer<QWidget> return_focus_;
    QEventLoop* loop_ = nullptr;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    QMetaObject::Connection destroyed_conn_;
};

// The modal base with its result type. show() returns the value given to
// _close, or no value when closed with ✕ (or by the window manager).
template <class R>
class KalModal : public KalModalBase {
  public:
    using Result = R;
    std::optional<R> result;

    std::optional<R> show() {
        open();
        wait_until_closed();
        return result;
    }
    // Stores the value and destroys the window; after the window is gone it
    // only overwrites the result.
    void _close(std::optional<R> value = std::nullopt) {
        result = std::move(value);
        _close_window();
    }

  protected:
    using KalModalBase::KalModalBase;
    void _close_empty() override { _close(); }
};

}  // namespace kaldren
