/*
 * Builds the page background dialog from fixed positions, keeps the chosen colours, image and grid
 * settings in members, and hands them to a PagePreviewer that draws the preview. Construction
 * order matters: the widgets come first, then the previewer and the default values, and only then
 * the connections, so the defaults trigger no change slots. The setPreview methods load settings
 * into widgets, members and previewer, while the slots carry user edits the same way. Several
 * slots return early when the new value equals the member, which lets other methods move a widget
 * without a redraw. On OK, on_buttonBox_clicked sends colour, image and grid to the window.
 */
#include "backgroundsetting.h"

#include "backgroundwindow.h"
#include "pagepreview.h"
#include "base/constants.h"
#include "base/helpers.h"
#include "scene/backgroundimage.h"

#include <modalquestions.h>

#include <QComboBox>
#include <QDebug>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QUrl>

namespace {

// Fallback gradient, used at start, after reset and when a caller supplies an invalid colour for
// either end.
const QColor kGradientTop(85, 170, 255);
const QColor kGradientBottom(85, 0, 127);

// Creates a child widget at a fixed place. The parent owns and deletes it, and the position counts
// from that parent: radioButton_Solid at 10, 30 inside groupBox_Color, itself at 10, 190, appears
// at 20, 220 in the dialog.
template <class W> W *place(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    auto *widget = new W(parent);
    // The object name lets findChild and style sheet selectors address the widget.
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

// The caller may drop the returned pointer, as setupUi does for the captions it never changes
// again; the parent keeps the label alive.
QLabel *label(QWidget *parent, const char *name, int x, int y, int w, int h, const QString &text)
{
    QLabel *l = place<QLabel>(parent, name, x, y, w, h);
    l->setText(text);
    return l;
}

// The scale buttons share their x position and height and differ in row. They are created in the
// same group box, so Qt's auto-exclusive rule unchecks the old one when another is checked.
QRadioButton *scaleRadio(QWidget *parent, const char *name, int y, int w, const QString &text,
                         const QString &icon)
{
    auto *b = place<QRadioButton>(parent, name, 190, y, w, 25);
    b->setText(text);
    b->setIcon(QIcon(icon));
    b->setIconSize(QSize(24, 24));
    b->setMinimumSize(150, 21);
    return b;
}

} // namespace

// Creates the form without a layout, so the geometry numbers alone decide where things are. It
// must run once before anything touches the widget pointers, which are null until then. It makes
// no connections; the constructor and createConnection do that.
void Ui::BackgroundSetDlg::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("BackgroundSetDlg"));
    dialog->resize(820, 407);
    dialog->setWindowTitle(QDialog::tr("Background Settings"));
    preview_Label = label(dialog, "preview_Label", 10, 10, 141, 16, QDialog::tr("Preview"));
    graphicsView_Preview = place<QGraphicsView>(dialog, "graphicsView_Preview", 10, 30, 241, 151);
    graphicsView_Preview->setAcceptDrops(false);
    graphicsView_Preview->setFrameShadow(QFrame::Raised);
    graphicsView_Preview->setLineWidth(2);
    graphicsView_Preview->setStyleSheet(
        QStringLiteral("border-style: outset;\nborder-width: 2px;\nborder-color: gray;"));
    // Has the same rectangle as graphicsView_Preview and is created after it, so it stacks on top.
    QFrame_View = place<QFrame>(dialog, "QFrame_View", 10, 30, 241, 151);
    QFrame_View->setFrameShape(QFrame::StyledPanel);
    QFrame_View->setFrameShadow(QFrame::Sunken);
    QFrame_View->setStyleSheet(QStringLiteral("border-color: black;\nborder-width: 2px;"));
    // The border lies over the preview but lets the pointer through.
    QFrame_View->setAttribute(Qt::WA_TransparentForMouseEvents);

    groupBox_Color = place<QGroupBox>(dialog, "groupBox_Color", 10, 190, 291, 151);
    groupBox_Color->setTitle(QDialog::tr("Color"));
    // A checkable group box disables its children while it is unticked, so the colour controls
    // react only with the box ticked. Qt ticks the box when it becomes checkable, hence the
    // explicit setChecked(false).
    groupBox_Color->setCheckable(true);
    groupBox_Color->setChecked(false);
    // Both colour buttons are children of groupBox_Color, so they exclude each other without
    // affecting the scale buttons in the Options group.
    radioButton_Solid = place<QRadioButton>(groupBox_Color, "radioButton_Solid", 10, 30, 82, 17);
    radioButton_Solid->setText(QDialog::tr("Solid"));
    radioButton_Gradient = place<QRadioButton>(groupBox_Color, "radioButton_Gradient", 148, 30, 91, 16);
    radioButton_Gradient->setText(QDialog::tr("Gradient"));
    graphicsView_Solid = place<QGraphicsView>(groupBox_Color, "graphicsView_Solid", 10, 60, 31, 31);
    pushButton_SolidEdit = place<QPushButton>(groupBox_Color, "pushButton_SolidEdit", 50, 60, 91, 31);
    pushButton_SolidEdit->setText(QDialog::tr("Edit..."));
    graphicsView_Gradient1 = place<QGraphicsView>(groupBox_Color, "graphicsView_Gradient1", 148, 60, 31, 31);
    pushButton_GradientEdit_1 =
        place<QPushButton>(groupBox_Color, "pushButton_GradientEdit_1", 188, 60, 91, 31);
    pushButton_GradientEdit_1->setText(QDialog::tr("Edit..."));
    graphicsView_Gradient2 = place<QGraphicsView>(groupBox_Color, "graphicsView_Gradient2", 148, 100, 31, 31);
    pushButton_GradientEdit_2 =
        place<QPushButton>(groupBox_Color, "pushButton_GradientEdit_2", 188, 100, 91, 31);
    pushButton_GradientEdit_2->setText(QDialog::tr("Edit..."));

    groupBox_Options = place<QGroupBox>(dialog, "groupBox_Options", 310, 10, 501, 171);
    groupBox_Options->setTitle(QDialog::tr(" Options"));
    pushButton_LoadBackground =
        place<QPushButton>(groupBox_Options, "pushButton_LoadBackground", 10, 30, 161, 23);
    pushButton_LoadBackground->setText(QDialog::tr("Load Background"));
    pushButton_RemoveImage = place<QPushButton>(groupBox_Options, "pushButton_RemoveImage", 10, 70, 161, 23);
    pushButton_RemoveImage->setText(QDialog::tr("Remove Image"));
    label(groupBox_Options, "label_2", 10, 110, 111, 16, QDialog::tr("Transparency"));
    horizontalSlider_Transparency =
        place<QSlider>(groupBox_Options, "horizontalSlider_Transparency", 10, 130, 161, 21);
    horizontalSlider_Transparency->setOrientation(Qt::Horizontal);
    // The slider clamps to this range: a page value of 0 would show as 1.
    horizontalSlider_Transparency->setRange(1, 10);
    horizontalSlider_Transparency->setPageStep(10);
    radioButton_DoNotScale =
        scaleRadio(groupBox_Options, "radioButton_DoNotScale", 30, 341, QDialog::tr("Do Not Scale"),
                   QStringLiteral(":/images/bgropt_dontscale.png"));
    radioButton_ScaleProportionally =
        scaleRadio(groupBox_Options, "radioButton_ScaleProportionally", 60, 341,
                   QDialog::tr("Scale Proportionally"), QStringLiteral(":/images/bgropt_scaleprop.png"));
    radioButton_ScaleToFit =
        scaleRadio(groupBox_Options, "radioButton_ScaleToFit", 90, 351, QDialog::tr("Scale to Fit"),
                   QStringLiteral(":/images/bgropt_scale_to_fit.png"));
    radioButton_TileRepeat =
        scaleRadio(groupBox_Options, "radioButton_TileRepeat", 120, 351, QDialog::tr("Tile/Repeat"),
                   QStringLiteral(":/images/bgropt_scale_tile.png"));

    groupBox_GridLines = place<QGroupBox>(dialog, "groupBox_GridLines", 310, 190, 501, 151);
    groupBox_GridLines->setTitle(QDialog::tr("Grid/Lines"));
    groupBox_GridLines->setCheckable(true);
    groupBox_GridLines->setChecked(false);
    label(groupBox_GridLines, "label_7", 10, 30, 46, 13, QDialog::tr("Style"));
    comboBox_Style = place<QComboBox>(groupBox_GridLines, "comboBox_Style", 10, 50, 161, 22);
    // The row number is the style number handed to the previewer and the window, so the order
    // carries meaning: 0 is Small Grid and 3 is Large Lines.
    comboBox_Style->addItems({QDialog::tr("Small Grid"), QDialog::tr("Large Grid"),
                              QDialog::tr("Small Lines"), QDialog::tr("Large Lines")});
    label(groupBox_GridLines, "label_8", 10, 90, 121, 16, QDialog::tr("Line Width"));
    comboBox_LineWidth = place<QComboBox>(groupBox_GridLines, "comboBox_LineWidth", 10, 110, 161, 22);
    // The row number, not the pixel count, is stored and sent on: 3 means 5 pixels and 4 means 10.
    // Inserting or moving a row would change what existing numbers mean.
    comboBox_LineWidth->addItems({QDialog::tr("1 pixel"), QDialog::tr("2 pixels"), QDialog::tr("3 pixels"),
                                  QDialog::tr("5 pixels"), QDialog::tr("10 pixels")});
    label(groupBox_GridLines, "label_9", 196, 30, 46, 13, QDialog::tr("Color"));
    graphicsView_Color = place<QGraphicsView>(groupBox_GridLines, "graphicsView_Color", 196, 50, 31, 31);
    pushButton_ColorEdit = place<QPushButton>(groupBox_GridLines, "pushButton_ColorEdit", 236, 50, 91, 31);
    pushButton_ColorEdit->setText(QDialog::tr("Edit..."));
    label(groupBox_GridLines, "label_10", 196, 90, 121, 16, QDialog::tr("Transparency"));
    horizontalSlider_Transparency_GridLines =
        place<QSlider>(groupBox_GridLines, "horizontalSlider_Transparency_GridLines", 196, 110, 131, 21);
    horizontalSlider_Transparency_GridLines->setOrientation(Qt::Horizontal);
    horizontalSlider_Transparency_GridLines->setRange(1, 10);

    buttonBox = place<QDialogButtonBox>(dialog, "buttonBox", 650, 360, 161, 32);
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
}

