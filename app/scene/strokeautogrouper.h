#pragma once
#include <QList>
#include <QPointer>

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

    // The strokes of the run that still exist.
    QList<ShapePenItem *> collected() const;

private:
    void dropFreed();

    PageScene *m_page;
    // Weak: a stroke whose undone step a new step drops is freed with it.
    QList<QPointer<ShapePenItem>> m_strokes;
};
