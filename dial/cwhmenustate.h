/*
 * Holds the number of open levels, one to three, with an active item index for each, the submenu
 * ids and the items pressed or under the cursor. Setting the number of levels or the pressed item
 * also clears the tools menu flag, and setting the pressed item forgets the one under the cursor,
 * so a caller that wants either must set it afterwards.
 */
#pragma once
// Which rings of one main menu are open and which submenus they show.
#include <QString>

struct Item;

class CWhMenuState
{
public:
    CWhMenuState() = default;

    void SetNumberOfActiveLevels(int n);
    int GetActiveItemIndex(int i) const;
    void SetActiveItemIndex(int i, int value);
    void SetHasToolsmenu(bool on) { m_HasToolsmenu = on; }
    void SetItemPressed(Item *item);
    void SetItemUnderCursor(Item *item) { m_ItemUnderCursor = item; }
    void SetCurrentMenuLevel1(const QString &id) { m_CurrentMenuLevel1 = id; }
    void SetCurrentMenuLevel2(const QString &id) { m_CurrentMenuLevel2 = id; }
    void SetCurrentMenuLevel3(const QString &id) { m_CurrentMenuLevel3 = id; }

    int numberOfActiveLevels() const { return m_NumberOfActiveLevels; }
    bool hasToolsmenu() const { return m_HasToolsmenu; }
    Item *itemPressed() const { return m_ItemPressed; }
    Item *itemUnderCursor() const { return m_ItemUnderCursor; }
    const QString &level1() const { return m_CurrentMenuLevel1; }
    const QString &level2() const { return m_CurrentMenuLevel2; }
    const QString &level3() const { return m_CurrentMenuLevel3; }

private:
    qint32 m_NumberOfActiveLevels = 1;
    // -1 means that the ring has no active item.
    qint32 m_ActiveItemIndex[3] = {-1, -1, -1};
    bool m_HasToolsmenu = false;
    Item *m_ItemPressed = nullptr; // not owned
    Item *m_ItemUnderCursor = nullptr; // not owned
    // Changing the number of levels leaves these ids as they are.
    QString m_CurrentMenuLevel1;
    QString m_CurrentMenuLevel2;
    QString m_CurrentMenuLevel3;
};