// The parent owns the dialog as a widget, while window is the target that OK writes to. The window
// may be null; OK then closes the dialog without sending anything.
BackgroundSetting::BackgroundSetting(QWidget *parent, BackgroundWindow *window)
    : QDialog(parent), m_Parent(window)
{
    setupUi(this);
    // OK applies the result before the dialog closes: clicked comes first.
    connect(buttonBox, &QDialogButtonBox::clicked, this, &BackgroundSetting::on_buttonBox_clicked);
    // OK ends in accept and Cancel in reject. Without these two connections the buttons would not
    // close the dialog.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    init();
    createConnection();
    setAcceptDrops(true);
}

BackgroundSetting::~BackgroundSetting() = default;

// Creates the previewer for the preview view. This has to happen before updateColorGroup and
// updateGridLinesGroup run, because both call into m_PagePreviewer.
void BackgroundSetting::initPreview()
{
    // Replaces the style sheet that setupUi gave the view.
    graphicsView_Preview->setStyleSheet(QStringLiteral("border: 1px lightGray;"));
    m_PagePreviewer = new PagePreviewer(graphicsView_Preview, this);
}

// Sets the defaults in members and widgets side by side, because the slots that would copy a
// widget's value into its member are not connected yet.
void BackgroundSetting::init()
{
    m_filling = false;
    initPreview();
    m_imagePath.clear();
    updateOptionsGroup();

    m_solidColor = Qt::white;
    radioButton_Solid->setChecked(true);
    const QString swatchStyle = QStringLiteral("border: 3px inset lightGray");
    for (QGraphicsView *swatch : {graphicsView_Solid, graphicsView_Gradient1, graphicsView_Gradient2})
        swatch->setStyleSheet(swatchStyle);
    setEditColor(graphicsView_Solid, m_solidColor);
    m_gradientColor1 = kGradientTop;
    m_gradientColor2 = kGradientBottom;
    setEditColor(graphicsView_Gradient1, m_gradientColor1);
    setEditColor(graphicsView_Gradient2, m_gradientColor2);
    // With the colour box unticked this paints the preview white, whichever radio button is
    // checked.
    updateColorGroup(false);

    m_gridColor = Qt::gray;
    m_gridStyle = 0;
    m_gridWidthIndex = 0;
    // Has to agree with the slider value set below, since transparencyGridLinesChanged compares
    // against this member to recognise a real change.
    m_gridTransparency = 10;
    graphicsView_Color->setStyleSheet(swatchStyle);
    setEditColor(graphicsView_Color, m_gridColor);
    horizontalSlider_Transparency_GridLines->setValue(10);
    updateGridLinesGroup(false);

    // Freezes the dialog at the 820 x 407 of setupUi; the fixed positions would not follow a
    // resize.
    setFixedSize(size());
    // Relays the dialog's own dataUpdated signal to the window. With this as the context object
    // the connection ends with the dialog. The window is held by plain pointer, so it has to stay
    // alive while the dialog can still emit.
    if (m_Parent)
        connect(this, &BackgroundSetting::dataUpdated, this, [this] { m_Parent->dataUpdated(); });
}

