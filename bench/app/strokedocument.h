#pragma once

// A window holding a document of whole pages of long strokes, for the
// export and import benchmarks.
#include "items/shapepenitem.h"
#include "scene/pagescene.h"
#include "shell/vellumo.h"

#include <QApplication>

#include <memory>

// Point i of stroke s on page p: rows of waves, a little apart per page.
inline QPointF strokePoint(int page, int stroke, int i)
{
    return QPointF(10 + i * 9 + (page % 7), 10 + stroke * 7 + (i % 5));
}

// A window with one 1024 by 768 page and the debug output silenced.
inline std::unique_ptr<Vellumo> quietWindow()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    auto window = std::make_unique<Vellumo>();
    window->setPageRect(QRectF(0, 0, 1024, 768));
    return window;
}

inline std::unique_ptr<Vellumo> strokeDocument(int pages, int strokes, int points)
{
    auto window = quietWindow();
    while (window->pageCount < pages)
        window->addPageAfter();
    const QVector<PageScene *> scenes = window->getPageScenes();
    for (int p = 0; p < scenes.size(); ++p) {
        PageScene *page = scenes.at(p);
        for (int s = 0; s < strokes; ++s) {
            auto *stroke = new ShapePenItem(ShapeMode::Pen, nullptr, page);
            stroke->m_id = nextItemId();
            stroke->setPen(QPen(QColor(20, 40, 200), 3));
            for (int i = 0; i < points; ++i)
                stroke->addPoint(strokePoint(p, s, i));
            stroke->refresh(nullptr, page, true);
            page->addItem(stroke);
        }
    }
    QApplication::processEvents();
    return window;
}
