// The RTF reader against RTF samples and the HTML QTextDocument makes of it.
#include <rtfbridge.h>

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {
// The caller owns the returned document; the tests put it into a unique_ptr straight away.
QTextDocument *doc(const QString &rtf)
{
    auto *d = new QTextDocument;
    d->setHtml(RtfToHtml(rtf));
    return d;
}
QTextCharFormat formatAt(QTextDocument *d, int position)
{
    QTextCursor c(d);
    // QTextCursor::charFormat() gives the format of the character before the cursor, so the cursor
    // goes one past `position` to read that very character.
    c.setPosition(position + 1);
    return c.charFormat();
}
} // namespace

TEST(RtfBridge, TextFormatsAndTables)
{
    const QString rtf = QStringLiteral(
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}"
        "{\\colortbl ;\\red255\\green0\\blue0;}"
        "{\\*\\generator Writer 1.0;}{\\info{\\title hidden}}"
        "\\pard\\qc\\f1\\fs40 Big {\\b bold} {\\i it} \\ul under\\ulnone\\par"
        "\\pard\\cf1 red caf\\'e9 \\u8364? \\strike gone\\strike0\\unknownword text\\par}");
    std::unique_ptr<QTextDocument> d(doc(rtf));
    const QString plain = d->toPlainText();
    EXPECT_EQ(plain.toStdString(), std::string("Big bold it under\nred café € gonetext"));
    EXPECT_FALSE(plain.contains("hidden"));
    EXPECT_FALSE(plain.contains("Writer"));
    EXPECT_EQ(d->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // \fs counts half points, so 40 gives 20.
    EXPECT_EQ(formatAt(d.get(), 0).fontPointSize(), 20.0);
    EXPECT_EQ(formatAt(d.get(), 0).fontFamily(), "Times New Roman");
    EXPECT_EQ(formatAt(d.get(), plain.indexOf("bold")).fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatAt(d.get(), plain.indexOf("it")).fontItalic());
    EXPECT_TRUE(formatAt(d.get(), plain.indexOf("under")).fontUnderline());
    EXPECT_EQ(formatAt(d.get(), plain.indexOf("red")).foreground().color(), QColor(255, 0, 0));
    EXPECT_TRUE(formatAt(d.get(), plain.indexOf("gone")).fontStrikeOut());
    EXPECT_FALSE(formatAt(d.get(), plain.indexOf("text")).fontStrikeOut());
}

TEST(RtfBridge, DamagedInputGivesWhatCouldBeRead)
{
    // Unclosed, surplus and cut-off groups or escapes must neither stop the reader nor leave it
    // without HTML, and the same holds for empty text.
    for (const char *rtf : {"", "{", "}}}}", "{\\rtf1 plain", "\\'zz\\u", "{\\rtf1 {{{{{{{{{{ deep"}) {
        std::unique_ptr<QTextDocument> d(doc(QString::fromLatin1(rtf)));
        EXPECT_FALSE(RtfToHtml(QString::fromLatin1(rtf)).isEmpty());
    }
    std::unique_ptr<QTextDocument> d(doc(QStringLiteral("{\\rtf1 a \\{b\\} c\\\\}")));
    EXPECT_EQ(d->toPlainText(), "a {b} c\\");
}