// The scale buttons are connected through clicked, which setChecked does not emit, so loading a
// page's mode starts no scale change. The colour buttons, group boxes, combo boxes and sliders use
// change signals, so their slots also run when code moves them. Call this once: a second call
// would run each slot twice.
void BackgroundSetting::createConnection()
{
    connect(pushButton_LoadBackground, &QPushButton::clicked, this, &BackgroundSetting::loadBackground);
    connect(groupBox_Color, &QGroupBox::toggled, this, &BackgroundSetting::updateColorGroup);
    // Switching between Solid and Gradient causes two calls: false from the button that loses its
    // check, then true from the one that gains it. updateColorGroup does nothing on the first
    // while the colour box is ticked.
    connect(radioButton_Solid, &QRadioButton::toggled, this, &BackgroundSetting::updateColorGroup);
    connect(pushButton_SolidEdit, &QPushButton::clicked, this, &BackgroundSetting::colorSolidEdit);
    connect(radioButton_Gradient, &QRadioButton::toggled, this, &BackgroundSetting::updateColorGroup);
    connect(pushButton_GradientEdit_1, &QPushButton::clicked, this, &BackgroundSetting::colorGradientEdit1);
    connect(pushButton_GradientEdit_2, &QPushButton::clicked, this, &BackgroundSetting::colorGradientEdit2);
    connect(groupBox_GridLines, &QGroupBox::toggled, this, &BackgroundSetting::updateGridLinesGroup);
    connect(comboBox_Style, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &BackgroundSetting::styleGridLinesChanged);
    connect(comboBox_LineWidth, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &BackgroundSetting::lineWidthGridLinesChanged);
    connect(pushButton_ColorEdit, &QPushButton::clicked, this, &BackgroundSetting::colorGridLinesEdit);
    connect(horizontalSlider_Transparency_GridLines, &QSlider::valueChanged, this,
            &BackgroundSetting::transparencyGridLinesChanged);
    connect(radioButton_DoNotScale, &QRadioButton::clicked, this, &BackgroundSetting::setImageNoScale);
    connect(radioButton_ScaleProportionally, &QRadioButton::clicked, this,
            &BackgroundSetting::setImagePropScale);
    connect(radioButton_ScaleToFit, &QRadioButton::clicked, this, &BackgroundSetting::setImageToFitScale);
    connect(radioButton_TileRepeat, &QRadioButton::clicked, this,
            &BackgroundSetting::setImageTileRepeatScale);
    connect(horizontalSlider_Transparency, &QSlider::valueChanged, this,
            &BackgroundSetting::transparencyImageChanged);
    connect(pushButton_RemoveImage, &QPushButton::clicked, this, &BackgroundSetting::removeImage);
}

