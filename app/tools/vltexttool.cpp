/*
 * A floating text toolbar that works in two directions. User actions on its widgets arrive in
 * slots here, which emit signals for font, size, colour, alignment, indent and lists. In return,
 * the current...Changed methods and reset set the widgets from a text format; they block this
 * object's own signals meanwhile, so the slots still run but nothing is announced outside. It also
 * starts two helper programs, an on-screen keyboard and a character map, each through its own
 * reused QProcess with a flag telling whether it ever got running.
 */
#include "vltexttool.h"

#include <modalquestions.h>

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QDebug>
#include <QFontComboBox>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextList>
#include <QToolButton>

// Shared by all toolbars: the row of the default font in a combo filtered to scalable fonts. It is
// meaningful once defaultFont has run.
int VLTextTool::s_FontIndex = 0;

QFont &VLTextTool::s_DefaultFont()
{
    // Made on first use: a font needs the application object.
    static QFont font(tr("Unknown"));
    return font;
}

namespace {

// The sizes set here are defaults. buildForm overrides them afterwards for the keyboard and close
// buttons, so those calls must stay behind the creation.
QToolButton *makeButton(QWidget *parent, const char *name, const QString &picture, const QString &tip,
                        const QString &text, bool checkable = false)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(20, 20);
    button->setIcon(QIcon(picture));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(tip);
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setCheckable(checkable);
    return button;
}

// The row is returned without a parent; the addLayout call that receives it takes ownership.
QHBoxLayout *group(int spacing, std::initializer_list<QWidget *> widgets)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(spacing);
    for (QWidget *w : widgets)
        row->addWidget(w);
    return row;
}

// List order is preference order. The result is the bare program name, not its full path, and is
// empty when none is found.
QString firstOnPath(const QStringList &candidates)
{
    for (const QString &name : candidates)
        if (!QStandardPaths::findExecutable(name).isEmpty())
            return name;
    return QString();
}

} // namespace

// The order must stay ascending, because the larger and smaller buttons simply move one row down
// or up. Entries are text, as the combo is searched by text.
const QStringList &VLTextTool::fontSizes()
{
    static const QStringList sizes = {
        QStringLiteral("12"),  QStringLiteral("14"),  QStringLiteral("16"),  QStringLiteral("18"),
        QStringLiteral("20"),  QStringLiteral("22"),  QStringLiteral("24"),  QStringLiteral("28"),
        QStringLiteral("32"),  QStringLiteral("36"),  QStringLiteral("40"),  QStringLiteral("44"),
        QStringLiteral("48"),  QStringLiteral("54"),  QStringLiteral("60"),  QStringLiteral("66"),
        QStringLiteral("72"),  QStringLiteral("80"),  QStringLiteral("88"),  QStringLiteral("96"),
        QStringLiteral("108"), QStringLiteral("120"), QStringLiteral("132"), QStringLiteral("144"),
        QStringLiteral("160"), QStringLiteral("176"), QStringLiteral("192")};
    return sizes;
}

// The first name has a second role: launchKeyboard falls back to it when neither program is found.
QStringList VLTextTool::keyboardCandidates()
{
    return {QStringLiteral("onboard"), QStringLiteral("xvkbd")};
}

QStringList VLTextTool::charmapCandidates()
{
    return {QStringLiteral("gucharmap"), QStringLiteral("kcharselect"), QStringLiteral("gnome-characters")};
}

