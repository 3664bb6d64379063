/*
 * Draws the toolbar's arrows, reload sign and house with QPainter at run time, so no image file is
 * needed. ToolbarPictures asks Picture for each kind twice, in colour and then greyed, and the
 * place in the returned vector is all that tells the pictures apart.
 */
#include "shell/window/Pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace korvane {

namespace {

// Picture `kind` (0 back, 1 forward, 2 reload, 3 home), in colour or greyed.
QIcon Picture(int kind, bool grey) {
    QPixmap pm(16, 16);
    // A new pixmap holds undefined pixels until it is filled.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ink = grey ? QColor(0xA0, 0xA0, 0xA0) : (kind == 2 ? QColor(0x1E, 0x8C, 0x3A) : QColor(0x1F, 0x5F, 0xBF));
    p.setPen(QPen(ink.darker(130), 1));
    p.setBrush(ink);
    QPainterPath path;
    switch (kind) {
        case 0:  // back
            path.moveTo(2, 8); path.lineTo(8, 2); path.lineTo(8, 5); path.lineTo(14, 5);
            path.lineTo(14, 11); path.lineTo(8, 11); path.lineTo(8, 14); path.closeSubpath();
            break;
        case 1:  // forward
            path.moveTo(14, 8); path.lineTo(8, 2); path.lineTo(8, 5); path.lineTo(2, 5);
            path.lineTo(2, 11); path.lineTo(8, 11); path.lineTo(8, 14); path.closeSubpath();
            break;
        case 2: {  // reload
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(ink, 2));
            // QPainter counts angles in sixteenths of a degree, anticlockwise from three o'clock:
            // the arc runs from 60 to 340 degrees, and the arrowhead sits at its 60 degree end.
            p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 280 * 16);
            p.setPen(QPen(ink.darker(130), 1));
            p.setBrush(ink);
            path.moveTo(9, 1); path.lineTo(14, 4); path.lineTo(9, 7); path.closeSubpath();
            break;
        }
        default:  // home
            path.moveTo(8, 1); path.lineTo(15, 8); path.lineTo(13, 8); path.lineTo(13, 15);
            path.lineTo(9.5, 15); path.lineTo(9.5, 10); path.lineTo(6.5, 10); path.lineTo(6.5, 15);
            path.lineTo(3, 15); path.lineTo(3, 8); path.lineTo(1, 8); path.closeSubpath();
            break;
    }
    p.drawPath(path);
    return QIcon(pm);
}

}  // namespace

std::vector<QIcon> ToolbarPictures() {
    std::vector<QIcon> images;
    // Kind k lands at 2k in colour and 2k + 1 greyed, so reload is at 4 and 5.
    for (int kind = 0; kind < 4; ++kind) {
        images.push_back(Picture(kind, false));
        images.push_back(Picture(kind, true));
    }
    return images;
}

}  // namespace korvane
