#pragma once
#include <QXmlStreamWriter>

// A QXmlStreamWriter that tells the page-item writers what they write into:
// 0 interchange documents and procedure files, 2 the data log, 3 SVG pages.
class XMLStreamWriter : public QXmlStreamWriter
{
public:
    XMLStreamWriter() = default;
    explicit XMLStreamWriter(QIODevice *device) : QXmlStreamWriter(device) {}

    int m_kind = 0;
};