VLTextTool::VLTextTool(QWidget *parent) : QWidget(parent)
{
    // buildForm writes through m_ui, so the struct has to exist first.
    m_ui = std::make_unique<Form>();
    buildForm();
    m_alignmentName = tr("left");
    // Called for its side effect of setting s_FontIndex, which selects the font row further down;
    // the returned font is not needed.
    defaultFont();

    // The three dialogs are made once and reused, so each one remembers its colour between
    // openings. Their starting colours match those painted on the buttons below.
    m_fontColorDialog = new QColorDialog(this);
    m_fontColorDialog->setCurrentColor(Qt::black);
    m_bgColorDialog = new QColorDialog(this);
    m_bgColorDialog->setCurrentColor(Qt::white);
    m_borderColorDialog = new QColorDialog(this);
    // Without the alpha option the dialog would turn the transparent starting colour into an
    // opaque one.
    m_borderColorDialog->setOption(QColorDialog::ShowAlphaChannel);
    m_borderColorDialog->setCurrentColor(Qt::transparent);

    QFont small = m_ui->fontCombo->font();
    small.setPointSize(8);
    m_ui->fontCombo->setFont(small);
    m_ui->fontCombo->setFontFilters(QFontComboBox::ScalableFonts);
    m_ui->fontCombo->setCurrentIndex(s_FontIndex);

    m_ui->fontSizeCombo->addItems(fontSizes());
    // findText gives -1 for a missing entry, which qMax turns into row 0. With the present list
    // "18" is row 3.
    m_defaultSizeIndex = qMax(
        0, m_ui->fontSizeCombo->findText(QStringLiteral("18"), Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_ui->fontSizeCombo->setCurrentIndex(m_defaultSizeIndex);

    // Connected after the combos have their starting rows, so filling them emits no font change.
    connect(m_ui->fontCombo, &QFontComboBox::currentFontChanged, this, &VLTextTool::fontChanged);
    // The overload must be named because currentIndexChanged also exists with a text argument in
    // Qt 5.
    connect(m_ui->fontSizeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { fontSizeChanged(m_ui->fontSizeCombo->itemText(index)); });
    connect(m_ui->keyboardButton, &QToolButton::clicked, this, &VLTextTool::launchKeyboard);
    connect(m_ui->charmapButton, &QToolButton::clicked, this, &VLTextTool::launchCharmap);
    connect(m_ui->increaseSizeButton, &QToolButton::clicked, this, &VLTextTool::increaseFontSize);
    connect(m_ui->decreaseSizeButton, &QToolButton::clicked, this, &VLTextTool::decreaseFontSize);
    connect(m_ui->increaseIndentButton, &QToolButton::clicked, this, &VLTextTool::increaseIndent);
    connect(m_ui->decreaseIndentButton, &QToolButton::clicked, this, &VLTextTool::decreaseIndent);
    // One slot serves the three buttons and tells them apart by sender.
    for (QToolButton *b : {m_ui->alignLeftButton, m_ui->alignCenterButton, m_ui->alignRightButton})
        connect(b, &QToolButton::clicked, this, &VLTextTool::handleAlignment);
    connect(m_ui->closeButton, &QToolButton::clicked, this, &QWidget::close);
    // toggled also fires when code calls setChecked, unlike clicked. The format methods therefore
    // run these slots and rely on blocked signals, while the alignment buttons above use clicked
    // and are not triggered by code.
    connect(m_ui->boldButton, &QToolButton::toggled, this, &VLTextTool::setBold);
    connect(m_ui->italicButton, &QToolButton::toggled, this, &VLTextTool::setItalic);
    connect(m_ui->underlineButton, &QToolButton::toggled, this, &VLTextTool::setUnderline);

    setTextColorButton(Qt::black);
    setBgColorButton(Qt::white);
    setBorderColorButton(Qt::transparent);
    connect(m_ui->fontColorButton, &QToolButton::clicked, this, &VLTextTool::showFontColorDialog);
    connect(m_ui->bgColorButton, &QToolButton::clicked, this, &VLTextTool::showBgColorDialog);
    connect(m_ui->borderColorButton, &QToolButton::clicked, this, &VLTextTool::showBorderColorDialog);
    // colorSelected comes only when the dialog is accepted, so cancelling leaves button and text
    // unchanged.
    connect(m_fontColorDialog, &QColorDialog::colorSelected, this, &VLTextTool::setTextColor);
    connect(m_bgColorDialog, &QColorDialog::colorSelected, this, &VLTextTool::setBgColor);
    connect(m_borderColorDialog, &QColorDialog::colorSelected, this, &VLTextTool::setBorderColor);
    connect(m_ui->subscriptButton, &QToolButton::toggled, this, &VLTextTool::setSubscript);
    connect(m_ui->superscriptButton, &QToolButton::toggled, this, &VLTextTool::setSuperscript);
    connect(m_ui->bulletsButton, &QToolButton::toggled, this, &VLTextTool::setBullets);

    hide();
    // Using the toolbar or its combos must not take the keyboard focus away from the text being
    // edited.
    setFocusPolicy(Qt::NoFocus);
    m_ui->fontCombo->setFocusPolicy(Qt::NoFocus);
    m_ui->fontSizeCombo->setFocusPolicy(Qt::NoFocus);

    // Family name pairs looked up by getMapEntry, from the left name to the right one and not
    // backwards.
    m_fontMap.insert(QStringLiteral("Liberation Sans"), QStringLiteral("Arial"));
    m_fontMap.insert(QStringLiteral("Free Sans"), QStringLiteral("Calibri"));
    m_fontMap.insert(QStringLiteral("DejaVu Sans"), QStringLiteral("Comic Sans MS"));
    m_fontMap.insert(QStringLiteral("Century Schoolbook L"), QStringLiteral("Century Schoolbook"));
    m_fontMap.insert(QStringLiteral("Garuda"), QStringLiteral("Helvetica"));
}

VLTextTool::~VLTextTool()
{
    // The loop takes the addresses of the two owners, so reset below clears the members
    // themselves.
    for (auto *process : {&m_keyboardProcess, &m_charmapProcess}) {
        // A running helper is disconnected first; otherwise its end would call slots of an object
        // being destroyed.
        if (*process && (*process)->state() != QProcess::NotRunning) {
            (*process)->disconnect(this);
            (*process)->terminate();
            // A polite request gets two seconds, then the process is killed and waited for up to
            // two more. Two stubborn helpers can thus hold the destructor for about eight seconds.
            if (!(*process)->waitForFinished(2000))
                (*process)->kill();
            (*process)->waitForFinished(2000);
        }
        process->reset();
    }
}

// Creates and arranges the widgets but connects nothing, so states set here cause no signals to
// the outside. The constructor does the connecting and fills the combos.
void VLTextTool::buildForm()
{
    setObjectName(QStringLiteral("VLTextTool"));
    setWindowTitle(tr("Form"));
    resize(342, 82);
    QFont formFont(QStringLiteral("Sans Serif"));
    setFont(formFont);
    auto *outer = new QGridLayout(this);
    outer->setObjectName(QStringLiteral("gridLayout_3"));

    Form &f = *m_ui;
    f.Frame = new QFrame(this);
    f.Frame->setObjectName(QStringLiteral("Frame"));
    f.Frame->setFixedSize(320, 60);
    // A style without a selector also applies to child widgets, which is why the two combos set
    // their own white background.
    f.Frame->setStyleSheet(QStringLiteral("background-color: rgb(230, 230, 230);"));
    f.Frame->setFrameShape(QFrame::Box);
    f.Frame->setFrameShadow(QFrame::Raised);
    outer->addWidget(f.Frame, 0, 0);

    // f.frame and f.Frame differ only in case. The outer one carries the border, the keyboard and
    // the close button; this inner one carries the remaining controls in a layout.
    f.frame = new QFrame(f.Frame);
    f.frame->setObjectName(QStringLiteral("frame"));
    f.frame->setGeometry(4, 4, 281, 54);
    f.frame->setFrameShape(QFrame::NoFrame);
    f.frame->setFrameShadow(QFrame::Plain);
    auto *grid2 = new QGridLayout(f.frame);
    grid2->setObjectName(QStringLiteral("gridLayout_2"));
    grid2->setContentsMargins(0, 0, 0, 0);
    grid2->setHorizontalSpacing(2);
    grid2->setVerticalSpacing(4);
    auto *grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(6);
    grid2->addLayout(grid, 0, 0);
    auto *line = new QFrame(f.frame);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setMinimumSize(3, 54);
    line->setMaximumSize(5, 54);
    grid2->addWidget(line, 0, 1);

    QWidget *p = f.frame;
    f.fontCombo = new QFontComboBox(p);
    f.fontCombo->setObjectName(QStringLiteral("fontCombo"));
    f.fontCombo->setFixedSize(120, 20);
    f.fontCombo->setToolTip(tr("Font Family"));
    f.fontCombo->setEditable(false);
    f.fontCombo->setInsertPolicy(QComboBox::NoInsert);
    f.fontCombo->setStyleSheet(QStringLiteral(
        "background-color: rgb(255, 255, 255);\nselection-background-color: rgb(85, 85, 127);"));
    f.fontSizeCombo = new QComboBox(p);
    f.fontSizeCombo->setObjectName(QStringLiteral("fontSizeCombo"));
    f.fontSizeCombo->setFixedSize(48, 20);
    f.fontSizeCombo->setToolTip(tr("Font Size"));
    // The 27 standard sizes plus the one unusual size that initFontSizeDropdown may add make 28,
    // which stays below this limit. Beyond the limit the combo would not accept more items.
    f.fontSizeCombo->setMaxCount(32);
    f.fontSizeCombo->setStyleSheet(
        QStringLiteral("color: rgb(0, 0, 0);\nbackground-color: rgb(255, 255, "
                       "255);\nselection-background-color: rgb(85, 85, 127);\n\n"));

    f.boldButton =
        makeButton(p, "boldButton", QStringLiteral(":/images/text_bold.png"), tr("Bold"), tr("B"), true);
    f.italicButton = makeButton(p, "italicButton", QStringLiteral(":/images/text_italic.png"), tr("Italic"),
                                tr("I"), true);
    f.underlineButton = makeButton(p, "underlineButton", QStringLiteral(":/images/text_underline.png"),
                                   tr("Underline"), tr("U"), true);
    f.increaseSizeButton = makeButton(p, "increaseSizeButton", QStringLiteral(":/images/text_big.png"),
                                      tr("Increase Text Size"), tr("..."));
    f.decreaseSizeButton = makeButton(p, "decreaseSizeButton", QStringLiteral(":/images/text_small.png"),
                                      tr("Decrease Text Size"), tr("..."));
    f.alignLeftButton = makeButton(p, "alignLeftButton", QStringLiteral(":/images/text_align_left.png"),
                                   tr("Align left"), tr("..."), true);
    f.alignCenterButton = makeButton(p, "alignCenterButton", QStringLiteral(":/images/text_align_center.png"),
                                     tr("Align center"), tr("..."), true);
    f.alignRightButton = makeButton(p, "alignRightButton", QStringLiteral(":/images/text_align_right.png"),
                                    tr("Align right"), tr("..."), true);
    f.increaseIndentButton =
        makeButton(p, "increaseIndentButton", QStringLiteral(":/images/text_indent_right.png"),
                   tr("Increase Indent"), tr("..."));
    f.decreaseIndentButton =
        makeButton(p, "decreaseIndentButton", QStringLiteral(":/images/text_indent_left.png"),
                   tr("Decrease Indent"), tr("..."));
    f.bulletsButton = makeButton(p, "bulletsButton", QStringLiteral(":/images/text_bullets.png"),
                                 tr("Bullets"), tr("..."), true);
    // The colour buttons get no picture here; paintColorButton composes one from an image and the
    // current colour.
    f.fontColorButton = makeButton(p, "fontColorButton", QString(), tr("Text Color"), tr("..."));
    f.bgColorButton = makeButton(p, "bgColorButton", QString(), tr("Background Color"), tr("..."));
    f.borderColorButton = makeButton(p, "borderColorButton", QString(), tr("Border Color"), tr("..."));
    f.superscriptButton = makeButton(p, "superscriptButton", QStringLiteral(":/images/text_superscript.png"),
                                     tr("Superscript"), tr("..."), true);
    f.subscriptButton = makeButton(p, "subscriptButton", QStringLiteral(":/images/text_subscript.png"),
                                   tr("Subscript"), tr("..."), true);
    f.charmapButton = makeButton(p, "charmapButton", QStringLiteral(":/images/text_symbols.png"),
                                 tr("Special Char Selection"), tr("..."));
    f.keyboardButton = makeButton(f.Frame, "keyboardButton", QStringLiteral(":/images/text_osk.png"),
                                  tr("On-Screen Keyboard"), tr("..."));
    f.keyboardButton->setMinimumSize(26, 20);
    f.keyboardButton->setMaximumSize(26, 22);
    f.keyboardButton->setIconSize(QSize(26, 16));
    // Placed by hand, outside the layouts: the inner frame ends at 4 + 281 = 285, and the button
    // runs from 288 to 314 within the 320 pixel frame. Widening one side means moving the other.
    f.keyboardButton->move(288, 22);
    f.closeButton =
        makeButton(f.Frame, "closeButton", QStringLiteral(":/images/close_button.png"), QString(), tr("X"));
    f.closeButton->setFixedSize(10, 10);
    f.closeButton->setIconSize(QSize(8, 8));
    f.closeButton->move(308, 2);

    f.alignLeftButton->setChecked(true);
    // The exclusive group keeps one alignment button checked: checking another releases the
    // previous one, also when done from code.
    auto *alignGroup = new QButtonGroup(this);
    alignGroup->setExclusive(true);
    alignGroup->addButton(f.alignLeftButton);
    alignGroup->addButton(f.alignCenterButton);
    alignGroup->addButton(f.alignRightButton);
    // The indent starts at 0, so there is nothing to take away yet.
    f.decreaseIndentButton->setEnabled(false);

    auto *row0 = new QHBoxLayout;
    row0->setObjectName(QStringLiteral("horizontalLayout_7"));
    row0->setSpacing(6);
    row0->addWidget(f.fontCombo);
    row0->addWidget(f.fontSizeCombo);
    row0->addLayout(group(0, {f.boldButton, f.italicButton, f.underlineButton}));
    row0->addLayout(group(0, {f.increaseSizeButton, f.decreaseSizeButton}));
    grid->addLayout(row0, 0, 0);
    auto *row1 = new QHBoxLayout;
    row1->setObjectName(QStringLiteral("horizontalLayout_8"));
    row1->setSpacing(8);
    row1->addLayout(group(0, {f.alignLeftButton, f.alignCenterButton, f.alignRightButton}));
    row1->addLayout(group(0, {f.increaseIndentButton, f.decreaseIndentButton}));
    row1->addWidget(f.bulletsButton);
    row1->addLayout(group(0, {f.fontColorButton, f.bgColorButton, f.borderColorButton}));
    row1->addLayout(group(0, {f.superscriptButton, f.subscriptButton}));
    row1->addWidget(f.charmapButton);
    grid->addLayout(row1, 1, 0);
}

// Searches for a default family once and keeps it in the shared font; the family name "Unknown"
// marks that the search has not happened. Callers receive a copy and cannot alter the shared font
// through it.
QFont VLTextTool::defaultFont()
{
    QFont &chosen = s_DefaultFont();
    if (chosen.family() == tr("Unknown")) {
        // This temporary combo needs the same filter as the toolbar's own font combo, or the row
        // found here would point to another font there.
        QFontComboBox box;
        box.setFontFilters(QFontComboBox::ScalableFonts);
        const QStringList candidates = {tr("MS Shell Dlg 2"),
                                        tr("Century Schoolbook L"),
                                        tr("Century Schoolbook"),
                                        tr("Sans Serif"),
                                        tr("Arial"),
                                        tr("Courier")};
        int found = -1;
        // The candidates are tried in order and the first installed one wins.
        for (const QString &name : candidates) {
            found = box.findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (found >= 0)
                break;
        }
        // With no candidate installed, findText leaves -1 and row 0 is used as the index instead.
        s_FontIndex = found >= 0 ? found : 0;
        box.setCurrentIndex(found);
        chosen = box.currentFont();
    }
    // Agrees with the "18" that the constructor selects as the default size; change the two
    // together.
    chosen.setPointSize(18);
    return chosen;
}

int VLTextTool::defaultFontIndex()
{
    // The index is valid only after the search, so this makes sure it has run.
    defaultFont();
    return s_FontIndex;
}

QString VLTextTool::getMapEntry(QString family) const
{
    // "Liberation Sans" gives "Arial"; a family that is not a key gives an empty string.
    return m_fontMap.value(family);
}

// The argument is ignored: handleFontChange reads both combos, so a change of family keeps the
// chosen size and the reverse.
void VLTextTool::fontChanged(QFont)
{
    handleFontChange();
}

void VLTextTool::fontSizeChanged(QString)
{
    // The row is read from the combo instead of using the text passed in. On the last row growing
    // is disabled, on row 0 shrinking is. While the list is empty the index is -1 and both are
    // off.
    const int index = m_ui->fontSizeCombo->currentIndex();
    m_ui->increaseSizeButton->setEnabled(index < m_ui->fontSizeCombo->count() - 1);
    m_ui->decreaseSizeButton->setEnabled(index > 0);
    handleFontChange();
}

void VLTextTool::handleFontChange()
{
    QFont font = m_ui->fontCombo->currentFont();
    const double size = m_ui->fontSizeCombo->currentText().toDouble();
    // Text that is empty or not a positive number falls back to 18.
    font.setPointSize(size > 0 ? int(size) : 18);
    update();
    // The font carries the family and size from the combos; bold, italic and underline travel by
    // their own signals.
    emit signalFontChanged(font);
}

void VLTextTool::increaseFontSize()
{
    const int index = m_ui->fontSizeCombo->currentIndex();
    if (index < m_ui->fontSizeCombo->count() - 1)
        m_ui->fontSizeCombo->setCurrentIndex(index + 1);
}

void VLTextTool::decreaseFontSize()
{
    const int index = m_ui->fontSizeCombo->currentIndex();
    if (index > 0)
        m_ui->fontSizeCombo->setCurrentIndex(index - 1);
}

// Rebuilds the list so that an unusual size added by an earlier call disappears. Doing so moves
// the current row and fires fontSizeChanged on the way, so a caller that does not block signals
// announces in-between sizes.
void VLTextTool::initFontSizeDropdown(int size)
{
    QComboBox *box = m_ui->fontSizeCombo;
    box->clear();
    box->addItems(fontSizes());
    const QString text = QString::number(size);
    int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    qDebug() << "\nFontChanged, size:" << text << " at ix:" << index;
    // A size of 13 is not in the list, so it is put in as row 0 and selected; 24 is found and
    // selected where it stands.
    if (index < 0) {
        box->insertItem(0, text);
        index = 0;
    }
    box->setCurrentIndex(index);
}

void VLTextTool::increaseIndent()
{
    // The count stops at 10: 9 becomes 10 and 10 stays. The signal goes out in either case, and
    // the buttons are enabled or disabled later by currentBlockFormatChanged.
    if (m_indent <= 9)
        ++m_indent;
    emit signalIncreaseIndent();
}

void VLTextTool::decreaseIndent()
{
    // The count does not go below 0, but the signal is still sent.
    if (m_indent > 0)
        --m_indent;
    emit signalDecreaseIndent();
}

void VLTextTool::handleAlignment()
{
    // sender is set only while a signal is being delivered. A direct call finds none of the three
    // buttons and returns with nothing changed.
    QObject *button = sender();
    if (button == m_ui->alignLeftButton) {
        m_alignment = Qt::AlignLeft;
        m_alignmentName = tr("left");
    } else if (button == m_ui->alignCenterButton) {
        m_alignment = Qt::AlignCenter;
        m_alignmentName = tr("center");
    } else if (button == m_ui->alignRightButton) {
        m_alignment = Qt::AlignRight;
        m_alignmentName = tr("right");
    } else {
        return;
    }
    // setChecked does not fire clicked, so these calls cannot bring control back into this slot.
    for (QToolButton *b : {m_ui->alignLeftButton, m_ui->alignCenterButton, m_ui->alignRightButton})
        if (b != button)
            b->setChecked(false);
    emit signalAlignmentChanged(m_alignment);
}

void VLTextTool::setBold(bool on)
{
    // No state is kept here; the button's checked state is the record, and this passes it on.
    emit signalBoldChanged(on);
}
void VLTextTool::setItalic(bool on)
{
    emit signalItalicChanged(on);
}
void VLTextTool::setUnderline(bool on)
{
    emit signalUnderlineChanged(on);
}
void VLTextTool::setBullets(bool on)
{
    emit signalBulletChanged(on);
}

void VLTextTool::setSuperscript(bool on)
{
    // Unchecking the other button first runs its slot at once, so listeners hear that subscript is
    // off before they hear that superscript is on. Switching off leaves the other button alone, so
    // the two slots do not call each other endlessly.
    if (on)
        m_ui->subscriptButton->setChecked(false);
    emit signalSuperscriptChanged(on);
}

void VLTextTool::setSubscript(bool on)
{
    // Mirrors setSuperscript, with the same order of signals.
    if (on)
        m_ui->superscriptButton->setChecked(false);
    emit signalSubscriptChanged(on);
}

// Draws the picture in the upper 60 rows of a 50 by 80 icon and a band of the colour in the lower
// 20. A fully transparent colour leaves the band empty.
void VLTextTool::paintColorButton(QToolButton *button, const QString &picture, const QColor &color)
{
    QPixmap pixmap(50, 80);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // The rectangle's last value is a height, so it reaches past the pixmap; clipping leaves rows
    // 60 to 79.
    painter.fillRect(QRect(0, 60, 50, 80), color);
    const QPixmap base = QIcon(picture).pixmap(42, 42);
    // If the picture does not load, the colour band alone still makes a usable icon.
    if (!base.isNull())
        painter.drawPixmap(QRect(0, 0, 50, 60), base);
    // The painter has to finish before the pixmap is copied into an icon.
    painter.end();
    button->setIcon(QIcon(pixmap));
}

// This and the next two only repaint a button. reset uses them to show a colour without announcing
// it, as does the character format update for the text colour.
void VLTextTool::setTextColorButton(QColor color)
{
    paintColorButton(m_ui->fontColorButton, QStringLiteral(":/images/text_color2.png"), color);
}

void VLTextTool::setBgColorButton(QColor color)
{
    paintColorButton(m_ui->bgColorButton, QStringLiteral(":/images/text_bg_color2.png"), color);
}

void VLTextTool::setBorderColorButton(QColor color)
{
    paintColorButton(m_ui->borderColorButton, QStringLiteral(":/images/text_border_color2.png"), color);
}

// Reached from the accepted colour dialog: repaints the button and also tells the listeners, as do
// the two methods after it.
void VLTextTool::setTextColor(QColor color)
{
    setTextColorButton(color);
    emit signalTextColorChanged(color);
}

void VLTextTool::setBgColor(QColor color)
{
    setBgColorButton(color);
    emit signalBgColorChanged(color);
}

void VLTextTool::setBorderColor(QColor color)
{
    setBorderColorButton(color);
    emit signalBorderColorChanged(color);
}

void VLTextTool::runColorDialog(QColorDialog *dialog)
{
    // Set before the dialog opens and not cleared here. The chosen colour does not come back
    // through this call but through the dialog's colorSelected signal.
    m_colorDialogShown = true;
    ModalQuestions::instance().runDialog(dialog);
}

void VLTextTool::showFontColorDialog()
{
    runColorDialog(m_fontColorDialog);
}
void VLTextTool::showBgColorDialog()
{
    runColorDialog(m_bgColorDialog);
}
void VLTextTool::showBorderColorDialog()
{
    runColorDialog(m_borderColorDialog);
}

// Shows the character format at the text cursor. Setting the widgets runs their slots, so without
// the block each update would be sent back as if the user had asked for it.
void VLTextTool::currentCharFormatChanged(const QTextCharFormat &format)
{
    const bool wasBlocked = blockSignals(true);
    const QFont font = format.font();
    // QFontInfo names the family really in use, since the requested one may not be installed and
    // so not be in the combo. If it is not found either, the combo has no current row.
    m_ui->fontCombo->setCurrentIndex(
        m_ui->fontCombo->findText(QFontInfo(font).family(), Qt::MatchExactly | Qt::MatchCaseSensitive));
    initFontSizeDropdown(font.pointSize());
    // Only the exact Bold weight counts; a lighter or heavier weight shows the button released.
    m_ui->boldButton->setChecked(format.fontWeight() == QFont::Bold);
    m_ui->italicButton->setChecked(format.fontItalic());
    m_ui->underlineButton->setChecked(format.fontUnderline());
    // A format without a foreground colour yields a default brush, whose colour is black.
    const QColor color = format.foreground().color();
    setTextColorButton(color);
    // Makes the dialog open on the colour of the text at the cursor.
    m_fontColorDialog->setCurrentColor(color);
    // The format has a single vertical alignment, so at most one of these is true, in line with
    // the slots that release the opposite button.
    m_ui->superscriptButton->setChecked(format.verticalAlignment() == QTextCharFormat::AlignSuperScript);
    m_ui->subscriptButton->setChecked(format.verticalAlignment() == QTextCharFormat::AlignSubScript);
    // Restores the earlier state instead of plainly unblocking, so a caller that had already
    // blocked signals stays blocked.
    blockSignals(wasBlocked);
}

void VLTextTool::currentBlockFormatChanged(const QTextBlockFormat &format)
{
    const bool wasBlocked = blockSignals(true);
    const int indent = format.indent();
    // Matches the counter's range: at indent 10 increasing is off, at 0 decreasing is off.
    m_ui->increaseIndentButton->setEnabled(indent < 10);
    m_ui->decreaseIndentButton->setEnabled(indent > 0);
    const int a = int(format.alignment());
    // Keeps the bits for left (1), right (2) and horizontal centre (4) and drops the vertical
    // ones. Qt::AlignCenter is 132, and 132 & 7 gives 4.
    const int h = a & 7;
    // A block whose alignment was not set reports 0 and is treated as left.
    const bool left = a == 0 || h == 1;
    if (left)
        m_ui->alignLeftButton->setChecked(true);
    if (h == 4)
        m_ui->alignCenterButton->setChecked(true);
    if (h == 2)
        m_ui->alignRightButton->setChecked(true);
    // A centred block is stored here as 4, without the vertical bit, while handleAlignment stores
    // the full Qt::AlignCenter. Code comparing the two needs the same mask.
    m_alignment = Qt::Alignment(QFlag(a == 0 ? 1 : h));
    m_alignmentName = left ? tr("left") : h == 4 ? tr("center") : tr("right");
    qDebug() << "blockfmt now:" << m_alignmentName;
    blockSignals(wasBlocked);
}

void VLTextTool::currentListFormatChanged(const QTextList *list)
{
    const bool wasBlocked = blockSignals(true);
    // A null list means the cursor is in no list. Lists with another marker, numbered ones for
    // example, also show the button released.
    m_ui->bulletsButton->setChecked(list && list->format().style() == QTextListFormat::ListDisc);
    blockSignals(wasBlocked);
}

// Returns the toolbar to its starting state without telling listeners, so the text itself is not
// changed. With all false, the font, size and colours stay, while styles, alignment, indent and
// list are cleared.
void VLTextTool::reset(bool all)
{
    const bool wasBlocked = blockSignals(true);
    if (all) {
        m_ui->fontCombo->setCurrentIndex(s_FontIndex);
        m_ui->fontSizeCombo->setCurrentIndex(m_defaultSizeIndex);
        setTextColorButton(Qt::black);
        setBgColorButton(Qt::white);
        setBorderColorButton(Qt::transparent);
    }
    for (QToolButton *b : {m_ui->boldButton, m_ui->italicButton, m_ui->underlineButton})
        b->setChecked(false);
    m_ui->alignLeftButton->setChecked(true);
    m_ui->decreaseIndentButton->setEnabled(false);
    for (QToolButton *b : {m_ui->subscriptButton, m_ui->superscriptButton, m_ui->bulletsButton})
        b->setChecked(false);
    blockSignals(wasBlocked);
    m_indent = 0;
    m_alignment = Qt::AlignLeft;
    m_alignmentName = tr("left");
}

void VLTextTool::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // Remembers where inside the window it was grabbed. Grabbed 30 right and 10 down from the
        // corner, a cursor at 500, 300 puts the corner at 470, 290. Global positions are used
        // because local ones shift as the window moves.
        m_dragOffset = event->globalPos() - frameGeometry().topLeft();
        event->accept();
    }
}

