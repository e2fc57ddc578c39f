/*
 * Builds the gallery panel and lays it out for either the bottom or the top of its window. A click
 * in the category bar runs from a tool button to choose, which highlights the button and passes
 * its name to the list frame. The resize tab does no resizing itself: it reports press and release
 * to the window and leaves the press position with the panel. setupui builds the bottom layout,
 * and toggleGalleryPanel turns it into the top one and back by swapping rows, margins and styles.
 * The first category is not loaded until loadGallery is called.
 */
#include "gallerypanel.h"

#include "gallerylistview.h"
#include "gallerylistviewwidget.h"
#include "panelwindow.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Tab pictures for the two placements: the first goes with position 1, the second with position 0.
const char *const kTabBottom = "QWidget {\nbackground-image: url(:/Gallery/images/GalleryTabBtm.png);}";
const char *const kTabTop = "QWidget {\nbackground-image: url(:/Gallery/images/GalleryTabTop.png);}";

} // namespace

// --- GalleryList ----------------------------------------------------------------------

GalleryList::GalleryList(QWidget *parent) : QPushButton(parent)
{
    // A default look that a later setStyleSheet on the same button replaces, as the panel does for
    // the first of its two source buttons.
    setStyleSheet(QStringLiteral("QPushButton {color: rgb(255,255,255);\ntext-align: left;}"));
}

// --- ResizeTab ------------------------------------------------------------------------

ResizeTab::ResizeTab(GalleryPanel *panel, GalleryWindow *window, QWidget *firstParent)
    : QLabel(firstParent), m_panel(panel), m_window(window)
{
}

void ResizeTab::mousePressEvent(QMouseEvent *event)
{
    if (m_window)
        m_window->setGalleryResizing(true);
    // The y is relative to the tab, not to the panel or the window. The window may be null here,
    // but the panel must exist.
    m_panel->setPressY(event->pos().y());
    // Left unaccepted so that the press reaches the window too.
    QLabel::mousePressEvent(event);
}

void ResizeTab::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_window) {
        // Cleared before adjustGallerySize, so the final adjustment runs with the drag already
        // marked as ended.
        m_window->setGalleryResizing(false);
        m_window->adjustGallerySize();
    }
    QLabel::mouseReleaseEvent(event);
}

void ResizeTab::mouseMoveEvent(QMouseEvent *event)
{
    // The tab takes no action on a move; the drag is known to the window through the flag set on
    // press.
    QLabel::mouseMoveEvent(event);
}

void ResizeTab::enterEvent(QEvent *event)
{
    setCursor(Qt::SizeVerCursor);
    QLabel::enterEvent(event);
}

void ResizeTab::leaveEvent(QEvent *event)
{
    setCursor(Qt::ArrowCursor);
    QLabel::leaveEvent(event);
}

// --- SemiTransparentWidget ----------------------------------------------------------------

SemiTransparentWidget::SemiTransparentWidget(QWidget *parent, int level) : QWidget(parent), m_level(level) {}

// Paints from a lighter to a darker grey, both about 90% opaque (229 of 255). At level 1 the
// lighter end is at the top; at other levels the two points are exchanged, so the shading mirrors
// when the panel changes sides.
void SemiTransparentWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPointF top(0, 0);
    const QPointF bottom(0, height());
    QLinearGradient gradient(m_level == 1 ? top : bottom, m_level == 1 ? bottom : top);
    gradient.setColorAt(0, QColor(110, 119, 127, 229));
    gradient.setColorAt(1, QColor(60, 70, 79, 229));
    painter.fillRect(rect(), gradient);
}

// --- GalleryToolBar ---------------------------------------------------------------------

