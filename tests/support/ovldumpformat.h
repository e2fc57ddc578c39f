/*
 * Walks the window's page scenes in index order and builds a header line for each, followed by a
 * line for each ShapeBaseItem on it, so that two documents can be compared as text. An item's line
 * grows through a series of casts, so an item that matches several classes gathers the parts of
 * each. The window is only read, and the caller gets plain strings back.
 */
#pragma once
// Every page's items of a main window printed canonically, one line each in
// z order: kind, id, group, colour, text, picture, and the geometry last
// ("@x,y,w,h", whole pixels) so that a comparison can allow one pixel.
#include "items/selectiongroup.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "scene/pagescene.h"
#include "shell/vellumo.h"

#include <QCryptographicHash>
#include <QGraphicsPixmapItem>
#include <QImage>
#include <QStringList>

#include <algorithm>

inline QStringList ovlDump(Vellumo &w)
{
    QStringList lines;
    for (int p = 0; p < w.getPageScenes().size(); ++p) {
        QList<QGraphicsItem *> items = w.getPageScenes().at(p)->items(Qt::AscendingOrder);
        // The sort is stable, so items that compare equal keep the scene's own stacking order and
        // the output does not vary between runs.
        std::stable_sort(items.begin(), items.end(), PageScene::zValueLessThan);
        PageScene *page = w.getPageScenes().at(p);
        QString pageLine = QStringLiteral("page %1").arg(p + 1);
        // The background part appears only where one is set, so a page without background and grid
        // gives just "page 1".
        if (page->hasBackgroundColor())
            pageLine += page->m_solidBackground
                ? QStringLiteral(" solid %1").arg(page->m_solidColor.name(QColor::HexArgb))
                : QStringLiteral(" gradient %1 %2")
                      .arg(page->m_gradientTopColor.name(QColor::HexArgb),
                           page->m_gradientBottomColor.name(QColor::HexArgb));
        if (page->m_hasGrid)
            pageLine += QStringLiteral(" grid %1").arg(page->m_GridLinesStyle);
        lines << pageLine;
        for (QGraphicsItem *item : items) {
            auto *base = dynamic_cast<ShapeBaseItem *>(item);
            // Items outside the ShapeBaseItem family, such as a picture held inside a shape, leave
            // no line of their own.
            if (!base)
                continue;
            // The type is printed relative to UserType: an item of type UserType + 3 shows "type
            // 3".
            QString line = QStringLiteral("  type %1 mode %2 id %3 group %4")
                               .arg(item->type() - QGraphicsItem::UserType)
                               .arg(base->m_mode)
                               .arg(base->m_id)
                               .arg(base->getGroupId());
            if (auto *stroke = dynamic_cast<ShapePenItem *>(item))
                line += QStringLiteral(" pen %1 width %2")
                            .arg(stroke->m_pen.color().name(QColor::HexArgb))
                            .arg(stroke->m_pen.width());
            if (auto *shape = dynamic_cast<ShapeItem *>(item)) {
                line += QStringLiteral(" colour %1 rotation %2")
                            .arg(shape->pen().color().name(QColor::HexArgb))
                            .arg(qRound(shape->rotation()));
                if (shape->innerPixmap()) {
                    // One fixed format makes the hash independent of how the pixmap is stored. At
                    // four bytes a pixel the rows have no padding, so a 10 x 5 picture hashes
                    // exactly 200 bytes of pixels.
                    const QImage image =
                        shape->innerPixmap()->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
                    line += QStringLiteral(" picture %1x%2 %3")
                                .arg(image.width())
                                .arg(image.height())
                                .arg(QString::fromLatin1(
                                    QCryptographicHash::hash(
                                        QByteArray(reinterpret_cast<const char *>(image.constBits()),
                                                   int(image.sizeInBytes())),
                                        QCryptographicHash::Md5)
                                        .toHex()));
                }
            }
            if (auto *text = dynamic_cast<ShapeTextItem *>(item))
                line += QStringLiteral(" text \"%1\"").arg(text->toPlainText());
            // The rectangle is in scene coordinates, so position and rotation count. Each number
            // is rounded by itself: x 10.4 with width 20.6 gives 10 and 21.
            const QRectF r = item->sceneBoundingRect();
            line += QStringLiteral(" @%1,%2,%3,%4")
                        .arg(qRound(r.x()))
                        .arg(qRound(r.y()))
                        .arg(qRound(r.width()))
                        .arg(qRound(r.height()));
            lines << line;
        }
    }
    return lines;
}
