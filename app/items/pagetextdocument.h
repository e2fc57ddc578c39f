#pragma once
#include <QTextDocument>

// The document of a page's text box. Rich text from documents, the
// clipboard or a meeting may name pictures (<img src>) and style sheets,
// which Qt would read itself: from any path, waiting on a FIFO, decoding a
// picture of any size. Here a picture goes through the one checked decode,
// only from a regular file or an inline data: URL; one that is refused
// shows as a missing picture does, and Qt is never left to try the path
// again on its own. Style sheets and pages a text names are not read.
class PageTextDocument : public QTextDocument
{
    Q_OBJECT
public:
    explicit PageTextDocument(QObject *parent = nullptr);

    // A copy of other's text, formats and settings (QTextDocument::clone
    // would make a plain document, which reads pictures unchecked).
    static PageTextDocument *copyOf(const QTextDocument &other, QObject *parent);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};
