/*
 * Implements the drop target for the backup item list. A drag carrying URLs is accepted and
 * switches on the hover look; leaving or dropping switches it off again. set_drag_look restyles
 * only when the state actually changes.
 */
#include "gui/manage/drop_list_label.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "gui/theme/palette.h"

namespace kaldren {

DropListLabel::DropListLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    set_drag_look(false);
}

void DropListLabel::set_drag_look(bool hovered) {
    // Because hovered_ starts true, the constructor's set_drag_look(false) passes this test and
    // applies the first style.
    if (hovered == hovered_) return;
    hovered_ = hovered;
    setStyleSheet(QStringLiteral("QLabel{background:%1;color:%2;border:1px solid %3;padding:6px;}")
                      .arg(QLatin1String(hovered ? C.surface2 : C.surface3), QLatin1String(C.text),
                           QLatin1String(hovered ? C.warning : C.border_hi)));
}

void DropListLabel::dragEnterEvent(QDragEnterEvent* e) {
    // A drag without URLs is not accepted, so no drop follows and the look stays unchanged.
    if (!e->mimeData()->hasUrls()) return;
    e->acceptProposedAction();
    set_drag_look(true);
}

void DropListLabel::dragLeaveEvent(QDragLeaveEvent* e) {
    QLabel::dragLeaveEvent(e);
    set_drag_look(false);
}

void DropListLabel::dropEvent(QDropEvent* e) {
    set_drag_look(false);
    QStringList paths;
    for (const QUrl& u : e->mimeData()->urls())
        if (u.isLocalFile() && QFileInfo::exists(u.toLocalFile())) paths << u.toLocalFile();
    e->acceptProposedAction();
    emit dropped(paths);
}

}  // namespace kaldren