// Maps a scale mode to its button: 0 unscaled, 1 proportional, 2 fitted, 3 tiled. Other numbers
// give null, so a caller whose mode comes from outside has to test the result.
QRadioButton *BackgroundSetting::scaleButton(int mode) const
{
    switch (mode) {
    case 0:
        return radioButton_DoNotScale;
    case 1:
        return radioButton_ScaleProportionally;
    case 2:
        return radioButton_ScaleToFit;
    case 3:
        return radioButton_TileRepeat;
    default:
        return nullptr;
    }
}

// Shows a colour by filling the background of the swatch's scene. The first call creates the scene
// with the swatch as its parent, which later deletes it; further calls only renew the rectangle
// and the brush.
void BackgroundSetting::setEditColor(QGraphicsView *swatch, const QColor &color)
{
    QGraphicsScene *scene = swatch->scene();
    if (!scene) {
        scene = new QGraphicsScene(swatch);
        swatch->setScene(scene);
        swatch->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        swatch->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        swatch->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
        swatch->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    }
    scene->setSceneRect(0, 0, swatch->width(), swatch->height());
    scene->setBackgroundBrush(QBrush(color, Qt::SolidPattern));
}

// Returns an invalid colour when the user cancels, so the callers test isValid before they store
// anything.
QColor BackgroundSetting::getEditColor()
{
    const QColor color = ModalQuestions::instance().color(Qt::white, nullptr, QString());
    if (!color.isValid())
        qDebug() << QStringLiteral("User canceled, the color valid = %1").arg(QStringLiteral("False"));
    return color;
}

// Puts dialog and preview back to the defaults. The direct calls of updateColorGroup and
// updateGridLinesGroup are needed because setChecked(false) emits nothing when a box is already
// unticked.
void BackgroundSetting::reset()
{
    m_PagePreviewer->reset();
    m_imagePath.clear();
    // A page with a scaled native background disables two modes; the next
    // page must be able to use them again.
    radioButton_DoNotScale->setEnabled(true);
    radioButton_TileRepeat->setEnabled(true);
    updateOptionsGroup();
    groupBox_Color->setChecked(false);
    // Has to come before the radio button is checked below: that may run updateColorGroup(true),
    // which paints m_solidColor.
    m_solidColor = Qt::white;
    setEditColor(graphicsView_Solid, m_solidColor);
    radioButton_Solid->setChecked(true);
    m_gradientColor1 = kGradientTop;
    m_gradientColor2 = kGradientBottom;
    setEditColor(graphicsView_Gradient1, m_gradientColor1);
    setEditColor(graphicsView_Gradient2, m_gradientColor2);
    updateColorGroup(false);
    groupBox_GridLines->setChecked(false);
    m_gridColor = Qt::gray;
    // The members go back before the combo boxes and the slider, so the change slots find no
    // difference and return. In the other order a style going from 2 to 0 would reach
    // setBackgroundGridLines(true) and switch the preview grid on.
    m_gridStyle = 0;
    m_gridWidthIndex = 0;
    m_gridTransparency = 10;
    comboBox_Style->setCurrentIndex(0);
    comboBox_LineWidth->setCurrentIndex(0);
    setEditColor(graphicsView_Color, m_gridColor);
    horizontalSlider_Transparency_GridLines->setValue(10);
    updateGridLinesGroup(false);
}

// Puts the image controls into the state without a picture: nothing to remove, mode 0 and
// transparency 10. Both init and reset use it.
void BackgroundSetting::updateOptionsGroup()
{
    pushButton_LoadBackground->setEnabled(true);
    pushButton_RemoveImage->setEnabled(false);
    // The slider moves before m_imageTransparency is set. Once the slots are connected, a move
    // from 4 to 10 therefore counts as a change in transparencyImageChanged, and the previewer
    // receives the 10.
    horizontalSlider_Transparency->setValue(10);
    horizontalSlider_Transparency->setEnabled(true);
    radioButton_DoNotScale->setChecked(true);
    m_scaleMode = 0;
    m_imageTransparency = 10;
}

