// The bounds of XML documents, held against Qt's own stream reader: every
// document they pass, in whatever encoding and with whatever declaration,
// the reader reads without holding more than the bounds allow.
#include "shared/xmlbounds.h"

#include <fuzzround.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextCodec>
#include <QXmlStreamReader>

namespace {

constexpr int kPiece = 128;
constexpr int kAttributes = 4;

// Text in one of the encodings the reader knows by its start (with or
// without a byte order mark), 0 bytes for UTF-8.
QByteArray encode(const QString &text, const char *codec)
{
    return QTextCodec::codecForName(codec)->fromUnicode(text);
}

// What the reader held at its largest: an element with its attributes, a
// run of text, any other piece (the reader keeps white space before markup
// of the prolog with it), the attributes a tag gave an element and those
// its document type's defaults gave (named "d...").
struct ReaderView
{
    qint64 element = 0;
    qint64 text = 0;
    qint64 largest = 0;
    int attributes = 0;
    int defaults = 0;
};

// The reader as the document readers use it: from a device (8 KiB reads)
// or from bytes in memory. It stops, as they do, at a document type that
// declares entities with replacement text.
ReaderView readerView(const QByteArray &document, bool device)
{
    QBuffer buffer;
    buffer.setData(document);
    buffer.open(QIODevice::ReadOnly);
    QXmlStreamReader reader;
    if (device)
        reader.setDevice(&buffer);
    else
        reader.addData(document);
    reader.setNamespaceProcessing(false);
    ReaderView view;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            qint64 held = reader.qualifiedName().size();
            int defaults = 0;
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute &a : attributes) {
                held += a.qualifiedName().size() + a.value().size();
                defaults += a.qualifiedName().startsWith('d');
            }
            view.element = std::max(view.element, held);
            view.attributes = std::max(view.attributes, int(attributes.size()) - defaults);
            view.defaults = std::max(view.defaults, defaults);
            break;
        }
        case QXmlStreamReader::DTD:
            view.largest = std::max(view.largest, qint64(reader.text().size()));
            for (const QXmlStreamEntityDeclaration &entity : reader.entityDeclarations())
                if (!entity.value().isEmpty())
                    return view;
            break;
        case QXmlStreamReader::Characters:
            view.text = std::max(view.text, qint64(reader.text().size()));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            view.largest = std::max(view.largest, qint64(reader.processingInstructionData().size()));
            break;
        default:
            view.largest = std::max(view.largest, qint64(reader.text().size()));
            break;
        }
    }
    return view;
}

