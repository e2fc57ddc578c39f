#pragma once
#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

// An edition's menu file: the Item elements it holds, by their "Name", are
// the menu items the edition offers. A file that does not open offers every
// item.
class VLMenuXML : public QDomDocument
{
public:
    struct MenuRecord;
    struct ItemRecord
    {
        QString id;
        QString subMenu;
        QString text;
        QString cmd;
        std::shared_ptr<MenuRecord> menu; // the last SubMenu below the item
    };
    struct MenuRecord
    {
        QString id;
        unsigned numActions = 0;
        QList<ItemRecord> items;
    };

    explicit VLMenuXML(const QString &path);

    bool isMenuEnabled(const QString &name) const;
    bool isLoaded() const { return m_loaded; }
    const MenuRecord &menuDescription() const { return m_menu; }

private:
    static MenuRecord readMenu(const QDomElement &menu, int depth);

    QString m_path;
    QHash<QString, QDomElement> m_names;
    bool m_loaded = false;
    MenuRecord m_menu;
};