// Loads a solid colour, with an invalid one replaced by white. The colorOn flag ticks the colour
// box, solid names the active kind, and the last argument is ignored.
void BackgroundSetting::setPreviewBackgroundSolidColor(const QColor &color, bool colorOn, bool solid, bool)
{
    m_solidColor = color.isValid() ? color : QColor(Qt::white);
    m_PagePreviewer->setBackgroundSolidColor(m_solidColor);
    setEditColor(graphicsView_Solid, m_solidColor);
    // Passing false cannot uncheck the button, since an auto-exclusive group keeps one button
    // checked. The change to gradient happens in setPreviewBackgroundGradientColor, which checks
    // the other button.
    radioButton_Solid->setChecked(solid);
    groupBox_Color->setChecked(colorOn);
    // Needed even after setChecked, which emits nothing if the state stays the same. It also
    // settles the preview: with colorOn false, the colour drawn above gives way to white.
    updateColorGroup(colorOn);
}

// Loads a gradient. If either end is invalid, both are replaced: a valid red top with an invalid
// bottom gives the default pair, not red over the default bottom.
void BackgroundSetting::setPreviewBackgroundGradientColor(const QColor &top, const QColor &bottom,
                                                          bool colorOn, bool solid, bool)
{
    const bool valid = top.isValid() && bottom.isValid();
    m_gradientColor1 = valid ? top : kGradientTop;
    m_gradientColor2 = valid ? bottom : kGradientBottom;
    setEditColor(graphicsView_Gradient1, m_gradientColor1);
    setEditColor(graphicsView_Gradient2, m_gradientColor2);
    m_PagePreviewer->setBackgroundGradientColor(m_gradientColor1, m_gradientColor2);
    radioButton_Gradient->setChecked(!solid);
    groupBox_Color->setChecked(colorOn);
    // Settles what the preview shows. The gradient drawn above stays only if colorOn is true and
    // the gradient button is checked; otherwise the solid colour or white replaces it.
    updateColorGroup(colorOn);
}

// Loads an image known by its path. The present flag switches it on in the preview and enables
// Remove Image.
void BackgroundSetting::setPreviewBackgroundImage(const QString &path, int mode, double transparency,
                                                  bool scaled, bool present)
{
    m_imagePath = path;
    // Cuts off the fraction, so 7.9 becomes 7. Storing it before the slider moves makes
    // transparencyImageChanged see no difference and skip a redraw with the old picture.
    m_imageTransparency = int(transparency);
    horizontalSlider_Transparency->setValue(m_imageTransparency);
    m_scaleMode = mode;
    if (QRadioButton *b = scaleButton(mode)) {
        b->setChecked(true);
        // Here scaled affects only the button of the given mode, and only for modes 0 and 3. With
        // mode 0 and scaled true, Do Not Scale is checked but disabled.
        if (mode == 0 || mode == 3)
            b->setEnabled(!scaled);
    }
    // setBackgroundImage takes no arguments, so path, mode, transparency and the on flag are
    // placed in the previewer first.
    m_PagePreviewer->setBackgroundImageValues(path, mode, m_imageTransparency);
    m_PagePreviewer->m_imageOn = present;
    m_PagePreviewer->setBackgroundImage();
    pushButton_RemoveImage->setEnabled(present);
}

// Loads an image held in memory. The path is emptied because no file stands behind it. Unlike the
// variant with a path, this one rounds the transparency, so 7.9 becomes 8, and applies scaled to
// the buttons of modes 0 and 3 whatever the mode is.
void BackgroundSetting::setPreviewBackgroundExistImage(BackgroundImage *item, int mode, double transparency,
                                                       bool scaled, bool present)
{
    m_imagePath.clear();
    m_imageTransparency = qRound(transparency);
    horizontalSlider_Transparency->setValue(m_imageTransparency);
    radioButton_DoNotScale->setEnabled(!scaled);
    radioButton_TileRepeat->setEnabled(!scaled);
    m_scaleMode = mode;
    if (QRadioButton *b = scaleButton(mode))
        b->setChecked(true);
    m_PagePreviewer->setBackgroundImageValues(QString(), mode, m_imageTransparency);
    m_PagePreviewer->m_imageOn = present;
    // A null item or an empty picture adds nothing, yet the settings above still take effect.
    if (item && !item->m_image.isNull())
        m_PagePreviewer->addExistImage(item->m_image);
    pushButton_RemoveImage->setEnabled(present);
}

// Loads the grid settings. Moving the widgets may run the change slots, and these bring
// m_gridStyle, m_gridWidthIndex and m_gridTransparency up to date.
void BackgroundSetting::setPreviewBackgroundGridLines(int style, int widthIndex, const QColor &color,
                                                      double transparency, bool on)
{
    groupBox_GridLines->setChecked(on);
    comboBox_Style->setCurrentIndex(style);
    comboBox_LineWidth->setCurrentIndex(widthIndex);
    m_gridColor = color;
    setEditColor(graphicsView_Color, m_gridColor);
    horizontalSlider_Transparency_GridLines->setValue(qRound(transparency));
    m_PagePreviewer->setBackgroundGridLinesValues(style, widthIndex, color, transparency);
    // Has to stay last. With on false and a style different from the previous one,
    // styleGridLinesChanged has just called setBackgroundGridLines(true), and this call takes that
    // back.
    m_PagePreviewer->setBackgroundGridLines(on);
}

