#pragma once
#include <QFont>
#include <QMap>
#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QWidget>

#include <memory>

class QColorDialog;
class QComboBox;
class QFontComboBox;
class QFrame;
class QTextBlockFormat;
class QTextCharFormat;
class QTextList;
class QToolButton;

// The floating text-format tool shown beside the text box being edited. It
// turns clicks into formatting signals (the main window hands them to the
// current page) and shows, without emitting anything, the format under the
// text cursor that the page reports back.
class VLTextTool : public QWidget
{
    Q_OBJECT
public:
    // The widgets of the tool, named as the form names them.
    struct Form
    {
        QFrame *Frame = nullptr;
        QFrame *frame = nullptr;
        QFontComboBox *fontCombo = nullptr;
        QComboBox *fontSizeCombo = nullptr;
        QToolButton *boldButton = nullptr;
        QToolButton *italicButton = nullptr;
        QToolButton *underlineButton = nullptr;
        QToolButton *increaseSizeButton = nullptr;
        QToolButton *decreaseSizeButton = nullptr;
        QToolButton *alignLeftButton = nullptr;
        QToolButton *alignCenterButton = nullptr;
        QToolButton *alignRightButton = nullptr;
        QToolButton *increaseIndentButton = nullptr;
        QToolButton *decreaseIndentButton = nullptr;
        QToolButton *bulletsButton = nullptr;
        QToolButton *fontColorButton = nullptr;
        QToolButton *bgColorButton = nullptr;
        QToolButton *borderColorButton = nullptr;
        QToolButton *superscriptButton = nullptr;
        QToolButton *subscriptButton = nullptr;
        QToolButton *charmapButton = nullptr;
        QToolButton *keyboardButton = nullptr;
        QToolButton *closeButton = nullptr;
    };

    explicit VLTextTool(QWidget *parent = nullptr);
    ~VLTextTool() override;

    // The default text font at 18 points; its family is chosen once per run.
    static QFont defaultFont();
    // Index of the default family among the scalable families a font box offers.
    static int defaultFontIndex();
    // The family used for a family that a document names; empty when the
    // name is not in the table.
    QString getMapEntry(QString family) const;

    void reset(bool all);
    void setTextColorButton(QColor color);
    void setBgColorButton(QColor color);
    void setBorderColorButton(QColor color);

    // The program lists searched for the keyboard and the character map; a
    // non-empty command (program and arguments) set here is used instead.
    static QStringList keyboardCandidates();
    static QStringList charmapCandidates();
    QStringList keyboardCommand;
    QStringList charmapCommand;

    std::unique_ptr<Form> m_ui;
    QColorDialog *m_fontColorDialog = nullptr;
    QColorDialog *m_bgColorDialog = nullptr;
    QColorDialog *m_borderColorDialog = nullptr;
    // Set when a colour dialog opens; a text box that loses the focus while
    // it is set keeps the focus and clears it.
    bool m_colorDialogShown = false;
    int m_indent = 0;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    QString m_alignmentName;
    int m_defaultSizeIndex = 0;
    bool m_keyboardRunning = false;
    bool m_charmapRunning = false;
    QProcess *keyboardProcess() const { return m_keyboardProcess.get(); }
    QProcess *charmapProcess() const { return m_charmapProcess.get(); }

    static const QStringList &fontSizes();

signals:
    void signalFontChanged(QFont font);
    void signalBoldChanged(bool on);
    void signalItalicChanged(bool on);
    void signalUnderlineChanged(bool on);
    void signalTextColorChanged(QColor color);
    void signalBgColorChanged(QColor color);
    void signalBorderColorChanged(QColor color);
    void signalDecreaseIndent();
    void signalIncreaseIndent();
    void signalAlignmentChanged(Qt::Alignment alignment);
    void signalSubscriptChanged(bool on);
    void signalSuperscriptChanged(bool on);
    void signalBulletChanged(bool on);
    void signalKeyboardStarted();

public slots:
    void increaseIndent();
    void decreaseIndent();
    void increaseFontSize();
    void decreaseFontSize();
    void launchCharmap();
    void launchKeyboard();
    void keyboardStarted();
    void charmapStarted();
    void keyboardFinished(int exitCode, QProcess::ExitStatus status);
    void charmapFinished(int exitCode, QProcess::ExitStatus status);
    void keyboardStateChanged(QProcess::ProcessState state);
    void charmapStateChanged(QProcess::ProcessState state);
    void currentCharFormatChanged(const QTextCharFormat &format);
    void currentBlockFormatChanged(const QTextBlockFormat &format);
    void currentListFormatChanged(const QTextList *list);
    void initFontSizeDropdown(int size);

private slots:
    void fontChanged(QFont font);
    void fontSizeChanged(QString size);
    void handleFontChange();
    void handleAlignment();
    void setBold(bool on);
    void setItalic(bool on);
    void setUnderline(bool on);
    void setTextColor(QColor color);
    void setBgColor(QColor color);
    void setBorderColor(QColor color);
    void setSubscript(bool on);
    void setSuperscript(bool on);
    void setBullets(bool on);
    void showFontColorDialog();
    void showBgColorDialog();
    void showBorderColorDialog();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void buildForm();
    void paintColorButton(QToolButton *button, const QString &picture, const QColor &color);
    // Starts one of the two programs; the process is made on the first launch.
    void launch(std::unique_ptr<QProcess> &process, const QStringList &command, bool keyboard);
    void runColorDialog(QColorDialog *dialog);

    QMap<QString, QString> m_fontMap;
    std::unique_ptr<QProcess> m_keyboardProcess;
    std::unique_ptr<QProcess> m_charmapProcess;
    QPoint m_dragOffset;
    QCursor m_savedCursor;
    bool m_dragging = false;

    // The default font, chosen on first use (its family is "Unknown" until
    // then), and its index among the font box's families.
    static QFont &s_DefaultFont();
    static int s_FontIndex;
};