// A random document of small and too large pieces, lookalike characters and
// attribute lists, in a random encoding, sometimes declared, sometimes
// declared as what it is not written in, sometimes damaged.
QByteArray randomDocument(QRandomGenerator &rng)
{
    const auto pick = [&rng](int n) { return int(rng.bounded(n)); };
    // Characters whose code units hold the bytes of markup, wide ones and
    // markup itself.
    const QString alphabet = QStringLiteral("ab <>\"'=&#;-]?!x") + QChar(0x3C41) + QChar(0x3E41)
        + QChar(0x4E2D) + QChar(0x2022) + QChar(0x003D) + QChar(0x3D3D) + QChar(0x2722);
    const auto text = [&](int length) {
        QString t;
        for (int i = 0; i < length; ++i)
            t += alphabet.at(pick(alphabet.size()));
        return t;
    };
    const auto length = [&]() { return pick(4) == 0 ? kPiece - 2 + pick(8) : pick(kPiece / 2); };
    QString body = QStringLiteral("<r>");
    const int pieces = 1 + pick(8);
    for (int i = 0; i < pieces; ++i) {
        switch (pick(7)) {
        case 0: { // an element with attributes around the bound
            const int count = pick(3) == 0 ? kAttributes - 1 + pick(4) : pick(4);
            body += QStringLiteral("<e");
            for (int a = 0; a < count; ++a)
                body += QStringLiteral(" a%1=\"%2\"")
                            .arg(a)
                            .arg(text(pick(3)).remove('"').remove('<').remove('&'));
            body += QStringLiteral("/>");
            break;
        }
        case 1: { // a text run, sometimes of lookalike tags
            if (pick(2)) {
                body += text(length()).remove('<').remove('&');
                break;
            }
            const int run = length();
            for (int c = 0; c < run; ++c)
                body += QChar(c % 2 ? 0x3E41 : 0x3C41);
            break;
        }
        case 2:
            body += QStringLiteral("<!--") + text(length()).remove('-') + QStringLiteral("-->");
            break;
        case 3:
            body += QStringLiteral("<![CDATA[") + text(length()).remove(']') + QStringLiteral("]]>");
            break;
        case 4:
            body += QStringLiteral("<?pi ") + text(length()).remove('?') + QStringLiteral("?>");
            break;
        case 5: // a tag whose quoted value holds markup
            body += QStringLiteral("<q v='") + text(length()).remove('\'').remove('<').remove('&')
                + QStringLiteral("'/>");
            break;
        default:
            body += text(pick(10));
            break;
        }
    }
    body += QStringLiteral("</r>");
    if (pick(4) == 0) {
        // A document type: attribute defaults, a comment or an instruction
        // with markup characters inside it.
        QString type = QStringLiteral("<!DOCTYPE r [<!ATTLIST e");
        const int defaults = pick(2) ? kAttributes - 1 + pick(4) : pick(3);
        for (int d = 0; d < defaults; ++d)
            type += QStringLiteral(" d%1 CDATA \"v\"").arg(d);
        type += QStringLiteral(">");
        if (pick(2))
            type += QStringLiteral("<!-- ]> ' -->");
        if (pick(2))
            type += QStringLiteral("<?pi ]> \" ?>");
        // Small declarations that add up beyond the bound.
        for (int e = pick(3) ? 0 : pick(20); e > 0; --e)
            type += QStringLiteral("<!ELEMENT e%1 ANY>").arg(e);
        body = type + QStringLiteral("]>") + body;
    }

    static const char *const codecs[] = {"UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE"};
    static const char *const names[] = {"UTF-8",  "UTF-16",     "UTF-16LE",    "UTF-16BE",
                                        "UTF-32", "ISO-8859-1", "UTF&#45;16LE"};
    const char *codec = codecs[pick(5)];
    QByteArray bytes;
    const bool mark = pick(2);
    switch (pick(3)) {
    case 0: // told by its start
        bytes = encode((mark ? QStringLiteral("\uFEFF") : QString()) + body, codec);
        break;
    case 1: { // declared, written in what it declares
        const QString declaration =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(QLatin1String(names[pick(7)]));
        bytes = encode((mark ? QStringLiteral("\uFEFF") : QString()) + declaration + body, codec);
        break;
    }
    default: { // declared in single bytes, the rest in another encoding
        const QByteArray declaration = QByteArray("<?xml version=\"1.0\"") + QByteArray(pick(3), ' ')
            + " encoding=\"" + names[pick(7)] + "\"?>";
        bytes = declaration + QByteArray(pick(2) ? declaration.size() : pick(8), ' ') + encode(body, codec);
        break;
    }
    }
    for (int damage = pick(3) == 0 ? 1 + pick(3) : 0; damage > 0 && !bytes.isEmpty(); --damage) {
        const int at = pick(bytes.size());
        switch (pick(3)) {
        case 0:
            bytes[at] = char(pick(256));
            break;
        case 1:
            bytes.insert(at, "<>\"'"[pick(4)]);
            break;
        default:
            bytes.remove(at, 1 + pick(4));
            break;
        }
    }
    return bytes;
}

} // namespace

