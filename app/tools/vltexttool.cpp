#include "vltexttool.h"

#include <QFontDatabase>
#include <QStringList>

VLTextTool::VLTextTool(QWidget *parent) : QWidget(parent, Qt::Tool)
{
    m_font = defaultFont();
}

VLTextTool::~VLTextTool() = default;

QFont VLTextTool::defaultFont()
{
    static const QFont font = [] {
        const QStringList candidates = {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                                        QStringLiteral("DejaVu Sans"), QStringLiteral("Helvetica")};
        const QStringList families = QFontDatabase().families();
        for (const QString &family : candidates) {
            if (families.contains(family, Qt::CaseInsensitive))
                return QFont(family, 18);
        }
        QFont fallback;
        fallback.setPointSize(18);
        return fallback;
    }();
    return font;
}

// The controls of the tool window come with the tool windows; until then
// these keep only the font.
void VLTextTool::reset(bool toDefaults)
{
    if (toDefaults)
        m_font = defaultFont();
}

void VLTextTool::currentCharFormatChanged(const QTextCharFormat &) {}

void VLTextTool::currentBlockFormatChanged(const QTextBlockFormat &) {}

void VLTextTool::currentListFormatChanged(const QTextList *) {}

QString VLTextTool::getMapEntry(QString family) const
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("Arial"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("Calibri"), QStringLiteral("Free Sans")},
        {QStringLiteral("Comic Sans MS"), QStringLiteral("DejaVu Sans")},
        {QStringLiteral("Century Schoolbook"), QStringLiteral("Century Schoolbook L")},
        {QStringLiteral("Helvetica"), QStringLiteral("Garuda")},
    };
    return table.value(family);
}
