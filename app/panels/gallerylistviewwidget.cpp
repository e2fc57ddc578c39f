/*
 * Builds the frame around one gallery grid and carries commands between the header controls and
 * the GalleryListView inside it. A category name enters through loadGallery, which tells the list,
 * updates the header and then has the list load its contents. An entry picked in the box, a slider
 * move or an arrow click reaches the list through signals. The remaining setters let code holding
 * a frame pointer, which the list is given at construction, change the controls without a user
 * action. That pointer is handed over before setupui has finished, so the order of building
 * matters.
 */
#include "gallerylistviewwidget.h"

#include "gallerylistview.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

QLabel *sizeSquare(int side)
{
    auto *label = new QLabel;
    label->setFixedSize(side, side);
    label->setStyleSheet(QStringLiteral("QLabel {background: white; border: 1px solid #CCCCCC;}"));
    return label;
}

QPushButton *arrowButton(const char *name, const char *icon)
{
    auto *button = new QPushButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(QIcon(QString::fromLatin1(icon)));
    button->setIconSize(QSize(15, 28));
    button->setFlat(true);
    // Stays hidden until showPreviousButton or showNextButton turns it on.
    button->hide();
    return button;
}

} // namespace

GalleryListViewWidget::GalleryListViewWidget(GalleryWindow *window, GalleryPanel *panel, const QString &root)
    : QWidget(nullptr), m_window(window), m_panel(panel), m_root(root)
{
    setupui();
}

GalleryListViewWidget::~GalleryListViewWidget()
{
    // Deleted here, while the frame's other controls still exist, because the list holds a pointer
    // to this frame. Left to the QWidget base, it would be destroyed only after this class's part
    // had ended. Deleting a child also takes it off its parent, so it is not deleted twice.
    delete m_list;
    m_list = nullptr;
}