GalleryToolBar::GalleryToolBar(GalleryWindow *window, GalleryPanel *panel, int position)
    : QWidget(panel), m_window(window), m_panel(panel), m_position(position)
{
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(5);
    layout->setContentsMargins(0, 0, 0, 0);
    // Must keep the order of galleryCategories, because button i takes its name and picture from
    // entry i and its slot from handlers[i]. Button 3, for example, shows entry 3 and is connected
    // to loadHistroy, which calls choose(3). Moving a row in one table alone would make a button
    // open another category.
    void (GalleryToolBar::*handlers[13])() = {
        &GalleryToolBar::loadArtDesign, &GalleryToolBar::loadGeography,  &GalleryToolBar::loadHealth,
        &GalleryToolBar::loadHistroy,   &GalleryToolBar::loadLiterature, &GalleryToolBar::loadMath,
        &GalleryToolBar::loadMusic,     &GalleryToolBar::loadRecGames,   &GalleryToolBar::loadSicence,
        &GalleryToolBar::loadClassTool, &GalleryToolBar::loadTemplate,   &GalleryToolBar::loadDynamicContent,
        &GalleryToolBar::loadTipTricks};
    for (int i = 0; i < 13; ++i) {
        auto *button = new QToolButton(this);
        const QString name = QObject::tr(galleryCategories[i].name);
        button->setIcon(QIcon(QString::fromLatin1(galleryCategories[i].picture)));
        // More than a label: choose passes this object name to the list frame, which looks the
        // category up by it. It must stay the translated name that galleryCategoryIndex expects.
        button->setObjectName(name);
        button->setToolTip(name);
        button->setFixedSize(35, 35);
        button->setIconSize(QSize(30, 30));
        connect(button, &QToolButton::clicked, this, handlers[i]);
        layout->addWidget(button);
        m_buttons[i] = button;
    }
    resetToolButtons();
    // Marks the first category without loading it; GalleryPanel::loadGallery does the loading.
    setButtonWhiteBackground(m_buttons[0]);
}

GalleryToolBar::~GalleryToolBar() = default;

// This slot and the twelve after it differ only in the table index they pass to choose.
void GalleryToolBar::loadArtDesign()
{
    choose(0);
}
void GalleryToolBar::loadGeography()
{
    choose(1);
}
void GalleryToolBar::loadHealth()
{
    choose(2);
}
void GalleryToolBar::loadHistroy()
{
    choose(3);
}
void GalleryToolBar::loadLiterature()
{
    choose(4);
}
void GalleryToolBar::loadMath()
{
    choose(5);
}
void GalleryToolBar::loadMusic()
{
    choose(6);
}
void GalleryToolBar::loadRecGames()
{
    choose(7);
}
void GalleryToolBar::loadSicence()
{
    choose(8);
}
void GalleryToolBar::loadClassTool()
{
    choose(9);
}
void GalleryToolBar::loadTemplate()
{
    choose(10);
}
void GalleryToolBar::loadDynamicContent()
{
    choose(11);
}
void GalleryToolBar::loadTipTricks()
{
    choose(12);
}

void GalleryToolBar::choose(int index)
{
    // Clears the old highlight first, since setButtonWhiteBackground styles one button and leaves
    // the others as they are.
    resetToolButtons();
    setButtonWhiteBackground(m_buttons[index]);
    // The panel creates this bar before its list frame, so the frame can still be null. When the
    // chosen category is already current, the frame returns without reloading.
    if (m_panel && m_panel->listFrame())
        m_panel->listFrame()->loadGallery(m_buttons[index]->objectName());
}

void GalleryToolBar::resetToolButtons()
{
    for (QToolButton *button : m_buttons)
        button->setStyleSheet(QStringLiteral("QToolButton {background: transparent;}"));
}

void GalleryToolBar::setButtonWhiteBackground(QToolButton *button)
{
    // Remembered so that setGalleryPanelPos can restyle the same button after a move.
    m_selected = button;
    if (!button)
        return;
    // Rounds the corners facing away from the list and keeps those next to it square. At position
    // 1 the bar is above the list, so the top corners are round; otherwise the bar is below and
    // the bottom ones are.
    const QString corners = m_position == 1
        ? QStringLiteral("border-top-left-radius: 6px; border-top-right-radius: 6px;"
                         " border-bottom-left-radius: 0px; border-bottom-right-radius: 0px;")
        : QStringLiteral("border-bottom-left-radius: 6px; border-bottom-right-radius: 6px;"
                         " border-top-left-radius: 0px; border-top-right-radius: 0px;");
    button->setStyleSheet(QStringLiteral("QToolButton {background: rgb(242,242,242);"
                                         " border-width: 1px; border-style: solid;"
                                         " border-color: rgb(90,91,93); ")
                          + corners + QLatin1Char('}'));
}

void GalleryToolBar::setGalleryPanelPos(int position)
{
    m_position = position;
    // Only the selected button's style depends on the position; the transparent ones need no
    // change.
    setButtonWhiteBackground(m_selected);
}

// --- GalleryPanel -------------------------------------------------------------------------

GalleryPanel::GalleryPanel(QWidget *parent, GalleryWindow *window, const QString &root, int position)
    : QWidget(parent), m_window(window), m_root(root), m_position(position)
{
    setupui();
}