void VLTextTool::mouseMoveEvent(QMouseEvent *event)
{
    // Move events carry the held buttons in buttons, not in button. m_dragging also demands that
    // the press was handled here and not by a child widget.
    if ((event->buttons() & Qt::LeftButton) && m_dragging) {
        move(event->globalPos() - m_dragOffset);
        event->accept();
    }
}

void VLTextTool::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
}

void VLTextTool::keyPressEvent(QKeyEvent *event)
{
    // Escape hides the toolbar and keeps its state; other keys are ignored so that they pass on to
    // the parent.
    if (event->key() == Qt::Key_Escape)
        hide();
    else
        event->ignore();
}

void VLTextTool::enterEvent(QEvent *)
{
    // Kept for leaveEvent, which puts back the cursor that applied before the arrow.
    m_savedCursor = cursor();
    setCursor(Qt::ArrowCursor);
}

void VLTextTool::leaveEvent(QEvent *)
{
    setCursor(m_savedCursor);
}

void VLTextTool::launchKeyboard()
{
    // A command set in keyboardCommand takes precedence over the search.
    QStringList command = keyboardCommand;
    if (command.isEmpty()) {
        const QString found = firstOnPath(keyboardCandidates());
        // With nothing found, a name is started anyway: the start fails, and keyboardStateChanged
        // then shows the message about the missing program.
        command = QStringList{found.isEmpty() ? keyboardCandidates().constFirst() : found};
    }
    launch(m_keyboardProcess, command, true);
}