void GalleryListViewWidget::setupui()
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *header = new QWidget;
    header->setFixedHeight(30);
    header->setContentsMargins(0, 0, 0, 0);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setSpacing(9);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    QFont font(QStringLiteral("Myriad Pro"), 12);
    m_categoryPicture = new QLabel;
    // Puts category 0 in the header only; the list is told of a category in loadGallery.
    m_categoryPicture->setPixmap(QPixmap(QString::fromLatin1(galleryCategories[0].picture))
                                     .scaled(25, 25, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_categoryName = new QLabel(QObject::tr(galleryCategories[0].name));
    m_categoryName->setObjectName(QStringLiteral("labelGalleryFolder"));
    m_categoryName->setStyleSheet(QStringLiteral("QLabel {color: #666666;}"));
    m_categoryName->setFont(font);
    m_subfolderBox = new QComboBox;
    m_subfolderBox->setMinimumWidth(300);
    m_subfolderBox->setFixedHeight(25);
    m_subfolderBox->setFont(font);
    m_subfolderBox->setStyleSheet(
        QStringLiteral("QComboBox {border: 1px solid gray; border-radius: 6px;}"
                       "QComboBox QAbstractItemView {color: white; background: #666666;"
                       " selection-color: #666666; selection-background-color: white;}"));
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setObjectName(QStringLiteral("Slider"));
    m_slider->setRange(40, 80);
    m_slider->setPageStep(10);
    // Set before valueChanged is connected below, so the starting value does not reach the list as
    // a user's resize.
    m_slider->setValue(80);
    m_slider->setMaximumWidth(160);
    headerLayout->addWidget(m_categoryPicture);
    headerLayout->addWidget(m_categoryName);
    headerLayout->addWidget(m_subfolderBox);
    headerLayout->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    headerLayout->addWidget(sizeSquare(6));
    headerLayout->addWidget(m_slider);
    headerLayout->addWidget(sizeSquare(10));
    headerLayout->addItem(new QSpacerItem(20, 5, QSizePolicy::Fixed, QSizePolicy::Minimum));
    layout->addWidget(header);

    auto *body = new QWidget;
    auto *bodyLayout = new QHBoxLayout(body);
    bodyLayout->setSpacing(6);
    bodyLayout->setContentsMargins(5, 5, 5, 5);
    m_previous = arrowButton("previous", ":/Gallery/images/prvPageArw.png");
    m_next = arrowButton("next", ":/Gallery/images/nxtPageArw.png");
    // The fixed width belongs to the column and not to the button, so the grid does not shift
    // sideways when an arrow is shown or hidden. The two expanding spacers keep the arrow centred
    // vertically.
    auto column = [](QPushButton *button) {
        auto *widget = new QWidget;
        widget->setFixedWidth(15);
        auto *columnLayout = new QVBoxLayout(widget);
        columnLayout->setSpacing(0);
        columnLayout->setContentsMargins(0, 0, 0, 0);
        columnLayout->addItem(new QSpacerItem(5, 5, QSizePolicy::Minimum, QSizePolicy::Expanding));
        columnLayout->addWidget(button);
        columnLayout->addItem(new QSpacerItem(5, 5, QSizePolicy::Minimum, QSizePolicy::Expanding));
        return widget;
    };
    // Created after the box, the slider and the arrows, so that a call on the frame finds them in
    // place. m_list itself is still null until this constructor returns.
    m_list = new GalleryListView(m_window, this, m_root);
    bodyLayout->addWidget(column(m_previous));
    bodyLayout->addWidget(m_list);
    bodyLayout->addWidget(column(m_next));
    layout->addWidget(body);

    // textActivated is emitted for a user's choice and not for changes made in code, so refilling
    // the box in loadComboBox does not start a sub-folder filter.
    connect(m_subfolderBox, &QComboBox::textActivated, this, &GalleryListViewWidget::comboBoxActivated);
    connect(m_slider, &QSlider::valueChanged, m_list, &GalleryListView::sliderValueChanged);
    connect(m_previous, &QPushButton::clicked, m_list, &GalleryListView::goPrevious);
    connect(m_next, &QPushButton::clicked, m_list, &GalleryListView::goNext);
}

void GalleryListViewWidget::loadGallery(const QString &category)
{
    // Choosing the category already shown keeps the current sub-folder and does not load again.
    if (category == m_list->currentCategory())
        return;
    // Must come before loadGalleryContents, which takes no argument and so relies on the category
    // set here.
    m_list->setCurrentList(category);
    const int index = galleryCategoryIndex(category);
    // A name outside the table gives -1: the old picture stays, but the name is still shown and
    // the load still runs.
    if (index >= 0)
        m_categoryPicture->setPixmap(QPixmap(QString::fromLatin1(galleryCategories[index].picture))
                                         .scaled(25, 25, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_categoryName->setText(category);
    m_list->loadGalleryContents();
}

void GalleryListViewWidget::loadComboBox(const QStringList &entries)
{
    m_subfolderBox->clear();
    m_subfolderBox->addItems(entries);
    // Selects the first entry, or nothing when the list is empty.
    m_subfolderBox->setCurrentIndex(entries.isEmpty() ? -1 : 0);
}

void GalleryListViewWidget::clearComboBox()
{
    m_subfolderBox->clear();
}

int GalleryListViewWidget::getSliderValue() const
{
    return m_slider ? m_slider->value() : 80;
}

void GalleryListViewWidget::setSliderValue(int value)
{
    if (!m_slider)
        return;
    // Blocked so that moving the handle from code does not call the list's sliderValueChanged. The
    // earlier blocking state is put back afterwards, not simply cleared, in case a caller had
    // already blocked the slider.
    const bool blocked = m_slider->blockSignals(true);
    // 0 stands for "no size given" and becomes 80. Other values are clamped by the slider's range
    // of 40 to 80, so 20 ends as 40 and 100 as 80.
    m_slider->setValue(value == 0 ? 80 : value);
    m_slider->blockSignals(blocked);
}

void GalleryListViewWidget::showPreviousButton(bool show)
{
    m_previous->setVisible(show);
}

void GalleryListViewWidget::showNextButton(bool show)
{
    m_next->setVisible(show);
}

void GalleryListViewWidget::comboBoxActivated(const QString &entry)
{
    m_list->showSubfolderImages(entry);
}
