/*
 * Keeps an active item index for each of up to three open rings; a ring that is not open reads as
 * -1 and ignores writes.
 */
#include "cwhmenustate.h"

#include <algorithm>

void CWhMenuState::SetNumberOfActiveLevels(int n)
{
    if (n < 1 || n > 3)
        return;
    // Only rings open both before and after keep their item: going from 3 to 1 or from 1 to 3
    // keeps just index 0.
    const int k = std::min(n, int(m_NumberOfActiveLevels));
    for (int i = k; i < 3; ++i)
        m_ActiveItemIndex[i] = -1;
    m_NumberOfActiveLevels = n;
    m_HasToolsmenu = false;
}

int CWhMenuState::GetActiveItemIndex(int i) const
{
    if (i < 0 || i >= m_NumberOfActiveLevels || i >= 3)
        return -1;
    return m_ActiveItemIndex[i];
}

void CWhMenuState::SetActiveItemIndex(int i, int value)
{
    if (i < 0 || i >= m_NumberOfActiveLevels || i >= 3)
        return;
    m_ActiveItemIndex[i] = value;
}

void CWhMenuState::SetItemPressed(Item *item)
{
    m_ItemPressed = item;
    m_ItemUnderCursor = nullptr;
    m_HasToolsmenu = false;
}
