/*
 * Gives drop-down lists their look by pairing a proxy of the Fusion style, which paints the arrow
 * box itself, with a sheet appended to the application's sheet. The sheet's 20 px drop-down width
 * matches the painted box.
 */
#include "gui/main/combo_style.h"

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

// The plain theme, except for the arrow box of drop-down lists.
class KalStyle : public QProxyStyle {
  public:
    KalStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    // With the style sheet in place, the sheet draws the field and asks the
    // plain theme only for the arrow; the arrow box is painted here with it.
    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p,
                       const QWidget* w) const override {
        if (pe == PE_IndicatorArrowDown && qobject_cast<const QComboBox*>(w)) {
            p->save();
            // The box sits at the right edge, inside the 1 px border. In a 200 x 30 list it spans
            // x 179 to 199 and y 1 to 29, centred at (189, 15).
            const QRect box(w->width() - 1 - ARROW_BOX, 1, ARROW_BOX, w->height() - 2);
            p->fillRect(box, QColor(C.surface2));
            const QPointF c = QRectF(box).center();
            // Draws a 9 x 5 px downward triangle; from that centre its corners are (184.5, 12.5),
            // (193.5, 12.5) and (189, 17.5).
            const qreal half = 4.5, h = 5;
            QPainterPath tri;
            tri.moveTo(c.x() - half, c.y() - h / 2);
            tri.lineTo(c.x() + half, c.y() - h / 2);
            tri.lineTo(c.x(), c.y() + h / 2);
            tri.closeSubpath();
            p->setRenderHint(QPainter::Antialiasing);
            p->fillPath(tri, QColor(C.accent));
            p->restore();
            return;
        }
        QProxyStyle::drawPrimitive(pe, opt, p, w);
    }
    static constexpr int ARROW_BOX = 20;
};

}  // namespace

void install_combo_style() {
    static bool done = false;
    if (done || !qApp) return;
    done = true;
    QApplication::setStyle(new KalStyle);
    // Each chained arg fills the lowest open markers: the four strings take %1 to %4, the size
    // takes %5, and the last pair takes %6 and %7.
    const QString sheet =
        QStringLiteral(
            "QComboBox{background-color:%1;color:%2;border:1px solid %3;padding:6px;"
            "font-family:\"%4\";font-size:%5pt;}"
            "QComboBox::drop-down{width:20px;}"
            "QComboBox QAbstractItemView{background-color:%1;color:%2;border:1px solid %3;"
            "selection-background-color:%6;selection-color:%7;outline:none;}")
            .arg(QLatin1String(C.surface2), QLatin1String(C.text), QLatin1String(C.border),
                 QLatin1String(FONT_FAMILY))
            .arg(FONT_MONO.size)
            .arg(QLatin1String(C.surface3), QLatin1String(C.accent));
    // Appending keeps any rules already in the application's sheet.
    qApp->setStyleSheet(qApp->styleSheet() + sheet);
}

}  // namespace kaldren
