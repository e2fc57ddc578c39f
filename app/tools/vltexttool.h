#pragma once
#include <QFont>
#include <QWidget>

class QTextBlockFormat;
class QTextCharFormat;
class QTextList;

// The text tool window: font, size, style, colour, indent, alignment and
// bullet controls for the text box being edited.
class VLTextTool : public QWidget
{
    Q_OBJECT
public:
    explicit VLTextTool(QWidget *parent = nullptr);
    ~VLTextTool() override;

    // The default text font: the first available family of a fixed list.
    static QFont defaultFont();
    // The family this system shows for a family that documents name; empty
    // when the name needs no substitute.
    QString getMapEntry(QString family) const;

    // Set just before one of the colour dialogs runs; a text box that loses
    // the focus while it is set keeps the focus and clears it.
    bool m_colorDialogOpen = false;

    void reset(bool toDefaults);
    void currentCharFormatChanged(const QTextCharFormat &format);
    void currentBlockFormatChanged(const QTextBlockFormat &format);
    void currentListFormatChanged(const QTextList *list);

private:
    QFont m_font;
};