void BackgroundSetting::updateImage()
{
    m_PagePreviewer->updatePreview();
}

// Without a window the result is an empty rectangle.
QRect BackgroundSetting::getNormalScreenRect() const
{
    return m_Parent ? m_Parent->getCurrentPageRect() : QRect();
}

void BackgroundSetting::updateRemoveImageButton(bool on)
{
    pushButton_RemoveImage->setEnabled(on);
}

// Serves the colour box, both radio buttons and direct calls. On false it asks the box itself:
// unticked means white, while ticked means that one radio button lost its check and the other
// one's call will paint.
void BackgroundSetting::updateColorGroup(bool on)
{
    if (!on) {
        if (!groupBox_Color->isChecked())
            m_PagePreviewer->setBackgroundSolidColor(Qt::white);
        return;
    }
    const bool solid = radioButton_Solid->isChecked();
    const bool gradient = radioButton_Gradient->isChecked();
    if (!solid && !gradient)
        return;
    // Only the controls of the chosen kind stay enabled. The other kind keeps its colour in its
    // member, ready for a later switch.
    graphicsView_Solid->setEnabled(solid);
    pushButton_SolidEdit->setEnabled(solid);
    for (QWidget *w :
         {static_cast<QWidget *>(graphicsView_Gradient1), static_cast<QWidget *>(pushButton_GradientEdit_1),
          static_cast<QWidget *>(graphicsView_Gradient2), static_cast<QWidget *>(pushButton_GradientEdit_2)})
        w->setEnabled(gradient);
    if (solid)
        m_PagePreviewer->setBackgroundSolidColor(m_solidColor);
    else
        m_PagePreviewer->setBackgroundGradientColor(m_gradientColor1, m_gradientColor2);
}

// Can go straight to the solid preview, because updateColorGroup enables this Edit button only
// while Solid is chosen.
void BackgroundSetting::colorSolidEdit()
{
    const QColor color = getEditColor();
    if (!color.isValid())
        return;
    m_solidColor = color;
    setEditColor(graphicsView_Solid, color);
    m_PagePreviewer->setBackgroundSolidColor(color);
}

// The previewer takes both ends in one call, so the unchanged bottom colour goes along. Picking
// the same colour again causes no redraw.
void BackgroundSetting::colorGradientEdit1()
{
    const QColor color = getEditColor();
    if (!color.isValid())
        return;
    const bool changed = color != m_gradientColor1;
    m_gradientColor1 = color;
    setEditColor(graphicsView_Gradient1, color);
    if (changed)
        m_PagePreviewer->setBackgroundGradientColor(m_gradientColor1, m_gradientColor2);
}

void BackgroundSetting::colorGradientEdit2()
{
    const QColor color = getEditColor();
    if (!color.isValid())
        return;
    const bool changed = color != m_gradientColor2;
    m_gradientColor2 = color;
    setEditColor(graphicsView_Gradient2, color);
    if (changed)
        m_PagePreviewer->setBackgroundGradientColor(m_gradientColor1, m_gradientColor2);
}

// Writes the line colour into the previewer's field and then redraws. Passing true matches the
// dialog's state, since the Edit button is enabled only while the Grid/Lines box is ticked.
void BackgroundSetting::colorGridLinesEdit()
{
    const QColor color = getEditColor();
    if (!color.isValid())
        return;
    const bool changed = color != m_gridColor;
    m_gridColor = color;
    setEditColor(graphicsView_Color, color);
    if (changed) {
        m_PagePreviewer->m_gridColor = color;
        m_PagePreviewer->setBackgroundGridLines(true);
    }
}

// Ticking the box sends the current widget values again, so choices made before it was unticked
// return. Unticking passes only the off state and leaves the widgets' values alone.
void BackgroundSetting::updateGridLinesGroup(bool on)
{
    if (on) {
        for (QWidget *w :
             {static_cast<QWidget *>(comboBox_Style), static_cast<QWidget *>(comboBox_LineWidth),
              static_cast<QWidget *>(graphicsView_Color), static_cast<QWidget *>(pushButton_ColorEdit),
              static_cast<QWidget *>(horizontalSlider_Transparency_GridLines)})
            w->setEnabled(true);
        m_PagePreviewer->setBackgroundGridLinesValues(comboBox_Style->currentIndex(),
                                                      comboBox_LineWidth->currentIndex(), m_gridColor,
                                                      horizontalSlider_Transparency_GridLines->value());
    }
    m_PagePreviewer->setBackgroundGridLines(on);
}

// The comparison absorbs changes made by code that has already set the member, as reset does. A
// real change is stored first and then drawn.
void BackgroundSetting::styleGridLinesChanged(int style)
{
    if (style == m_gridStyle)
        return;
    m_gridStyle = style;
    m_PagePreviewer->setGridLineStyle(style);
    m_PagePreviewer->setBackgroundGridLines(true);
}

