/*
 * Converts RTF to HTML in a single pass, without building a tree. The reader saves and restores
 * the character state at braces, sends control words to the state or the paragraph, and passes the
 * remaining characters to text, where the current destination decides whether they feed the font
 * table, the colour table or the body. Fonts and colours are looked up as text is written, so the
 * tables must come before the text that uses them. Paragraph tags are opened late, by the first
 * content that needs one.
 */
#include "rtfbridge.h"

#include <QMap>
#include <QStringList>
#include <QTextCodec>
#include <QVector>

namespace {

// Copied whole at an opening brace and put back at the closing one, so skip and destination end
// with their group without further code.
struct CharState
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    // No table entry is stored under a negative number, so -1 finds no font and leaves the family
    // out.
    int font = -1;
    int halfPoints = 0; // 0: not set
    int color = 0; // 0: automatic
    bool skip = false; // inside a destination that holds no text
    int uc = 1; // characters after \uN that stand in for it
    int destination = 0; // 1 font table, 2 colour table
};

// Not part of the group stack: a change made inside a group stays in force after its closing
// brace, until \pard resets it.
struct ParaState
{
    QString align;
    int left = 0; // twips
    int right = 0;
    int first = 0;
};

// Destinations whose text is not part of the document.
bool isSkippedDestination(const QString &word)
{
    static const QStringList words = {QStringLiteral("stylesheet"),
                                      QStringLiteral("info"),
                                      QStringLiteral("pict"),
                                      QStringLiteral("header"),
                                      QStringLiteral("footer"),
                                      QStringLiteral("headerl"),
                                      QStringLiteral("headerr"),
                                      QStringLiteral("footerl"),
                                      QStringLiteral("footerr"),
                                      QStringLiteral("object"),
                                      QStringLiteral("footnote"),
                                      QStringLiteral("field"),
                                      QStringLiteral("fldinst"),
                                      QStringLiteral("listtable"),
                                      QStringLiteral("listoverridetable"),
                                      QStringLiteral("rsidtbl"),
                                      QStringLiteral("generator"),
                                      QStringLiteral("xmlnstbl"),
                                      QStringLiteral("themedata"),
                                      QStringLiteral("colorschememapping"),
                                      QStringLiteral("latentstyles"),
                                      QStringLiteral("datastore"),
                                      QStringLiteral("filetbl"),
                                      QStringLiteral("revtbl")};
    return words.contains(word);
}

// Quotes are escaped too because font names pass through here on their way into a style attribute.
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            out += QLatin1String("&gt;");
        else if (c == QLatin1Char('"'))
            out += QLatin1String("&quot;");
        else if (c == QChar(0xA0))
            out += QLatin1String("&nbsp;");
        else
            out += c;
    }
    return out;
}

// Good for one run only, since position, tables and body are not reset.
class RtfReader
{
public:
    explicit RtfReader(const QString &rtf) : m_in(rtf) {}

    QString run()
    {
        // May be null when Qt lacks this codec; symbol then takes the byte value as the character
        // code.
        m_codec = QTextCodec::codecForName("Windows-1252");
        while (m_pos < m_in.size()) {
            const QChar c = m_in.at(m_pos++);
            if (c == QLatin1Char('{')) {
                // Deeply nested groups cannot exhaust anything: the depth is
                // bounded and deeper groups are read as one level.
                if (m_stack.size() < 10000)
                    m_stack.push_back(m_state);
                else
                    ++m_overflow;
                m_groupStart = true;
                continue;
            }
            if (c == QLatin1Char('}')) {
                // Groups that were not saved close first, which keeps the stack matched to the
                // outer ones: with 10000 states saved and two deeper groups open, the next two
                // closing braces only count down. A closing brace with nothing open is ignored.
                if (m_overflow > 0) {
                    --m_overflow;
                } else if (!m_stack.isEmpty()) {
                    // Must run before the state is restored, as it reads the font number and
                    // destination of the group being closed.
                    endDestination();
                    m_state = m_stack.takeLast();
                }
                m_groupStart = false;
                continue;
            }
            if (c == QLatin1Char('\\')) {
                controlWord();
                continue;
            }
            m_groupStart = false;
            // Raw line breaks carry no meaning in RTF; breaks in the text come from control words.
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
                continue;
            text(QString(c));
        }
        // The last paragraph often has no \par after it.
        closeParagraph();
        QString html = QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" "
                                      "\"http://www.w3.org/TR/REC-html40/strict.dtd\">\n<html><head>"
                                      "<meta name=\"qrichtext\" content=\"1\" /></head><body>\n");
        html += m_body;
        html += QStringLiteral("</body></html>");
        return html;
    }

