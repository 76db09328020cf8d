/*
 * Installs the application's look: a proxy over the Fusion style plus a palette built from the
 * colour keys. The proxy paints non-editable drop-down lists and all scroll bars itself and leaves
 * every other control to Fusion. Its painting, layout and hit-testing overrides share one
 * geometry: COMBO_ARROW_BOX and COMBO_PADDING for drop-downs, and scroll_bar_rect for scroll bars.
 * Because they share it, what is drawn, what is sized and what takes clicks agree. install_theme
 * applies style, palette and drop-down font once.
 */
#include "gui/theme/app_theme.h"

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"

namespace kaldren {

namespace {

// The plain theme, with drop-down lists drawn flat in the palette's colours.
class KalStyle : public QProxyStyle {
  public:
    // The proxy takes ownership of the Fusion style it wraps; every call not overridden here goes
    // to it.
    KalStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* w) const override {
        if (cc == CC_ScrollBar) {
            draw_scroll_bar(opt, p, w);
            return;
        }
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(opt);
        // Editable drop-downs and all other controls keep Fusion's drawing; only the non-editable
        // drop-down is painted here.
        if (cc != CC_ComboBox || !combo || combo->editable) {
            QProxyStyle::drawComplexControl(cc, opt, p, w);
            return;
        }
        // save/restore keeps the pen and the antialiasing hint set below from leaking into the
        // caller's painter.
        p->save();
        const QRect r = opt->rect;
        p->fillRect(r, QColor(C.surface2));
        // The edge turns `accent_dim` while the list has the keyboard focus,
        // so a keyboard user sees where the focus is.
        const bool focused = opt->state & State_HasFocus;
        p->setPen(QColor(focused ? C.accent_dim : C.border));
        // A 1-px pen on the full rect would reach one pixel past its right and bottom edges;
        // shrinking by one keeps the edge inside.
        p->drawRect(r.adjusted(0, 0, -1, -1));
        const QRect arrow = subControlRect(CC_ComboBox, opt, SC_ComboBoxArrow, w);
        const QPointF c = QRectF(arrow).center();
        // A downward triangle 9 px wide and 5 px tall, centred in the arrow box that
        // subControlRect gives, so it sits where clicks land.
        const qreal half = 4.5, h = 5;
        QPainterPath tri;
        tri.moveTo(c.x() - half, c.y() - h / 2);
        tri.lineTo(c.x() + half, c.y() - h / 2);
        tri.lineTo(c.x(), c.y() + h / 2);
        tri.closeSubpath();
        p->setRenderHint(QPainter::Antialiasing);
        p->fillPath(tri, QColor((opt->state & State_Enabled) ? C.accent : C.text_dim));
        p->restore();
    }

    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                         const QWidget* w) const override {
        if (cc == CC_ScrollBar) return scroll_bar_rect(opt, sc);
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(opt);
        if (cc == CC_ComboBox && combo && !combo->editable) {
            const QRect r = opt->rect;
            // Example: a 200 × 30 field at x 0 has right() 199, so the arrow box spans x 179 to
            // 198 and y 1 to 28, leaving the 1-px border free.
            const QRect arrow(r.right() - COMBO_ARROW_BOX, r.top() + 1, COMBO_ARROW_BOX,
                              r.height() - 2);
            switch (sc) {
                case SC_ComboBoxArrow:
                    return arrow;
                case SC_ComboBoxEditField:
                    // For the same 200 × 30 field: x 7, y 7, width 179 − 0 − 1 − 6 = 172, height
                    // 30 − 2 − 12 = 16.
                    return QRect(r.left() + 1 + COMBO_PADDING, r.top() + 1 + COMBO_PADDING,
                                 arrow.left() - r.left() - 1 - COMBO_PADDING,
                                 r.height() - 2 - 2 * COMBO_PADDING);
                case SC_ComboBoxFrame:
                    return r;
                default:
                    break;
            }
        }
        return QProxyStyle::subControlRect(cc, opt, sc, w);
    }

    QSize sizeFromContents(ContentsType ct, const QStyleOption* opt, const QSize& contents,
                           const QWidget* w) const override {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(opt);
        // Inverse of subControlRect: contents 172 × 16 give 172 + 2 + 12 + 20 = 206 by 16 + 2 + 12
        // = 30.
        if (ct == CT_ComboBox && combo && !combo->editable)
            return {contents.width() + 2 + 2 * COMBO_PADDING + COMBO_ARROW_BOX,
                    contents.height() + 2 + 2 * COMBO_PADDING};
        return QProxyStyle::sizeFromContents(ct, opt, contents, w);
    }

    int pixelMetric(PixelMetric m, const QStyleOption* opt, const QWidget* w) const override {
        if (m == PM_ScrollBarExtent) return SCROLL_BAR_WIDTH;
        // Same 24-px floor as scroll_bar_rect uses, so Qt's own slider logic and this geometry
        // agree.
        if (m == PM_ScrollBarSliderMin) return 24;
        return QProxyStyle::pixelMetric(m, opt, w);
    }

