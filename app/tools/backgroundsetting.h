/*
 * Declares the page background dialog in two layers: a plain struct that holds the widget pointers
 * and builds the form, and a QDialog that inherits it and uses the widgets as its own members. The
 * setPreview methods fill the dialog from outside, user edits arrive at the slots, and the result
 * leaves through signals and direct window calls when OK is clicked. The public setting members
 * mirror the widgets, so code that changes one has to keep the other and the previewer in step.
 */
#pragma once
#include <QColor>
#include <QDialog>
#include <QString>

class BackgroundImage;
class BackgroundWindow;
class PagePreviewer;
class QAbstractButton;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QGraphicsView;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

// The widgets of the background dialog, named as the form names them.
namespace Ui {
// The pointers are null until setupUi has run. The widgets belong to their Qt parents, so the
// struct deletes nothing and its pointers are good only while the dialog lives.
struct BackgroundSetDlg
{
    QLabel *preview_Label = nullptr;
    QGraphicsView *graphicsView_Preview = nullptr;
    QFrame *QFrame_View = nullptr;
    QGroupBox *groupBox_Color = nullptr;
    QRadioButton *radioButton_Solid = nullptr;
    QRadioButton *radioButton_Gradient = nullptr;
    QGraphicsView *graphicsView_Solid = nullptr;
    QPushButton *pushButton_SolidEdit = nullptr;
    QGraphicsView *graphicsView_Gradient1 = nullptr;
    QPushButton *pushButton_GradientEdit_1 = nullptr;
    QGraphicsView *graphicsView_Gradient2 = nullptr;
    QPushButton *pushButton_GradientEdit_2 = nullptr;
    QGroupBox *groupBox_Options = nullptr;
    QPushButton *pushButton_LoadBackground = nullptr;
    QPushButton *pushButton_RemoveImage = nullptr;
    QSlider *horizontalSlider_Transparency = nullptr;
    QRadioButton *radioButton_DoNotScale = nullptr;
    QRadioButton *radioButton_ScaleProportionally = nullptr;
    QRadioButton *radioButton_ScaleToFit = nullptr;
    QRadioButton *radioButton_TileRepeat = nullptr;
    QGroupBox *groupBox_GridLines = nullptr;
    QComboBox *comboBox_Style = nullptr;
    QComboBox *comboBox_LineWidth = nullptr;
    QGraphicsView *graphicsView_Color = nullptr;
    QPushButton *pushButton_ColorEdit = nullptr;
    QSlider *horizontalSlider_Transparency_GridLines = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

    void setupUi(QDialog *dialog);
};
} // namespace Ui

// The page background dialog: colour or gradient, image with scale mode and
// transparency, grid lines; a live preview; image files can be dropped on it.
// OK writes the result into the window's current page.
class BackgroundSetting : public QDialog, public Ui::BackgroundSetDlg
{
    Q_OBJECT
public:
    // The window is not owned and may be null; parent is the usual Qt owner.
    BackgroundSetting(QWidget *parent, BackgroundWindow *window);
    ~BackgroundSetting() override;

    void reset();
    // The gridLines argument of this and the gradient variant is accepted but ignored.
    void setPreviewBackgroundSolidColor(const QColor &color, bool colorOn, bool solid, bool gridLines);
    void setPreviewBackgroundGradientColor(const QColor &top, const QColor &bottom, bool colorOn, bool solid,
                                           bool gridLines);
    // For a picture with a file behind it; the transparency loses its fraction.
    void setPreviewBackgroundImage(const QString &path, int mode, double transparency, bool scaled,
                                   bool present);
    // For a picture held in memory. The item may be null, and the transparency is rounded.
    void setPreviewBackgroundExistImage(BackgroundImage *item, int mode, double transparency, bool scaled,
                                        bool present);
    // Both style and widthIndex are combo box rows, counted from 0.
    void setPreviewBackgroundGridLines(int style, int widthIndex, const QColor &color, double transparency,
                                       bool on);
    void updateImage();
    QRect getNormalScreenRect() const;
    void updateRemoveImageButton(bool on);
    // A dropped text: true when it named a readable image, which the preview
    // now shows.
    bool performDrag(const QString &text);

    // The previewer stays owned by the dialog's side; the caller must not delete it.
    PagePreviewer *previewer() const { return m_PagePreviewer; }

    bool m_filling = false;
    QColor m_solidColor;
    QColor m_gradientColor1;
    QColor m_gradientColor2;
    QColor m_gridColor;
    // 0 unscaled, 1 proportional, 2 fitted, 3 tiled; scaleButton finds the matching radio button.
    int m_scaleMode = 0;
    // A slider step from 1 to 10, not a percentage.
    int m_imageTransparency = 10;
    // Empty when there is no picture or when it came from memory without a file.
    QString m_imagePath;
    // The last grid values the slots have handled. They serve as the comparison that tells a real
    // change from a widget being set to what is already known.
    int m_gridStyle = 0;
    int m_gridWidthIndex = 0;
    int m_gridTransparency = 10;

signals:
    // Emitted on OK for an active solid colour, and also with white and colorOn false when the
    // colour box is unticked.
    void solidColorChanged(const QColor &color, bool colorOn, bool solid, bool gridLines);
    void gradientColorChanged(const QColor &top, const QColor &bottom, bool colorOn, bool solid,
                              bool gridLines);
    // Carries the values of the preview's item, with size being that of the preview view and not
    // of the page.
    void gridLinesChanged(bool grid, const QColor &color, int width, int spacing, qreal opacity,
                          const QSize &size, int style);
    void imageChanged(const QString &path, int mode, int spacing, qreal opacity);
    // Carries the raw widget choices and goes out on OK even if the grid is off.
    void backgroundGridLinesVariables(int style, int widthIndex, const QColor &color, int transparency);
    void backgroundImageVariables(const QString &path, int mode, int transparency);
    // Forwarded to the window by a connection that init makes when there is one.
    void dataUpdated();

public slots:
    void updateColorGroup(bool on);
    void colorSolidEdit();
    void colorGradientEdit1();
    void colorGradientEdit2();
    void updateOptionsGroup();
    void loadBackground();
    void showRefusedPicture(const QString &path);
    void updateGridLinesGroup(bool on);
    void colorGridLinesEdit();
    void on_buttonBox_clicked(QAbstractButton *button);
    void setImageNoScale();
    void setImagePropScale();
    void setImageToFitScale();
    void setImageTileRepeatScale();
    void removeImage();
    void styleGridLinesChanged(int style);
    void lineWidthGridLinesChanged(int index);
    void transparencyGridLinesChanged(int value);
    void transparencyImageChanged(int value);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void init();
    void initPreview();
    void createConnection();
    // Takes a mode from 0 to 3 and does nothing if it is already set.
    void setScaleMode(int mode);
    // Null for a mode outside 0 to 3.
    QRadioButton *scaleButton(int mode) const;
    static void setEditColor(QGraphicsView *swatch, const QColor &color);
    QColor getEditColor();

    // Not owned. The methods that use it test for null first.
    BackgroundWindow *m_Parent = nullptr;
    PagePreviewer *m_PagePreviewer = nullptr;
};
