/*
 * Gives a panel one entry point, loadGallery, for showing a category by its translated name. User
 * actions on the controls go to the list through connections made in setupui. The public setters
 * serve the opposite direction, changing the controls to match what the grid shows.
 */
#pragma once
#include <QString>
#include <QStringList>
#include <QWidget>

class GalleryListView;
class GalleryPanel;
class GalleryWindow;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

// The gallery list's frame: a header with the category, the sub-folder box
// and the icon-size slider, and the grid between two paging arrows.
class GalleryListViewWidget : public QWidget
{
    Q_OBJECT
public:
    GalleryListViewWidget(GalleryWindow *window, GalleryPanel *panel, const QString &root);
    ~GalleryListViewWidget() override;

    void loadGallery(const QString &category);
    void loadComboBox(const QStringList &entries);
    void clearComboBox();
    int getSliderValue() const;
    // 0 selects the default of 80; valueChanged is not emitted.
    void setSliderValue(int value);
    void showPreviousButton(bool show);
    void showNextButton(bool show);

    GalleryListView *list() const { return m_list; }
    QComboBox *subfolderBox() const { return m_subfolderBox; }
    QSlider *slider() const { return m_slider; }
    QPushButton *previousButton() const { return m_previous; }
    QPushButton *nextButton() const { return m_next; }
    QLabel *categoryName() const { return m_categoryName; }

public slots:
    void comboBoxActivated(const QString &entry);

private:
    void setupui();

    QComboBox *m_subfolderBox = nullptr;
    GalleryWindow *m_window;
    GalleryPanel *m_panel;
    QString m_root;
    // Deleted explicitly in the destructor, ahead of the other children; null until setupui has
    // built it.
    GalleryListView *m_list = nullptr;
    QLabel *m_categoryPicture = nullptr;
    QLabel *m_categoryName = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    QSlider *m_slider = nullptr;
};
