#include "gui/theme/app_theme.h"

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include "gui/theme/fonts.h"
#include "gui/theme/palette.h"

namespace kaldren {

namespace {

// The plain theme, with drop-down lists drawn flat in the palette's colours.
class KalStyle : public QProxyStyle {
  public:
    KalStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* w) const override {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(opt);
        if (cc != CC_ComboBox || !combo || combo->editable) {
            QProxyStyle::drawComplexControl(cc, opt, p, w);
            return;
        }
        p->save();
        const QRect r = opt->rect;
        p->fillRect(r, QColor(C.surface2));
        // The edge turns `accent_dim` while the list has the keyboard focus,
        // so a keyboard user sees where the focus is.
        const bool focused = opt->state & State_HasFocus;
        p->setPen(QColor(focused ? C.accent_dim : C.border));
        p->drawRect(r.adjusted(0, 0, -1, -1));
        const QRect arrow = subControlRect(CC_ComboBox, opt, SC_ComboBoxArrow, w);
        const QPointF c = QRectF(arrow).center();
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
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(opt);
        if (cc == CC_ComboBox && combo && !combo->editable) {
            const QRect r = opt->rect;
            const QRect arrow(r.right() - COMBO_ARROW_BOX, r.top() + 1, COMBO_ARROW_BOX,
                              r.height() - 2);
            switch (sc) {
                case SC_ComboBoxArrow:
                    return arrow;
                case SC_ComboBoxEditField:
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
        if (ct == CT_ComboBox && combo && !combo->editable)
            return {contents.width() + 2 + 2 * COMBO_PADDING + COMBO_ARROW_BOX,
                    contents.height() + 2 + 2 * COMBO_PADDING};
        return QProxyStyle::sizeFromContents(ct, opt, contents, w);
    }

    int styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* w,
                  QStyleHintReturn* ret) const override {
        // The list drops below the field, as a plain list without the
        // scroll arrows of a menu-style pop-up.
        if (hint == SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, opt, w, ret);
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
    for (const auto& r : roles) pal.setColor(r.role, qcolor(r.colour));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, qcolor(C.text_dim));
    return pal;
}

void install_theme() {
    static bool done = false;
    if (done || !qApp) return;
    done = true;
    QApplication::setStyle(new KalStyle);
    QApplication::setPalette(dark_palette());
    QApplication::setFont(FONT_MONO, "QComboBox");
}

}  // namespace kaldren