private:
    // Starts just behind the backslash and reads letters, an optional signed number and one
    // optional space: "\fs24 Text" gives the word fs with 24, and reading goes on at the T. A
    // backslash at the very end of the input is ignored.
    void controlWord()
    {
        if (m_pos >= m_in.size())
            return;
        const QChar c = m_in.at(m_pos);
        // isLetter also accepts letters outside ASCII, which cannot be part of a control word;
        // they go to symbol, which drops them.
        if (!c.isLetter() || c.unicode() > 127) {
            ++m_pos;
            symbol(c);
            return;
        }
        QString word;
        while (m_pos < m_in.size() && m_in.at(m_pos).unicode() < 128 && m_in.at(m_pos).isLetter()
               && word.size() < 32)
            word += m_in.at(m_pos++);
        bool hasParam = false;
        long long param = 0;
        bool negative = false;
        if (m_pos < m_in.size() && m_in.at(m_pos) == QLatin1Char('-')) {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < m_in.size() && m_in.at(m_pos).isDigit() && m_in.at(m_pos).unicode() < 128) {
            // Only the first ten digits count, though all are consumed, so param cannot overflow:
            // 99999999999 is read as 9999999999 and then limited to 2147483647 below.
            if (digits < 10)
                param = param * 10 + (m_in.at(m_pos).unicode() - '0');
            ++digits;
            ++m_pos;
            hasParam = true;
        }
        if (negative)
            param = -param;
        // This one space ends the control word and is not text; a second space would be.
        if (m_pos < m_in.size() && m_in.at(m_pos) == QLatin1Char(' '))
            ++m_pos;
        const bool groupStart = m_groupStart;
        m_groupStart = false;
        word_(word, hasParam, static_cast<int>(qBound<long long>(-2147483647LL, param, 2147483647LL)),
              groupStart);
    }

    void symbol(QChar c)
    {
        const bool groupStart = m_groupStart;
        m_groupStart = false;
        switch (c.unicode()) {
        case '\\':
        case '{':
        case '}':
            text(QString(c));
            break;
        case '~':
            text(QString(QChar(0xA0)));
            break;
        case '_':
            text(QStringLiteral("-"));
            break;
        case '*':
            if (groupStart || true)
                m_state.skip = true;
            break;
        case '\'': {
            // "\'e9" becomes the byte 0xE9, an e with acute accent in Windows-1252. If two valid
            // hex digits do not follow, m_pos stays put and the characters are read as ordinary
            // text.
            const QString hex = m_in.mid(m_pos, 2);
            bool ok = false;
            const int v = hex.toInt(&ok, 16);
            if (ok && hex.size() == 2) {
                m_pos += 2;
                const char b = static_cast<char>(v);
                text(m_codec ? m_codec->toUnicode(&b, 1) : QString(QChar(v)), true);
            }
            break;
        }
        // A backslash directly before a line break means the same as \par.
        case '\r':
        case '\n':
            paragraph();
            break;
        default:
            break;
        }
    }

    // The order of the checks matters: words that open a destination are seen even in a skipped
    // group, the tables then take the words they know and drop the rest, and only text that will
    // be shown gets as far as the formatting words.
    void word_(const QString &w, bool hasParam, int p, bool groupStart)
    {
        if (w == QLatin1String("fonttbl")) {
            m_state.destination = 1;
            return;
        }
        if (w == QLatin1String("colortbl")) {
            m_state.destination = 2;
            m_red = m_green = m_blue = 0;
            m_colorSet = false;
            return;
        }
        if (isSkippedDestination(w)) {
            m_state.skip = true;
            return;
        }
        Q_UNUSED(groupStart);
        if (m_state.destination == 1) {
            if (w == QLatin1String("f") && hasParam) {
                // A new font number also discards a name left over from the entry before.
                m_state.font = p;
                m_fontName.clear();
            }
            return;
        }
        if (m_state.destination == 2) {
            if (w == QLatin1String("red"))
                m_red = qBound(0, p, 255), m_colorSet = true;
            else if (w == QLatin1String("green"))
                m_green = qBound(0, p, 255), m_colorSet = true;
            else if (w == QLatin1String("blue"))
                m_blue = qBound(0, p, 255), m_colorSet = true;
            return;
        }
        if (m_state.skip)
            return;
        // "\b" and "\b1" switch bold on, "\b0" switches it off; the other toggles work alike.
        const bool on = !hasParam || p != 0;
        if (w == QLatin1String("b"))
            m_state.bold = on;
        else if (w == QLatin1String("i"))
            m_state.italic = on;
        else if (w == QLatin1String("ul"))
            m_state.underline = on;
        else if (w == QLatin1String("ulnone"))
            m_state.underline = false;
        else if (w == QLatin1String("strike"))
            m_state.strike = on;
        else if (w == QLatin1String("fs") && hasParam)
            m_state.halfPoints = qBound(1, p, 3276);
        else if (w == QLatin1String("f") && hasParam)
            m_state.font = p;
        else if (w == QLatin1String("cf") && hasParam)
            m_state.color = p;
        else if (w == QLatin1String("plain")) {
            // \plain resets the look of the text, but uc describes how the text is encoded and has
            // to survive. Resetting skip and destination changes nothing, as both are known to be
            // at their defaults here.
            const CharState keep = m_state;
            m_state = CharState();
            m_state.uc = keep.uc;
        } else if (w == QLatin1String("par"))
            paragraph();
        else if (w == QLatin1String("pard"))
            m_para = ParaState();
        else if (w == QLatin1String("line"))
            appendRaw(QStringLiteral("<br />"));
        else if (w == QLatin1String("tab"))
            text(QStringLiteral("\t"));
        else if (w == QLatin1String("qc"))
            m_para.align = QStringLiteral("center");
        else if (w == QLatin1String("qr"))
            m_para.align = QStringLiteral("right");
        else if (w == QLatin1String("qj"))
            m_para.align = QStringLiteral("justify");
        else if (w == QLatin1String("ql"))
            m_para.align = QStringLiteral("left");
        else if (w == QLatin1String("li") && hasParam)
            m_para.left = p;
        else if (w == QLatin1String("ri") && hasParam)
            m_para.right = p;
        else if (w == QLatin1String("fi") && hasParam)
            m_para.first = p;
        else if (w == QLatin1String("uc") && hasParam)
            m_state.uc = qBound(0, p, 16);
        else if (w == QLatin1String("u") && hasParam) {
            // RTF writes the number as a signed 16-bit value, so codes above 32767 arrive
            // negative: -3913 becomes 61623, which is 0xF0B7.
            const int code = p < 0 ? p + 65536 : p;
            if (code > 0 && code <= 0xFFFF)
                text(QString(QChar(static_cast<ushort>(code))));
            m_skipChars = m_state.uc;
            return;
        }
        // Unknown words are dropped.
    }

    // Stores a font name whose group closes without a semicolon, as in {\f0 Arial}. The top of the
    // stack still holds the state outside the closing group, so the test admits only groups nested
    // inside the font table.
    void endDestination()
    {
        if (m_state.destination == 1 && !m_fontName.trimmed().isEmpty() && m_state.font >= 0
            && !m_stack.isEmpty() && m_stack.last().destination == 1)
            m_fonts.insert(m_state.font, m_fontName.trimmed());
    }

    void text(const QString &t, bool fromHex = false)
    {
        Q_UNUSED(fromHex);
        if (m_skipChars > 0) {
            --m_skipChars;
            return;
        }
        if (m_state.destination == 1) {
            for (QChar c : t) {
                if (c == QLatin1Char(';')) {
                    // A semicolon ends the entry; if a font number occurs twice, the later name
                    // replaces the earlier one.
                    if (m_state.font >= 0 && !m_fontName.trimmed().isEmpty())
                        m_fonts.insert(m_state.font, m_fontName.trimmed());
                    m_fontName.clear();
                } else if (m_fontName.size() < 256) {
                    m_fontName += c;
                }
            }
            return;
        }
        if (m_state.destination == 2) {
            for (QChar c : t) {
                if (c == QLatin1Char(';')) {
                    // Each semicolon adds an entry, even an empty one, so that list positions
                    // match the numbers in \cf. The table ";\red255\green0\blue0;" gives an empty
                    // entry 0 and "#ff0000" as entry 1.
                    m_colors.append(m_colorSet ? QStringLiteral("#%1%2%3")
                                                     .arg(m_red, 2, 16, QLatin1Char('0'))
                                                     .arg(m_green, 2, 16, QLatin1Char('0'))
                                                     .arg(m_blue, 2, 16, QLatin1Char('0'))
                                               : QString());
                    m_red = m_green = m_blue = 0;
                    m_colorSet = false;
                }
            }
            return;
        }
        if (m_state.skip || m_state.destination != 0)
            return;
        // Has to precede the style and the text so that the span ends up inside the paragraph tag.
        openParagraph();
        QString style;
        if (m_state.bold)
            style += QStringLiteral(" font-weight:600;");
        if (m_state.italic)
            style += QStringLiteral(" font-style:italic;");
        // Both lines share one text-decoration property, because a second declaration would
        // override the first.
        if (m_state.underline || m_state.strike) {
            style += QStringLiteral(" text-decoration:");
            if (m_state.underline)
                style += QStringLiteral(" underline");
            if (m_state.strike)
                style += QStringLiteral(" line-through");
            style += QLatin1Char(';');
        }
        // RTF counts in half points, so 21 becomes 10.5pt.
        if (m_state.halfPoints > 0)
            style += QStringLiteral(" font-size:%1pt;").arg(m_state.halfPoints / 2.0);
        // Apostrophes are removed because the name stands between single quotes in the style and
        // one of them would end it early.
        if (m_fonts.contains(m_state.font))
            style += QStringLiteral(" font-family:'%1';")
                         .arg(escaped(m_fonts.value(m_state.font)).remove(QLatin1Char('\'')));
        // Entry 0 stands for the automatic colour and writes nothing; numbers beyond the table and
        // empty entries are passed over as well.
        if (m_state.color > 0 && m_state.color < m_colors.size() && !m_colors.at(m_state.color).isEmpty())
            style += QStringLiteral(" color:%1;").arg(m_colors.at(m_state.color));
        // Since run hands over single characters, styled text becomes one span per character. The
        // two-argument arg fills both places at once, so a "%1" inside a value is not replaced.
        if (style.isEmpty())
            m_body += escaped(t);
        else
            m_body += QStringLiteral("<span style=\"%1\">%2</span>").arg(style.trimmed(), escaped(t));
    }

    void appendRaw(const QString &html)
    {
        if (m_state.skip || m_state.destination != 0)
            return;
        openParagraph();
        m_body += html;
    }

    // Takes the paragraph settings as they are at the first content; an alignment word that comes
    // later shows only from the next paragraph on.
    void openParagraph()
    {
        if (m_inParagraph)
            return;
        QString style = QStringLiteral("margin-top:0px; margin-bottom:0px;");
        // At 1440 twips and 96 pixels to the inch, 15 twips make a pixel: 720 gives 48px. The
        // division drops fractions, and a negative first-line value gives a hanging indent.
        if (m_para.left)
            style += QStringLiteral(" margin-left:%1px;").arg(m_para.left / 15);
        if (m_para.right)
            style += QStringLiteral(" margin-right:%1px;").arg(m_para.right / 15);
        if (m_para.first)
            style += QStringLiteral(" text-indent:%1px;").arg(m_para.first / 15);
        m_body += QStringLiteral("<p");
        if (!m_para.align.isEmpty())
            m_body += QStringLiteral(" align=\"%1\"").arg(m_para.align);
        m_body += QStringLiteral(" style=\"%1\">").arg(style);
        m_inParagraph = true;
    }

    void closeParagraph()
    {
        if (m_inParagraph)
            m_body += QStringLiteral("</p>\n");
        m_inParagraph = false;
    }

    void paragraph()
    {
        if (m_state.skip || m_state.destination != 0)
            return;
        // A paragraph without content gets a line break inside, since an empty p element would not
        // show as a blank line.
        if (!m_inParagraph) {
            openParagraph();
            m_body += QStringLiteral("<br />");
        }
        closeParagraph();
    }

    const QString m_in;
    int m_pos = 0;
    CharState m_state;
    ParaState m_para;
    // One saved state for each open group that is not counted in m_overflow.
    QVector<CharState> m_stack;
    int m_overflow = 0;
    bool m_groupStart = false;
    int m_skipChars = 0;
    QMap<int, QString> m_fonts;
    QString m_fontName;
    QStringList m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    // Tells an entry without components, which means automatic, from black given as three zeros.
    bool m_colorSet = false;
    bool m_inParagraph = false;
    QString m_body;
    // Owned by Qt and shared, so it must not be deleted here.
    QTextCodec *m_codec = nullptr;
};

} // namespace

// There is no error result: empty input gives a page with an empty body, and input without any RTF
// markup comes out as one paragraph with its line breaks removed.
QString RtfToHtml(QString rtf)
{
    return RtfReader(rtf).run();
}