void VLTextTool::launchCharmap()
{
    QStringList command = charmapCommand;
    if (command.isEmpty()) {
        const QString found = firstOnPath(charmapCandidates());
        // The fallback name lies outside the candidate list; if it cannot be started,
        // charmapStateChanged reports it.
        command = QStringList{found.isEmpty() ? QStringLiteral("charmap") : found};
    }
    launch(m_charmapProcess, command, false);
}

// Starts a helper unless it is already running. The command must not be empty, as its first entry
// is the program; both callers see to that.
void VLTextTool::launch(std::unique_ptr<QProcess> &process, const QStringList &command, bool keyboard)
{
    // Created and connected once, then reused for later starts, so the signals are not connected
    // twice. The object name and the environment stay those of the first launch.
    if (!process) {
        process = std::make_unique<QProcess>();
        if (keyboard) {
            connect(process.get(), &QProcess::started, this, &VLTextTool::keyboardStarted);
            connect(process.get(), QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
                    &VLTextTool::keyboardFinished);
            connect(process.get(), &QProcess::stateChanged, this, &VLTextTool::keyboardStateChanged);
        } else {
            connect(process.get(), &QProcess::started, this, &VLTextTool::charmapStarted);
            connect(process.get(), QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
                    &VLTextTool::charmapFinished);
            connect(process.get(), &QProcess::stateChanged, this, &VLTextTool::charmapStateChanged);
        }
        process->setObjectName(command.join(QLatin1Char(' ')) + QStringLiteral("Process"));
        process->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    } else if (process->state() != QProcess::NotRunning) {
        // A second click while the helper is starting or running does nothing.
        return;
    }
    // An argument list, never a shell line.
    process->start(command.constFirst(), command.mid(1), QIODevice::ReadWrite);
}