// Receives a row number, not a width: choosing 5 pixels passes 3 to setGridLineWidth.
void BackgroundSetting::lineWidthGridLinesChanged(int index)
{
    if (index == m_gridWidthIndex)
        return;
    m_gridWidthIndex = index;
    m_PagePreviewer->setGridLineWidth(index);
    m_PagePreviewer->setBackgroundGridLines(true);
}

// A slider reports its value while it is being dragged, so the preview follows the handle step by
// step.
void BackgroundSetting::transparencyGridLinesChanged(int value)
{
    if (value == m_gridTransparency)
        return;
    m_gridTransparency = value;
    m_PagePreviewer->setGridLineTranspValue(value);
    m_PagePreviewer->setBackgroundGridLines(true);
}

// Common end of the four scale slots. The mode goes into the previewer's field before
// setBackgroundImage, which takes no mode itself. Clicking the button that is already chosen
// changes nothing.
void BackgroundSetting::setScaleMode(int mode)
{
    if (mode == m_scaleMode)
        return;
    m_scaleMode = mode;
    m_PagePreviewer->m_scaleMode = mode;
    m_PagePreviewer->setBackgroundImage();
}

void BackgroundSetting::setImageNoScale()
{
    setScaleMode(0);
}
void BackgroundSetting::setImagePropScale()
{
    setScaleMode(1);
}
void BackgroundSetting::setImageToFitScale()
{
    setScaleMode(2);
}
void BackgroundSetting::setImageTileRepeatScale()
{
    setScaleMode(3);
}

void BackgroundSetting::transparencyImageChanged(int value)
{
    if (value == m_imageTransparency)
        return;
    m_imageTransparency = value;
    m_PagePreviewer->setImageTranspValue(value);
    m_PagePreviewer->updatePreview();
}

// Clearing the path matters for OK, which sends m_imagePath to the window; a path left behind
// would still name the removed picture.
void BackgroundSetting::removeImage()
{
    m_PagePreviewer->removeBackgroundImage(true);
    pushButton_RemoveImage->setEnabled(false);
    m_imagePath.clear();
}

// The path is cut to 200 characters to bound the message. All three texts go through a single arg
// call, which fills the places in one pass; with chained calls, a file called a%2.png would have
// its own %2 replaced.
void BackgroundSetting::showRefusedPicture(const QString &path)
{
    ModalQuestions::instance().message(
        QMessageBox::Warning, this, tr("Background"),
        tr("%1 cannot be used: it is no regular picture file, it is damaged, or it is larger than %2 pixels "
           "or %3 decoded.")
            .arg(path.left(200), QStringLiteral("16384 x 8192"), QStringLiteral("512 MiB")),
        QMessageBox::Ok, QMessageBox::Ok);
}

// The file is decoded as a test before any member changes, so cancelling or choosing a damaged
// file leaves the current picture and settings as they were.
void BackgroundSetting::loadBackground()
{
    const QString filter = tr("Images") + QLatin1Char(' ') + imageFileFilter;
    const QString file =
        ModalQuestions::instance().openFileName(this, tr("Load Image File"), lastFileFolder(), filter);
    if (file.isEmpty())
        return;
    if (!m_PagePreviewer->decodeImageFile(file)) {
        qDebug() << "Selected file is not an image, please select another.";
        showRefusedPicture(file);
        return;
    }
    // Reached only for an accepted file, so a cancelled or refused choice does not touch the
    // remembered folder.
    rememberFileFolder(file);
    m_imagePath = file;
    // A picture loaded through the button starts at 10, whereas performDrag keeps the current
    // value.
    horizontalSlider_Transparency->setValue(10);
    horizontalSlider_Transparency->setEnabled(true);
    int mode = 0;
    // Takes the mode from the checked button, falling back to 0 if none is checked. The pointer
    // needs no test because m stays within 0 to 3, where scaleButton has an answer.
    for (int m = 0; m < 4; ++m)
        if (scaleButton(m)->isChecked())
            mode = m;
    m_scaleMode = mode;
    // A new file replaces whatever picture the preview kept.
    m_PagePreviewer->m_image = QImage();
    m_PagePreviewer->setBackgroundImageValues(file, mode, horizontalSlider_Transparency->value());
    m_PagePreviewer->setBackgroundImage();
    pushButton_RemoveImage->setEnabled(true);
}

// Decides by format alone. Whether the text names a usable picture is settled at the drop.
void BackgroundSetting::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (data->hasFormat(QStringLiteral("text/uri-list")) || data->hasFormat(QStringLiteral("text/plain")))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Plain text wins when both formats are offered. From a list of URLs only the first counts, and
// one that is not a local file gives an empty text, which ends the drop without a message.
void BackgroundSetting::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    QString text;
    if (data->hasFormat(QStringLiteral("text/plain"))) {
        text = data->text();
    } else if (data->hasFormat(QStringLiteral("text/uri-list"))) {
        const QList<QUrl> urls = data->urls();
        if (urls.isEmpty())
            return;
        text = urls.first().toLocalFile();
    }
    if (text.isEmpty())
        return;
    if (performDrag(text))
        setWindowTitle(tr("%1 -%2").arg(text, tr("Drag File")));
}

