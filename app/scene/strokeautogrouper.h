#pragma once
#include <QList>

class PageScene;
class ShapePenItem;

// Gathers the strokes written in one go on a page, close together and
// without a long pause, and turns each such run into one group. Times come
// from the clock seam.
class StrokeAutoGrouper
{
public:
    explicit StrokeAutoGrouper(PageScene *page);

    void addStroke(ShapePenItem *stroke);
    void onStrokeStart(ShapePenItem *stroke);
    void flushStrokes(bool force);
    void groupCollected();

    const QList<ShapePenItem *> &collected() const { return m_strokes; }

private:
    PageScene *m_page;
    QList<ShapePenItem *> m_strokes;
};
