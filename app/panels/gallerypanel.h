#pragma once
#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

class GalleryListViewWidget;
class GalleryPanel;
class GalleryWindow;
class QHBoxLayout;
class QToolButton;
class QVBoxLayout;

// A source button of the gallery: white, left-aligned text.
class GalleryList : public QPushButton
{
    Q_OBJECT
public:
    explicit GalleryList(QWidget *parent);
};

// The tab by which the presenter drags the gallery taller or shorter. The
// window carries the resize out; the tab only marks its start and end.
class ResizeTab : public QLabel
{
    Q_OBJECT
public:
    ResizeTab(GalleryPanel *panel, GalleryWindow *window, QWidget *firstParent);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    GalleryPanel *m_panel;
    GalleryWindow *m_window;
};

// The gallery's translucent shaded body; the lighter side faces the tab.
class SemiTransparentWidget : public QWidget
{
    Q_OBJECT
public:
    SemiTransparentWidget(QWidget *parent, int level);
    void setLevel(int level)
    {
        m_level = level;
        update();
    }
    int level() const { return m_level; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_level;
};

// The bar of the 13 category buttons.
class GalleryToolBar : public QWidget
{
    Q_OBJECT
public:
    GalleryToolBar(GalleryWindow *window, GalleryPanel *panel, int position);
    ~GalleryToolBar() override;

    void setGalleryPanelPos(int position);
    QToolButton *button(int index) const { return m_buttons[index]; }
    QToolButton *selectedButton() const { return m_selected; }

public slots:
    void loadArtDesign();
    void loadClassTool();
    void loadDynamicContent();
    void loadGeography();
    void loadHealth();
    void loadHistroy();
    void loadLiterature();
    void loadMath();
    void loadMusic();
    void loadRecGames();
    void loadSicence();
    void loadTemplate();
    void loadTipTricks();

private:
    void choose(int index);
    void resetToolButtons();
    void setButtonWhiteBackground(QToolButton *button);

    QToolButton *m_buttons[13] = {};
    GalleryWindow *m_window;
    GalleryPanel *m_panel;
    int m_position;
    QToolButton *m_selected = nullptr;
};

// The clip-art gallery that slides over the lower (1) or upper (0) part of
// the page area: tab, shaded body, category bar, source buttons and list.
class GalleryPanel : public QWidget
{
    Q_OBJECT
public:
    GalleryPanel(QWidget *parent, GalleryWindow *window, const QString &root, int position);
    ~GalleryPanel() override;

    void toggleGalleryPanel(int position, bool fullScreen);
    // Shows "Art & Design" on the first call only.
    void loadGallery();

    int position() const { return m_position; }
    bool isFullScreenLayout() const { return m_fullScreenLayout; }
    bool isLoaded() const { return m_loaded; }
    // y of the last press on the tab, in the tab's coordinates.
    int pressY() const { return m_pressY; }
    void setPressY(int y) { m_pressY = y; }
    SemiTransparentWidget *body() const { return m_body; }
    ResizeTab *tab() const { return m_tab; }
    QWidget *tabRow() const { return m_tabRow; }
    QWidget *categoryRow() const { return m_categoryRow; }
    QWidget *listArea() const { return m_listArea; }
    QVBoxLayout *mainLayout() const { return m_mainLayout; }
    QVBoxLayout *bodyLayout() const { return m_bodyLayout; }
    QHBoxLayout *categoryRowLayout() const { return m_categoryRowLayout; }
    GalleryToolBar *categoryBar() const { return m_categoryBar; }
    GalleryListViewWidget *listFrame() const { return m_listFrame; }
    QPushButton *closeButton() const { return m_closeButton; }

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setupui();

    GalleryWindow *m_window;
    QWidget *m_sourceColumn = nullptr;
    QString m_root;
    GalleryListViewWidget *m_listFrame = nullptr;
    int m_position;
    int m_pressY = 0;
    SemiTransparentWidget *m_body = nullptr;
    QVBoxLayout *m_mainLayout = nullptr;
    ResizeTab *m_tab = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    bool m_loaded = false;
    QCursor m_savedCursor;
    GalleryToolBar *m_categoryBar = nullptr;
    GalleryList *m_gallerySource = nullptr;
    GalleryList *m_ownSource = nullptr;
    bool m_fullScreenLayout = false;
    QHBoxLayout *m_categoryRowLayout = nullptr;
    QWidget *m_tabRow = nullptr;
    QWidget *m_categoryRow = nullptr;
    QWidget *m_listArea = nullptr;
    QPushButton *m_closeButton = nullptr;
};