bool BackgroundSetting::performDrag(const QString &text)
{
    // Absolute paths and file URLs (percent-decoded, so names with blanks
    // work); other schemes and relative paths are refused.
    const QString trimmed = text.trimmed();
    QString path;
    if (!trimmed.contains(QChar(0))) {
        if (trimmed.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
            const QUrl url(trimmed);
            if (url.isValid() && url.isLocalFile())
                path = url.toLocalFile();
        } else if (!trimmed.contains(QLatin1String("://")) && QDir::isAbsolutePath(trimmed)) {
            path = trimmed;
        }
    }
    // The result is checked again because percent-decoding can produce a null character that the
    // raw text did not contain.
    if (path.isEmpty() || path.contains(QChar(0)) || !QDir::isAbsolutePath(path)) {
        qDebug() << tr("Invalid file: %1, drag-drop failed.").arg(text.left(200));
        return false;
    }
    if (!m_PagePreviewer->decodeImageFile(path)) {
        qDebug() << tr("Selected file: %1 is not an image file, drag-drop failed.").arg(path.left(200));
        showRefusedPicture(path);
        return false;
    }
    qDebug() << path;
    m_imagePath = path;
    m_PagePreviewer->m_image = QImage();
    // The current scale mode and transparency carry over to the dropped picture.
    m_PagePreviewer->setBackgroundImageValues(path, m_scaleMode, m_imageTransparency);
    m_PagePreviewer->m_imageOn = true;
    m_PagePreviewer->setBackgroundImage();
    pushButton_RemoveImage->setEnabled(true);
    return true;
}

// Runs for either button. OK with a window clears the page's background and then sends colour,
// image and grid, in that order; Cancel goes straight to the last call.
void BackgroundSetting::on_buttonBox_clicked(QAbstractButton *button)
{
    if (m_Parent && buttonBox->buttonRole(button) == QDialogButtonBox::AcceptRole) {
        m_Parent->cleanCurrentBackground();
        const bool grid = groupBox_GridLines->isChecked();
        // Both colour kinds reach the window, the chosen one by signal and the other by direct
        // call. With Solid chosen, solidColorChanged goes out first, and
        // setBackgroundGradientColor follows with its solid flag true, so the gradient is passed
        // on without being the active kind.
        if (groupBox_Color->isChecked()) {
            if (radioButton_Solid->isChecked()) {
                emit solidColorChanged(m_solidColor, true, true, grid);
                emit dataUpdated();
            } else {
                m_Parent->setBackgroundSolidColor(m_solidColor, true, false, grid);
            }
            if (radioButton_Gradient->isChecked()) {
                emit gradientColorChanged(m_gradientColor1, m_gradientColor2, true, false, grid);
                emit dataUpdated();
            } else {
                m_Parent->setBackgroundGradientColor(m_gradientColor1, m_gradientColor2, true,
                                                     radioButton_Solid->isChecked(), grid);
            }
        } else {
            // With the box unticked, white goes out with colorOn false, and the colours picked in
            // the dialog are not sent.
            emit solidColorChanged(Qt::white, false, false, grid);
        }
        // Sent with or without a picture. The path is empty after a removal and for a picture
        // loaded from memory, which is passed by pointer below.
        emit backgroundImageVariables(m_imagePath, m_scaleMode, m_imageTransparency);
        BackgroundImage *item = m_PagePreviewer->item();
        if (item) {
            emit dataUpdated();
            // A picture with a file name and a pixmap is sent by name. One that exists only as an
            // image is passed as a pointer into the previewer's item, so it is valid only as long
            // as that item. With neither, nothing is sent.
            if (!item->m_fileName.isEmpty() && !item->m_pixmap.isNull())
                emit imageChanged(item->m_fileName, item->m_scaleMode, item->m_spare, item->m_transparency);
            else if (!item->m_image.isNull())
                m_Parent->updateBackgroundImage(&item->m_image, item->m_scaleMode, item->m_spare,
                                                item->m_transparency);
        }
        // The widget choices go out even when the grid is off; the on or off state travels
        // separately through backgroundGridLinesSet.
        emit backgroundGridLinesVariables(comboBox_Style->currentIndex(), comboBox_LineWidth->currentIndex(),
                                          m_gridColor, horizontalSlider_Transparency_GridLines->value());
        if (grid) {
            emit dataUpdated();
            m_Parent->backgroundGridLinesSet(true);
            // The drawing details come from the preview's item rather than the widgets, so they
            // are left out when there is no item.
            if (item)
                emit gridLinesChanged(item->m_gridKind, item->m_gridColor, item->m_lineWidth, item->m_spacing,
                                      item->m_gridTransparency, m_PagePreviewer->previewView()->size(),
                                      item->m_gridStyle);
        } else {
            m_Parent->backgroundGridLinesSet(false);
        }
    }
    // Also reached after Cancel, so it does not mean that the page has changed.
    if (m_Parent)
        m_Parent->pageMenuAboutToShow();
}