    SubControl hitTestComplexControl(ComplexControl cc, const QStyleOptionComplex* opt,
                                     const QPoint& pt, const QWidget* w) const override {
        if (cc == CC_ScrollBar) {
            // Only the slider and the two page areas can be hit; there are no arrow buttons, so
            // any other point gives SC_None.
            for (SubControl sc : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage})
                if (scroll_bar_rect(opt, sc).contains(pt)) return sc;
            return SC_None;
        }
        return QProxyStyle::hitTestComplexControl(cc, opt, pt, w);
    }

    int styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* w,
                  QStyleHintReturn* ret) const override {
        // The list drops below the field, as a plain list without the
        // scroll arrows of a menu-style pop-up.
        if (hint == SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, opt, w, ret);
    }

  private:
    // Scroll bars: a `surface` trough with a flat `surface3` slider that
    // turns `accent` while it is dragged; no arrow buttons.
    static QRect scroll_bar_rect(const QStyleOptionComplex* opt, SubControl sc) {
        const auto* sb = qstyleoption_cast<const QStyleOptionSlider*>(opt);
        // Without slider data every part is an empty rect, so nothing is drawn or hit.
        if (!sb) return {};
        const QRect r = sb->rect;
        const bool horizontal = sb->orientation == Qt::Horizontal;
        const int length = horizontal ? r.width() : r.height();
        const int range = sb->maximum - sb->minimum;
        // With nothing to scroll (range 0) the slider fills the whole length.
        int slider = length;
        if (range > 0)
            slider = std::max(24, static_cast<int>(static_cast<long long>(length) * sb->pageStep /
                                                   (range + sb->pageStep)));
        // On a bar shorter than 24 px, the floor above would exceed the bar, so the slider is cut
        // back to the bar's length.
        slider = std::min(slider, length);
        // Maps the position into 0 … length − slider; with minimum 0, maximum 300, position 150
        // and a 150-px span it lands at 75. upsideDown reverses the direction.
        const int pos = QStyle::sliderPositionFromValue(
            sb->minimum, sb->maximum, sb->sliderPosition, length - slider, sb->upsideDown);
        auto along = [&](int from, int len) {
            return horizontal ? QRect(r.x() + from, r.y(), len, r.height())
                              : QRect(r.x(), r.y() + from, r.width(), len);
        };
        switch (sc) {
            case SC_ScrollBarSlider:
                return along(pos, slider);
            case SC_ScrollBarSubPage:
                return along(0, pos);
            case SC_ScrollBarAddPage:
                return along(pos + slider, length - pos - slider);
            case SC_ScrollBarGroove:
                return r;
            default:
                return {};  // no arrow buttons
        }
    }

    void draw_scroll_bar(const QStyleOptionComplex* opt, QPainter* p, const QWidget*) const {
        const auto* sb = qstyleoption_cast<const QStyleOptionSlider*>(opt);
        if (!sb) return;
        p->fillRect(sb->rect, QColor(C.surface));
        // A bar with nothing to scroll shows only its trough.
        if (sb->maximum <= sb->minimum) return;
        // The slider counts as dragged only while it is the active part and pressed.
        const bool active =
            (sb->activeSubControls & SC_ScrollBarSlider) && (sb->state & State_Sunken);
        p->fillRect(scroll_bar_rect(opt, SC_ScrollBarSlider),
                    QColor(active ? C.accent : C.surface3));
    }
};

}  // namespace

QPalette dark_palette() {
    QPalette pal;
    const struct {
        QPalette::ColorRole role;
        const char* colour;
    } roles[] = {
        {QPalette::Window, C.bg},
        {QPalette::WindowText, C.text},
        {QPalette::Base, C.surface2},
        {QPalette::AlternateBase, C.surface3},
        {QPalette::ToolTipBase, C.surface2},
        {QPalette::ToolTipText, C.text},
        {QPalette::PlaceholderText, C.text_mid},
        {QPalette::Text, C.text},
        {QPalette::Button, C.surface2},
        {QPalette::ButtonText, C.text},
        {QPalette::BrightText, C.text_bright},
        {QPalette::Light, C.border_hi},
        {QPalette::Midlight, C.border_hi},
        {QPalette::Mid, C.border},
        {QPalette::Dark, C.border},
        {QPalette::Shadow, C.bg},
        {QPalette::Highlight, C.surface3},
        {QPalette::HighlightedText, C.accent},
        {QPalette::Link, C.accent},
        {QPalette::LinkVisited, C.accent_dim},
    };
    // Setting a role without a group sets every colour group, so the disabled overrides must
    // follow this loop or they would be overwritten.
    for (const auto& r : roles) pal.setColor(r.role, qcolor(r.colour));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, qcolor(C.text_dim));
    return pal;
}

void install_theme() {
    static bool done = false;
    // The flag is set only once an application exists, so a call made too early does nothing and a
    // later call still installs the theme.
    if (done || !qApp) return;
    done = true;
    // The application takes ownership of the style object.
    QApplication::setStyle(new KalStyle);
    QApplication::setPalette(dark_palette());
    // The monospace font applies only to widgets of class QComboBox, not to the whole application.
    QApplication::setFont(FONT_MONO, "QComboBox");
}

}  // namespace kaldren
