#pragma once
#include "shapebaseitem.h"

#include <QColor>
#include <QFont>
#include <QGraphicsTextItem>
#include <QTextCharFormat>
#include <QTextDocumentFragment>

#include <memory>

class QAction;
class QMenu;
class QTextBlockFormat;
class QTextList;
class PageWindow;
class QXmlStreamAttributes;
class QXmlStreamReader;
class VLObjectHandle;
class XMLStreamWriter;

// The rich-text box of a page. It edits formatted text in place, shows a
// selection handle when handled as an object, and reports the formats at
// its caret so that the text tool window can mirror them.
class ShapeTextItem : public QGraphicsTextItem, public ShapeBaseItem
{
    Q_OBJECT
    Q_INTERFACES(ShapeBaseItem)
public:
    enum { Type = ItemType::TextBox };

    // 0 text tool idle, 1 a box is being edited, 2 boxes are objects.
    static int s_TextMode;
    // The internal text clipboard shared by every box.
    static QTextDocumentFragment s_TextClipboard;

    ShapeTextItem(QGraphicsItem *parent, PageScene *page);
    ShapeTextItem(const ShapeTextItem &other, PageScene *page);
    // A box read from a "text", "textarea" or "textbox" element, the stream
    // at its start tag; the stream is left at the element's end tag.
    ShapeTextItem(QXmlStreamReader &xml, QMenu *menu, PageScene *page);
    ~ShapeTextItem() override;
    ShapeTextItem &operator=(const ShapeTextItem &) = delete;

    int type() const override { return Type; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void setScene(PageScene *page);
    VLObjectHandle *getHandle();
    VLObjectHandle *handle() const { return m_handle.get(); }
    void showHandles(bool on) override;
    void hideObjectHandle();
    void setCenterPoint();
    virtual void setRotation(qreal angle);
    virtual void setScale(qreal scale);
    QRectF getLocation() const;
    void moveItem(PageScene *page, QPointF offset) override;
    void setConnections();
    double indentWidth() const;
    bool isContextMenuOpen() const { return m_contextMenuOpen; }
    QMenu *contextMenu() const { return m_contextMenu.get(); }
    QTextCharFormat currentFormat() const { return m_charFormat; }

    // Page XML. A box read from a file holds at most this many characters;
    // a longer text stops the stream with an error.
    static constexpr int kLongestReadText = 1 << 20;
    void write(XMLStreamWriter &xml);
    void read(QXmlStreamReader &xml);
    void getTranslation(QString text);
    QString readTspan(QXmlStreamReader &xml);
    void processTspanAttr(QXmlStreamReader &xml, QXmlStreamAttributes &attributes);

    // Read directly by the writers, the meeting client and the main window.
    QColor m_bgColor = Qt::white;
    QColor m_borderColor = Qt::white;
    QColor m_textColor = Qt::black;
    bool m_borderSet = false;
    bool m_bgSet = false;
    QFont m_font;
    double m_fontSize = 18.0;

signals:
    void lostFocus(ShapeTextItem *item);
    void doubleClicked(ShapeTextItem *item);
    void currentCharFormatChanged(const QTextCharFormat &format);
    void currentBlockFormatChanged(const QTextBlockFormat &format);
    void currentListFormatChanged(const QTextList *list);
    void textLostSelection();

public slots:
    void setTextBold(bool on);
    void setTextItalic(bool on);
    void setTextUnderline(bool on);
    void setTextColor(QColor color);
    void setTextFont(QFont font);
    void setSuperscript(bool on);
    void setSubscript(bool on);
    void setAlignment(Qt::Alignment alignment);
    void setBullets(bool on);
    void setIndent(int direction);
    void increaseIndent();
    void decreaseIndent();
    void setBgColor(QColor color);
    void setBorderColor(QColor color);
    void clearSelection();
    void checkSelectedContents();
    void showToolBox(bool show);
    void showToolBox() { showToolBox(true); }
    void hideToolBox() { showToolBox(false); }
    void setFocusToItem();
    void slotRotationChanged(qreal angle);
    void slotScaleChanged(qreal scale);
    void contextMenuClosed();
    virtual void appPaste();
    virtual void cut();
    virtual void copy();
    virtual void paste();
    virtual void del();
    virtual void undo();
    virtual void redo();

protected slots:
    void init(PageScene *page);
    void init() { init(m_page); }

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *) override {}
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    void writeSvgText(XMLStreamWriter &xml);
    void applyFont(const QXmlStreamAttributes &attributes);
    void mergeFormat(const QTextCharFormat &format);
    void takeFocus();
    void editingOn();

    QAction *m_showToolBoxAction = nullptr;
    QAction *m_cutAction = nullptr;
    QAction *m_copyAction = nullptr;
    QAction *m_pasteTextAction = nullptr;
    QAction *m_deleteAction = nullptr;
    QAction *m_pasteAction = nullptr;
    bool m_contextMenuOpen = false;
    std::unique_ptr<QMenu> m_contextMenu;
    PageWindow *m_window = nullptr;
    std::unique_ptr<VLObjectHandle> m_handle;
    QPointF m_pressPos;
    QPointF m_dragOffset;
    // Where the box stood at the press: the page edge may hold a drag back.
    QPointF m_pressItemPos;
    QTextCharFormat m_charFormat;
    int m_pressCaret = 0;
};
