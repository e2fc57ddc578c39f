// The floating text tool: its size box, indent and script buttons, the
// format it reflects without emitting, the default font and the family
// table, its helper programs; and, on the window, where it is placed beside
// a text box and how its commands reach the box being edited.
#include "viewfixture.h"

#include "items/shapetextitem.h"
#include "tools/vltexttool.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

namespace {

// Checks the text tool first on its own and then on the main window. The first fixture works the
// tool's slots and buttons directly, answers its dialogs from a script and can write the tool's
// signals to one log, so a test sees both what was sent and in what order. Tests that read the log
// call record() first, because earlier signals are not caught. The second fixture puts text boxes
// on a page and checks where the tool is placed, what it takes over from a box and which box its
// commands change.
class TextTool : public ::testing::Test
{
protected:
    ScriptedModalQuestions questions;
    seams::ScopedInstall<ModalQuestions> questionsGuard{&questions};
    // Comes after the questions and their guard, so the tool is built with the scripted questions
    // installed and is destroyed before they are.
    VLTextTool tool;

    QComboBox *sizes() const { return tool.m_ui->fontSizeCombo; }
    // Every signal of the tool, in the order they come.
    void record()
    {
        QStringList *log = &m_log;
        // Only the point size is logged, so two fonts of the same size leave the same entry.
        QObject::connect(&tool, &VLTextTool::signalFontChanged,
                         [log](QFont f) { log->append("font " + QString::number(f.pointSize())); });
        // A bool is written as a number, so switching on gives "bold 1" and switching off "bold
        // 0".
        QObject::connect(&tool, &VLTextTool::signalBoldChanged,
                         [log](bool on) { log->append(QString("bold %1").arg(on)); });
        QObject::connect(&tool, &VLTextTool::signalIncreaseIndent, [log] { log->append("indent+"); });
        QObject::connect(&tool, &VLTextTool::signalDecreaseIndent, [log] { log->append("indent-"); });
        QObject::connect(&tool, &VLTextTool::signalAlignmentChanged,
                         [log](Qt::Alignment a) { log->append(QString("align %1").arg(int(a))); });
        QObject::connect(&tool, &VLTextTool::signalSubscriptChanged,
                         [log](bool on) { log->append(QString("sub %1").arg(on)); });
        QObject::connect(&tool, &VLTextTool::signalSuperscriptChanged,
                         [log](bool on) { log->append(QString("super %1").arg(on)); });
        QObject::connect(&tool, &VLTextTool::signalBulletChanged,
                         [log](bool on) { log->append(QString("bullets %1").arg(on)); });
        QObject::connect(&tool, &VLTextTool::signalTextColorChanged,
                         [log](QColor c) { log->append("text " + c.name()); });
        QObject::connect(&tool, &VLTextTool::signalBgColorChanged,
                         [log](QColor c) { log->append("bg " + c.name()); });
    }
    // One list for all signals, because separate lists would lose the order between them.
    QStringList m_log;
};

TEST_F(TextTool, StartsHiddenWithTheDefaultSizeAndLeftAlignment)
{
    EXPECT_FALSE(tool.isVisible());
    EXPECT_EQ(sizes()->count(), 27);
    EXPECT_EQ(sizes()->currentText(), "18");
    // The sizes begin 12, 14, and 18 stands at index 3.
    EXPECT_EQ(tool.m_defaultSizeIndex, 3);
    EXPECT_TRUE(tool.m_ui->alignLeftButton->isChecked());
    // The indent starts at 0, so there is nothing to take away yet.
    EXPECT_FALSE(tool.m_ui->decreaseIndentButton->isEnabled());
    EXPECT_EQ(tool.m_fontColorDialog->currentColor(), QColor(Qt::black));
    EXPECT_EQ(tool.m_bgColorDialog->currentColor(), QColor(Qt::white));
}

TEST_F(TextTool, SizeBoxStopsAtBothEnds)
{
    record();
    sizes()->setCurrentIndex(sizes()->count() - 1);
    EXPECT_FALSE(tool.m_ui->increaseSizeButton->isEnabled());
    EXPECT_TRUE(tool.m_ui->decreaseSizeButton->isEnabled());
    // A direct call gets past the disabled button, so the slot itself has to stop at the last
    // entry.
    tool.increaseFontSize();
    EXPECT_EQ(sizes()->currentText(), "192");

    sizes()->setCurrentIndex(0);
    EXPECT_FALSE(tool.m_ui->decreaseSizeButton->isEnabled());
    // The same at the other end: at index 0 the size stays 12, and the next increase goes to 14.
    tool.decreaseFontSize();
    EXPECT_EQ(sizes()->currentText(), "12");
    tool.increaseFontSize();
    EXPECT_EQ(sizes()->currentText(), "14");
    EXPECT_EQ(m_log.last(), "font 14");
}

TEST_F(TextTool, ReflectingAFormatShowsItAndEmitsNothing)
{
    record();
    QTextCharFormat chars;
    QFont font(QStringLiteral("DejaVu Sans"));
    // 13 is not among the 27 sizes, so showing it forces the tool to extend the list.
    font.setPointSize(13);
    chars.setFont(font);
    chars.setFontWeight(QFont::Bold);
    chars.setFontItalic(true);
    chars.setForeground(QColor(Qt::red));
    chars.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    tool.currentCharFormatChanged(chars);

    // A size the list lacks becomes its first entry.
    EXPECT_EQ(sizes()->count(), 28);
    EXPECT_EQ(sizes()->itemText(0), "13");
    EXPECT_EQ(sizes()->currentIndex(), 0);
    EXPECT_TRUE(tool.m_ui->boldButton->isChecked());
    EXPECT_TRUE(tool.m_ui->italicButton->isChecked());
    EXPECT_FALSE(tool.m_ui->underlineButton->isChecked());
    EXPECT_TRUE(tool.m_ui->superscriptButton->isChecked());
    EXPECT_FALSE(tool.m_ui->subscriptButton->isChecked());
    EXPECT_EQ(tool.m_fontColorDialog->currentColor(), QColor(Qt::red));

    QTextBlockFormat block;
    // 10 is the largest indent, so only the way back down stays enabled.
    block.setIndent(10);
    block.setAlignment(Qt::AlignRight);
    tool.currentBlockFormatChanged(block);
    EXPECT_TRUE(tool.m_ui->alignRightButton->isChecked());
    EXPECT_FALSE(tool.m_ui->increaseIndentButton->isEnabled());
    EXPECT_TRUE(tool.m_ui->decreaseIndentButton->isEnabled());
    // A null list stands for a paragraph outside any list; it must be accepted and send nothing
    // either.
    tool.currentListFormatChanged(nullptr);

    // The tool's signals change the selected box, so a signal sent while only showing a format
    // would write that format back into the text.
    EXPECT_TRUE(m_log.isEmpty()) << m_log.join(", ").toStdString();

    // The next box rebuilds the list from the 27 sizes.
    font.setPointSize(24);
    // The format holds its own copy of the font, so the new size has to be set on it again.
    chars.setFont(font);
    tool.currentCharFormatChanged(chars);
    // The extra 13 is gone again, as 24 is one of the regular sizes; otherwise each odd size would
    // make the list longer.
    EXPECT_EQ(sizes()->count(), 27);
    EXPECT_EQ(sizes()->currentText(), "24");
}

TEST_F(TextTool, JustifiedParagraphMatchesNoButton)
{
    // Centre is not the starting choice, so it shows below that the checked button was left as it
    // was.
    tool.m_ui->alignCenterButton->click();
    QTextBlockFormat block;
    block.setAlignment(Qt::AlignJustify);
    tool.currentBlockFormatChanged(block);
    // 0 means no known alignment. The stored value changes although the centre button stays
    // checked.
    EXPECT_EQ(int(tool.m_alignment), 0);
    EXPECT_TRUE(tool.m_ui->alignCenterButton->isChecked());
}

TEST_F(TextTool, IndentSignalsEvenAtItsLimits)
{
    record();
    // Starting from 0, the tenth call reaches the limit; the last two change nothing in the tool
    // but still send their signal, hence 12 entries.
    for (int i = 0; i < 12; ++i)
        tool.increaseIndent();
    EXPECT_EQ(tool.m_indent, 10);
    EXPECT_EQ(m_log.count("indent+"), 12);
    // Set directly, so the next call starts at the lower limit.
    tool.m_indent = 0;
    tool.decreaseIndent();
    EXPECT_EQ(tool.m_indent, 0);
    EXPECT_EQ(m_log.last(), "indent-");
}

TEST_F(TextTool, ScriptButtonsExcludeEachOtherOffBeforeOn)
{
    record();
    tool.m_ui->subscriptButton->click();
    tool.m_ui->superscriptButton->click();
    // The old script is switched off before the new one goes on. In the other order, a receiver
    // that keeps a single vertical alignment would end up with plain text.
    EXPECT_EQ(m_log, QStringList({"sub 1", "sub 0", "super 1"}));
    EXPECT_FALSE(tool.m_ui->subscriptButton->isChecked());
}

TEST_F(TextTool, AlignmentButtonsSendTheirFlags)
{
    record();
    tool.m_ui->alignCenterButton->click();
    tool.m_ui->alignRightButton->click();
    tool.m_ui->alignLeftButton->click();
    // The numbers are Qt's flags: centre is horizontal 4 plus vertical 128, so 132, while right is
    // 2 and left 1. Left is clicked last because it is checked at the start, and only then is the
    // click a change.
    EXPECT_EQ(m_log, QStringList({"align 132", "align 2", "align 1"}));
}

TEST_F(TextTool, ResetWithoutAllKeepsFontSizeAndPictures)
{
    // Index 10 differs from the default 3, so it shows whether a reset touched the size.
    sizes()->setCurrentIndex(10);
    tool.m_ui->boldButton->click();
    tool.m_ui->bulletsButton->click();
    tool.reset(false);
    EXPECT_EQ(sizes()->currentIndex(), 10);
    EXPECT_FALSE(tool.m_ui->boldButton->isChecked());
    EXPECT_FALSE(tool.m_ui->bulletsButton->isChecked());
    // Only the full reset also returns the size and the font to their defaults.
    tool.reset(true);
    EXPECT_EQ(sizes()->currentText(), "18");
    EXPECT_EQ(tool.m_ui->fontCombo->currentIndex(), VLTextTool::defaultFontIndex());
}

TEST_F(TextTool, DefaultFontIsTheFirstCandidateTheFontBoxOffers)
{
    const QFont font = VLTextTool::defaultFont();
    EXPECT_EQ(font.pointSize(), 18);
    QFontComboBox box;
    // A font index is a position in the filtered list, so this box must offer the same families as
    // the one defaultFontIndex() counts in.
    box.setFontFilters(QFontComboBox::ScalableFonts);
    QString expected;
    for (const char *name :
         {"MS Shell Dlg 2", "Century Schoolbook L", "Century Schoolbook", "Sans Serif", "Arial", "Courier"}) {
        // findText() returns -1 for a missing family. The loop stops at the first hit, so the
        // order of the names is their priority.
        if (box.findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0) {
            expected = name;
            break;
        }
    }
    // Which fonts are installed depends on the machine; with none of the candidates the index
    // falls back to 0.
    if (expected.isEmpty()) {
        EXPECT_EQ(VLTextTool::defaultFontIndex(), 0);
    } else {
        EXPECT_EQ(font.family(), expected);
        EXPECT_EQ(VLTextTool::defaultFontIndex(), box.findText(expected));
    }
    // Known to the font database, and chosen once.
    EXPECT_TRUE(QFontDatabase().families().contains(QFontInfo(font).family()));
    // A second call must give an equal font.
    EXPECT_EQ(VLTextTool::defaultFont(), font);
}

TEST_F(TextTool, FamilyTable)
{
    // An empty second column means the table has no entry. Lookup is by exact case, so "liberation
    // sans" finds nothing, and "Arial" is only a replacement, not a key.
    const struct
    {
        const char *family;
        const char *used;
    } cases[] = {
        {"Liberation Sans", "Arial"},     {"Free Sans", "Calibri"},
        {"DejaVu Sans", "Comic Sans MS"}, {"Century Schoolbook L", "Century Schoolbook"},
        {"Garuda", "Helvetica"},          {"Arial", ""},
        {"liberation sans", ""},          {"", ""},
    };
    // Qt treats a null and an empty string as equal, so either passes for a family without an
    // entry.
    for (const auto &c : cases)
        EXPECT_EQ(tool.getMapEntry(c.family), QString(c.used)) << c.family;
}

TEST_F(TextTool, ColourPickersRunThroughTheQuestionsAndSendTheColour)
{
    record();
    // Queued before the click, because the click runs the whole dialog and returns only when it is
    // closed.
    questions.dialogAnswers.enqueue([](QDialog *d) {
        auto *picker = qobject_cast<QColorDialog *>(d);
        picker->setCurrentColor(Qt::yellow);
        picker->accept();
        return int(QDialog::Accepted);
    });
    tool.m_ui->bgColorButton->click();
    EXPECT_TRUE(tool.m_colorDialogShown);
    EXPECT_EQ(m_log, QStringList({"bg #ffff00"}));
    // A cancelled picker sends nothing.
    tool.m_ui->fontColorButton->click();
    // The only queued answer is used up, so the second picker counts as cancelled and the log
    // still holds just the background colour.
    EXPECT_EQ(m_log.size(), 1);
}

TEST_F(TextTool, MissingKeyboardProgramIsReported)
{
    tool.keyboardCommand = QStringList{QStringLiteral("/nonexistent/keyboard-program")};
    tool.launchKeyboard();
    // A failed start is reported through the event loop, so the question may come only after
    // launchKeyboard() has returned.
    QTRY_VERIFY_WITH_TIMEOUT(!questions.asked.isEmpty(), 10000);
    EXPECT_EQ(questions.asked.first().title, "Virtual Keyboard Not Found");
    EXPECT_EQ(questions.asked.first().icon, QMessageBox::Warning);
}

TEST_F(TextTool, ProgramThatRanAndEndedIsNotReported)
{
    // This program ends at once without an error, which must not be mistaken for one that could
    // not be started.
    tool.charmapCommand = QStringList{QStringLiteral("true")};
    tool.launchCharmap();
    ASSERT_NE(tool.charmapProcess(), nullptr);
    // Before the program has ended, the absence of a question would prove nothing.
    QTRY_COMPARE_WITH_TIMEOUT(tool.charmapProcess()->state(), QProcess::NotRunning, 10000);
    // The flag stays set after the end: it records that the program did start.
    EXPECT_TRUE(tool.m_charmapRunning);
    EXPECT_TRUE(questions.asked.isEmpty());
}

TEST_F(TextTool, SecondClickWhileRunningStartsNothing)
{
    // Must exist before the launch, or the start signal could be missed.
    QSignalSpy started(&tool, &VLTextTool::signalKeyboardStarted);
    // Runs far longer than the steps below need, so the second click meets a program that is still
    // running.
    tool.keyboardCommand = QStringList{QStringLiteral("sleep"), QStringLiteral("30")};
    tool.launchKeyboard();
    // A process has no id until it has started.
    ASSERT_TRUE(started.wait(10000));
    const qint64 pid = tool.keyboardProcess()->processId();
    tool.m_ui->keyboardButton->click();
    // The same id and a single start signal show that the program was neither replaced nor started
    // twice.
    EXPECT_EQ(tool.keyboardProcess()->processId(), pid);
    EXPECT_EQ(started.count(), 1);
    // The tool ends the program when it goes.
}

// --- on the window ------------------------------------------------------------

class TextToolOnWindow : public ViewFixture
{
protected:
    // Makes a box on the current page and fills it. The box belongs to the page's scene once
    // added, so tests must not delete it.
    ShapeTextItem *newBox(QPointF at, const QString &text)
    {
        auto *box = page->addTextItem(at);
        page->addItem(box);
        box->setPlainText(text);
        return box;
    }
};

TEST_F(TextToolOnWindow, PlacementBesideTheBox)
{
    VLTextTool *tool = window->getTextTool();
    // The view is the parent, so the tool's position and all expected points below are in view
    // coordinates.
    ASSERT_EQ(tool->parentWidget(), view);
    const int W = tool->width();
    const int H = tool->height();
    // The bottom right corner of the screen area as the view sees it; the limits on the right and
    // at the bottom are measured from here.
    const QPoint L = view->mapFromScene(QPointF(screen.geometry.width(), screen.geometry.height()));
    // Makes sure that a tool placed at x = 190 fits, so the right-hand limit plays no part in the
    // first three cases.
    ASSERT_GT(L.x() - W, 200);

    // Away from the right edge the tool starts 10 left of the box, so 200 gives 190. For a box at
    // y = 400 its top is 400 - 10 - H, which puts its bottom edge at 390. A box at y = -20 is
    // treated as if at 50, which gives 40 - H.
    const struct
    {
        const char *name;
        QPointF scene;
        QPoint viewPos;
        QRect rect;
        QPoint expected;
    } cases[] = {
        // No room above: below the box, by its height and 90.
        {"near the top", {100, 0}, {200, 40}, {200, 40, 100, 30}, {190, 40 + 30 + 90 - H}},
        // Room above: above the box with a gap of 10.
        {"lower down", {100, 600}, {200, 400}, {200, 400, 100, 30}, {190, 400 - 10 - H}},
        // At or above the view's top edge counts as 50 down.
        {"above the top edge", {100, 600}, {200, -20}, {200, -20, 100, 30}, {190, 50 - 10 - H}},
        // Near the right edge: ends at the screen area's edge, 10 further left.
        {"near the right edge",
         {100, 600},
         {5000, 400},
         {5000, 400, 100, 30},
         {L.x() - W - 10, 400 - 10 - H}},
    };
    for (const auto &c : cases) {
        window->showTextTool(c.scene, c.viewPos, c.rect);
        EXPECT_EQ(tool->pos(), c.expected) << c.name;
        // Placing the tool must move it only; its size stays as measured at the start.
        EXPECT_EQ(tool->size(), QSize(W, H)) << c.name;
        EXPECT_TRUE(tool->isVisible()) << c.name;
    }
    // Never below the screen area's bottom.
    window->showTextTool(QPointF(100, 600), QPoint(200, L.y() + 500), QRect(200, L.y() + 500, 100, 30));
    // Without the limit the top would be L.y() + 500 - 10 - H; it is held at L.y() - H, so the
    // tool's bottom edge meets that of the area.
    EXPECT_EQ(tool->y(), L.y() - H);
}

TEST_F(TextToolOnWindow, ShowingForABoxCopiesItsColours)
{
    VLTextTool *tool = window->getTextTool();
    // A colour the box does not have, so the yellow found later can only have come from the box.
    tool->m_bgColorDialog->setCurrentColor(Qt::blue);
    ShapeTextItem *box = newBox(QPointF(200, 300), "colours");
    box->m_bgColor = Qt::yellow;
    box->m_borderColor = Qt::red;
    window->showTextTool(box);
    EXPECT_EQ(tool->m_bgColorDialog->currentColor(), QColor(Qt::yellow));
    EXPECT_EQ(tool->m_borderColorDialog->currentColor(), QColor(Qt::red));
    EXPECT_EQ(tool->m_fontColorDialog->currentColor(), QColor(Qt::black));
    EXPECT_TRUE(tool->isVisible());
    window->hideTextTool();
    EXPECT_FALSE(tool->isVisible());
}

TEST_F(TextToolOnWindow, TextActionFollowsTheModeWhenTheToolComesAndGoes)
{
    QAction *action = window->m_addTextAction;
    ASSERT_NE(action, nullptr);
    ShapeTextItem *box = newBox(QPointF(200, 300), "mode");

    // Text mode with the action unchecked (a second click on it): editing
    // a box checks it again.
    window->pageAddText();
    // setChecked() does not fire the action's triggered signal, so only the check goes and the
    // window stays in text mode.
    action->setChecked(false);
    window->showTextTool(box);
    EXPECT_TRUE(action->isChecked());
    // Hiding the tool in text mode keeps it.
    window->hideTextTool();
    EXPECT_TRUE(action->isChecked());

    // Outside text mode, hiding the tool clears a stale check, and showing
    // it for a box leaves the action alone.
    window->setPointerMode();
    // Makes a check that does not fit the mode, again without triggering the action.
    action->setChecked(true);
    window->hideTextTool();
    EXPECT_FALSE(action->isChecked());
    window->showTextTool(box);
    EXPECT_FALSE(action->isChecked());
}

TEST_F(TextToolOnWindow, ToolCommandsReachTheSelectedBox)
{
    ShapeTextItem *box = newBox(QPointF(200, 300), "format me");
    // textCursor() returns a copy, so selecting on it has no effect on the box until it is set
    // back.
    QTextCursor all = box->textCursor();
    all.select(QTextCursor::Document);
    box->setTextCursor(all);
    // The tool's commands go to selected items, so the box needs this as well as the selection in
    // its text.
    box->setSelected(true);
    VLTextTool *tool = window->getTextTool();

    tool->m_ui->boldButton->click();
    tool->m_ui->italicButton->click();
    tool->m_ui->fontSizeCombo->setCurrentText("36");
    const QTextCharFormat format = box->textCursor().charFormat();
    EXPECT_EQ(format.fontWeight(), QFont::Bold);
    EXPECT_TRUE(format.fontItalic());
    EXPECT_EQ(format.font().pointSize(), 36);

    tool->m_ui->alignRightButton->click();
    // The mask removes the vertical flags, so only the horizontal part is compared.
    EXPECT_EQ(box->document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);

    // Nothing selected: nothing changes.
    box->setSelected(false);
    // The click switches bold off in the tool. The text in the box is still marked, but the box
    // itself is not selected, so it stays bold.
    tool->m_ui->boldButton->click();
    EXPECT_EQ(box->textCursor().charFormat().fontWeight(), QFont::Bold);
}

TEST_F(TextToolOnWindow, TextButtonColoursTheSelectionWithTheTextActionsColour)
{
    ShapeTextItem *box = newBox(QPointF(200, 300), "colour me");
    QTextCursor all = box->textCursor();
    all.select(QTextCursor::Document);
    box->setTextCursor(all);
    box->setSelected(true);
    ASSERT_NE(window->m_addTextAction, nullptr);
    // The colour travels in the action's data; dark green is no default, so finding it in the text
    // shows that it was read from there.
    window->m_addTextAction->setData(QColor(Qt::darkGreen));
    // Called directly, not by the action's own signal.
    window->textButtonTriggered();
    EXPECT_EQ(box->textCursor().charFormat().foreground().color(), QColor(Qt::darkGreen));
}

TEST_F(TextToolOnWindow, InsertTextSwitchesToTextModeWithoutShowingTheTool)
{
    window->pageAddText();
    EXPECT_EQ(window->getMode(), ShapeMode::Text);
    EXPECT_EQ(view->cursor().shape(), Qt::IBeamCursor);
    // Text mode alone does not bring the tool up; it appears when it is shown for a box.
    EXPECT_FALSE(window->isTextToolVisible());
}

} // namespace