GalleryPanel::~GalleryPanel()
{
    // Removed while the panel's other widgets still exist, because the frame and its list are
    // given pointers to the panel and the window. The frame's destructor deletes the list in turn.
    delete m_listFrame;
    m_listFrame = nullptr;
}

void GalleryPanel::setupui()
{
    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setSpacing(0);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);

    m_tabRow = new QWidget;
    m_tabRow->setStyleSheet(QStringLiteral("QWidget {\nbackground: transparent;}"));
    auto *tabLayout = new QHBoxLayout(m_tabRow);
    tabLayout->setSpacing(0);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    m_tab = new ResizeTab(this, m_window, this);
    m_tab->setFixedSize(90, 20);
    m_tab->setStyleSheet(QString::fromLatin1(kTabBottom));
    tabLayout->addItem(new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Minimum));
    tabLayout->addWidget(m_tab);
    tabLayout->addItem(new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_body = new SemiTransparentWidget(this, m_position);
    m_body->setMinimumHeight(250);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setSpacing(0);
    m_bodyLayout->setContentsMargins(10, 0, 10, 10);

    m_categoryRow = new QWidget;
    m_categoryRow->setFixedHeight(47);
    m_categoryRow->setStyleSheet(
        QStringLiteral("QWidget {\nborder-width: 0px;\nbackground: transparent; \n}"));
    m_categoryRowLayout = new QHBoxLayout(m_categoryRow);
    m_categoryRowLayout->setSpacing(4);
    m_categoryRowLayout->setContentsMargins(2, 13, 2, 0);
    // Built for position 1 like the rest of setupui; a panel meant for the top is corrected by the
    // toggle at the end.
    m_categoryBar = new GalleryToolBar(m_window, this, 1);
    m_categoryBar->setFixedWidth(520);
    m_closeButton = new QPushButton;
    m_closeButton->setIcon(QIcon(QStringLiteral(":/Gallery/images/dismiss.png")));
    m_closeButton->setObjectName(QStringLiteral("GalleryClose"));
    m_closeButton->setToolTip(tr("Close Gallery"));
    m_closeButton->setFlat(true);
    m_closeButton->setIconSize(QSize(35, 35));
    m_categoryRowLayout->addItem(new QSpacerItem(144, 47, QSizePolicy::Fixed, QSizePolicy::Fixed));
    m_categoryRowLayout->addWidget(m_categoryBar);
    m_categoryRowLayout->addItem(new QSpacerItem(15, 15, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_categoryRowLayout->addWidget(m_closeButton);
    // Without a window there is nothing to close, so the button stays unconnected.
    if (m_window)
        connect(m_closeButton, &QPushButton::clicked, this, [this] { m_window->closeGallery(); });

    m_listArea = new QWidget;
    m_listArea->setStyleSheet(QStringLiteral(
        "QWidget {\nbackground: transparent;\nborder-width: 1px;\nborder-color: rgb(90,91,93);\n"
        "border-radius: 6px; \n}"));
    auto *hLayout = new QHBoxLayout(m_listArea);
    hLayout->setObjectName(QStringLiteral("hLayout"));
    hLayout->setSpacing(1);
    hLayout->setContentsMargins(0, 0, 0, 0);
    m_sourceColumn = new QWidget;
    m_sourceColumn->setFixedWidth(134);
    m_sourceColumn->setStyleSheet(QStringLiteral(
        "QWidget {\nbackground: transparent;\nborder-width: 1px;\nborder-color: rgb(90,91,93); \n}"));
    auto *sourceLayout = new QVBoxLayout(m_sourceColumn);
    sourceLayout->setSpacing(10);
    sourceLayout->setContentsMargins(10, 10, 10, 10);
    m_gallerySource = new GalleryList(m_sourceColumn);
    m_gallerySource->setText(tr("Orvix Gallery"));
    m_gallerySource->setFlat(true);
    m_gallerySource->setFixedSize(120, 23);
    m_gallerySource->setStyleSheet(
        QStringLiteral("QPushButton {\nfont-family: Myriad Pro;\nfont-size: 11px;\ncolor: rgb(0,0,0);\n"
                       "background: qlineargradient(x1:0 y1:0 x2:0 y2:1, stop:0 #FFDF82, stop:1 #CB7901);}"));
    m_ownSource = new GalleryList(m_sourceColumn);
    m_ownSource->setText(tr("My Gallery"));
    m_ownSource->setFlat(true);
    m_ownSource->setFixedSize(120, 23);
    m_ownSource->hide();
    sourceLayout->addWidget(m_gallerySource);
    sourceLayout->addWidget(m_ownSource);
    sourceLayout->addItem(new QSpacerItem(5, 5, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto *listHolder = new QWidget;
    listHolder->setStyleSheet(
        QStringLiteral("QWidget {\nbackground-color: rgb(242, 242, 242);\nborder-width: 1px;\n}"));
    auto *holderLayout = new QVBoxLayout(listHolder);
    m_listFrame = new GalleryListViewWidget(m_window, this, m_root);
    holderLayout->addWidget(m_listFrame);
    hLayout->addWidget(m_sourceColumn);
    hLayout->addWidget(listHolder);

    m_bodyLayout->addWidget(m_categoryRow);
    m_bodyLayout->addWidget(m_listArea);
    m_mainLayout->addWidget(m_tabRow);
    m_mainLayout->addWidget(m_body);
    if (m_position != 1) {
        // Built for the bottom; the top puts every row the other way round.
        m_position = 1;
        // toggleGalleryPanel swaps rows only when its target differs from m_position, which is why
        // that was set to 1 just before. Had it stayed 0, the styles would change but the rows
        // would keep the bottom order.
        toggleGalleryPanel(0, false);
    }
}

// Moves the panel between bottom (1) and top (any other value, stored as 0) without rebuilding a
// widget. A call with the current position skips the swap but still applies margins and heights,
// so it can be used for a change of fullScreen alone.
void GalleryPanel::toggleGalleryPanel(int position, bool fullScreen)
{
    const int target = position == 1 ? 1 : 0;
    if (target != m_position) {
        // Both layouts hold exactly two rows, so moving the first to the end reverses them: tab
        // and body become body and tab, category row and list area become list area and category
        // row. A second move restores the order. A third row in either layout would break this, as
        // one step would then rotate the rows instead of reversing them.
        for (QVBoxLayout *layout : {m_mainLayout, m_bodyLayout}) {
            QLayoutItem *first = layout->takeAt(0);
            if (first)
                layout->addItem(first);
        }
    }
    if (target == 1) {
        m_tab->setStyleSheet(QString::fromLatin1(kTabBottom));
        m_body->setLevel(1);
        m_categoryRowLayout->setContentsMargins(2, 13, 2, 0);
        m_categoryBar->setGalleryPanelPos(1);
        // In full screen the bottom margin and the minimum height both grow by 60, so the rows
        // keep the same least space: 250 - 10 and 310 - 70 both leave 240.
        m_bodyLayout->setContentsMargins(10, 0, 10, fullScreen ? 70 : 10);
        m_body->setMinimumHeight(fullScreen ? 310 : 250);
    } else {
        m_body->setMinimumHeight(fullScreen ? 310 : 250);
        m_tab->setStyleSheet(QString::fromLatin1(kTabTop));
        m_body->setLevel(0);
        // At the top the margins do not depend on fullScreen, so the extra 60 of minimum height
        // goes to the rows.
        m_bodyLayout->setContentsMargins(10, 10, 10, 0);
        // The 13 pixel gap changes sides with the row, staying on the edge away from the list so
        // that the selected button still adjoins it.
        m_categoryRowLayout->setContentsMargins(2, 0, 2, 13);
        m_categoryBar->setGalleryPanelPos(0);
    }
    // Stored after the swap, because the test at the start compares the target with the old
    // position.
    m_position = target;
    m_fullScreenLayout = fullScreen;
}

// Loads the first category once. Later calls return at once and so leave a category chosen since
// then in place. The name is translated in the same way as the bar's object names, so both routes
// give the list the same key.
void GalleryPanel::loadGallery()
{
    if (m_loaded)
        return;
    m_listFrame->loadGallery(QObject::tr(galleryCategories[0].name));
    m_loaded = true;
}

void GalleryPanel::enterEvent(QEvent *event)
{
    // Kept for leaveEvent to put back. The arrow applies over children that set no cursor of their
    // own; the resize tab sets its own.
    m_savedCursor = cursor();
    setCursor(Qt::ArrowCursor);
    QWidget::enterEvent(event);
}

void GalleryPanel::leaveEvent(QEvent *event)
{
    setCursor(m_savedCursor);
    QWidget::leaveEvent(event);
}