void VLTextTool::keyboardStarted()
{
    qDebug() << "keyboard Started";
    m_keyboardRunning = true;
    emit signalKeyboardStarted();
}

void VLTextTool::charmapStarted()
{
    qDebug() << "charmap Started";
    m_charmapRunning = true;
}

void VLTextTool::keyboardFinished(int exitCode, QProcess::ExitStatus status)
{
    // Reached only by a program that had started. One that could not be started does not emit
    // finished, which is why the warning sits in the state handler.
    qDebug() << "virtual keyboard exitCode" << exitCode;
    qDebug() << "virtual keyboard exitStatus" << status;
}

void VLTextTool::charmapFinished(int exitCode, QProcess::ExitStatus status)
{
    qDebug() << "charmap exitCode" << exitCode;
    qDebug() << "charmap exitStatus" << status;
}

// Tells a failed start from a normal end. A missing program goes from Starting straight to
// NotRunning with the flag still false, and the warning appears; one that ran has set the flag,
// and its end passes silently.
void VLTextTool::keyboardStateChanged(QProcess::ProcessState state)
{
    switch (state) {
    case QProcess::Starting:
        qDebug() << "keyboard is Starting";
        // Cleared at each start, because the flag stays true after a normal end and would hide a
        // later failure.
        m_keyboardRunning = false;
        break;
    case QProcess::Running:
        qDebug() << "keyboard is Running";
        m_keyboardRunning = true;
        break;
    case QProcess::NotRunning:
        qDebug() << "keyboard is Not Running";
        if (!m_keyboardRunning)
            ModalQuestions::instance().message(
                QMessageBox::Warning, this, tr("Virtual Keyboard Not Found"),
                tr("Please tell your system administrator to install an on-screen keyboard program(e.g. "
                   "'xvkbd', or 'florence' on Linux, 'osk.exe' on Windows)"),
                QMessageBox::Ok, QMessageBox::Ok);
        break;
    }
}

// Works as keyboardStateChanged does, with a flag of its own, so the two helpers can start and end
// independently.
void VLTextTool::charmapStateChanged(QProcess::ProcessState state)
{
    switch (state) {
    case QProcess::Starting:
        qDebug() << "charmap is Starting";
        m_charmapRunning = false;
        break;
    case QProcess::Running:
        qDebug() << "charmap is Running";
        m_charmapRunning = true;
        break;
    case QProcess::NotRunning:
        qDebug() << "charmap is Not Running";
        if (!m_charmapRunning)
            ModalQuestions::instance().message(
                QMessageBox::Warning, this, tr("Charactor Selector Not Found"),
                tr("Please tell your system administrator to install a special charactor selector "
                   "program\n(e.g. 'kcharselect', 'charmap' on Linux, 'charmap' on Windows)"),
                QMessageBox::Ok, QMessageBox::Ok);
        break;
    }
}