// Random documents, a few seconds with a fixed seed: whenever the bounds
// pass one, the reader holds no piece beyond the bound nor more attributes
// than a tag may have, and no more defaults than a document type may give;
// bytes handed over in any slices give the same answer as whole; and
// enough of them pass that the check is not simply refusing.
TEST(XmlBoundsFuzz, WhatPassesTheBoundsStaysWithinThemInTheReader)
{
    QRandomGenerator rng(20270113);
    QElapsedTimer clock;
    clock.start();
    int passed = 0;
    int round = 0;
    for (; round < 20000 && (round < 500 || clock.elapsed() < 3000); ++round) {
        fuzzround::enter("xml bounds", round);
        const QByteArray document = randomDocument(rng);
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << document.toHex().toStdString());
        const XmlBounds::Fault fault = XmlBounds::measure(document, kPiece, kAttributes);

        XmlBounds sliced(kPiece, kAttributes);
        for (int at = 0; at < document.size();) {
            const int slice = 1 + int(rng.bounded(700));
            sliced.add(document.constData() + at, std::min(slice, int(document.size()) - at));
            at += slice;
        }
        sliced.finish();
        ASSERT_EQ(sliced.fault(), fault);

        if (fault != XmlBounds::Fault::None)
            continue;
        ++passed;
        for (const bool device : {true, false}) {
            const ReaderView view = readerView(document, device);
            const char *how = device ? "device" : "memory";
            ASSERT_LE(view.text, kPiece) << how;
            ASSERT_LE(view.largest, 2 * kPiece) << how;
            ASSERT_LE(view.attributes, kAttributes) << how;
            // A default is "dN" with the value "v"; a tag has no more than
            // its piece.
            ASSERT_LE(view.defaults, kAttributes) << how;
            ASSERT_LE(view.element, kPiece + 3 * kAttributes) << how;
        }
    }
    std::printf("xml bounds: %d rounds, %d passed\n", round, passed);
    EXPECT_GT(passed, round / 10);
}

// Documents of the real bounds: each is measured as the reader would read
// it, and what the reader holds is what is bounded.
TEST(XmlBounds, PiecesAttributesAndDeclarations)
{
    const auto tag = [](int attributes) {
        QByteArray t = "<e";
        for (int i = 0; i < attributes; ++i)
            t += " a" + QByteArray::number(i) + "='='";
        return t + "/>";
    };
    const QByteArray defaults = [] {
        QByteArray d = "<!DOCTYPE r [<!ATTLIST e";
        for (int i = 0; i <= XmlBounds::kMostAttributes; ++i)
            d += " d" + QByteArray::number(i) + " CDATA '1'";
        return d + ">]>";
    }();
    const struct
    {
        const char *name;
        QByteArray document;
        XmlBounds::Fault fault;
    } cases[] = {
        {"attributes at the bound, with '=' in their values",
         "<r>" + tag(XmlBounds::kMostAttributes) + "</r>", XmlBounds::Fault::None},
        {"one attribute more", "<r>" + tag(XmlBounds::kMostAttributes + 1) + "</r>",
         XmlBounds::Fault::TooManyAttributes},
        {"the same in UTF-32",
         encode(QString::fromLatin1("<r>" + tag(XmlBounds::kMostAttributes + 1) + "</r>"), "UTF-32LE"),
         XmlBounds::Fault::TooManyAttributes},
        {"defaults of a document type", defaults + "<r><e/></r>", XmlBounds::Fault::TooManyAttributes},
        {"a parameter entity of defaults, its quotes as references",
         "<!DOCTYPE r [<!ENTITY % p \"<!ATTLIST e"
             + QByteArray(" d CDATA &#34;1&#34;").repeated(XmlBounds::kMostAttributes + 1) + ">\"> %p;]><r/>",
         XmlBounds::Fault::TooManyAttributes},
        {"a short document in UTF-16 without a mark", encode("<r>x</r>", "UTF-16BE"), XmlBounds::Fault::None},
        {"a declaration open at the end of a short document", "<?xml version=\"1.0\"",
         XmlBounds::Fault::None},
        {"a declaration open beyond the start",
         "<?xml version=\"1.0\"" + QByteArray(XmlBounds::kStartBytes, ' ') + "?><r/>",
         XmlBounds::Fault::Declaration},
        // A declaration naming an encoding whose characters take more bytes
        // than the declaration had: the reader would go on beyond its first
        // read.
        {"a declaration ending beyond what the named encoding reads at the start",
         "<?xml version=\"1.0\"" + QByteArray(2000, ' ') + "encoding=\"UTF-32LE\"?>"
             + encode(QString(XmlBounds::kStartBytes, ' '), "UTF-32LE"),
         XmlBounds::Fault::Declaration},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(XmlBounds::measure(c.document, 1 << 20), c.fault) << c.name;
    }
}
