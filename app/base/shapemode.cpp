#include "shapemode.h"

#include <limits>

#include <QtGlobal>
#include <QDir>

static void initResourcesOutsideNamespace()
{
    Q_INIT_RESOURCE(resources);
}

namespace {
int s_itemIdCounter = 0;
}

void resetItemIdCounter()
{
    s_itemIdCounter = 0;
}

void raiseItemIdCounter(int id)
{
    if (id > s_itemIdCounter)
        s_itemIdCounter = id;
}

int nextItemId()
{
    // A file may raise the counter to the largest id; it stays there
    // rather than overflow.
    if (s_itemIdCounter < std::numeric_limits<int>::max())
        ++s_itemIdCounter;
    return s_itemIdCounter;
}

int setItemIdCounter(int id)
{
    s_itemIdCounter = id;
    return id;
}

int currentItemId()
{
    return s_itemIdCounter;
}

void ensureVellumoResources()
{
    // The images live in a static library, whose resource object the linker
    // would otherwise leave out.
    static const bool done = [] {
        initResourcesOutsideNamespace();
        return true;
    }();
    Q_UNUSED(done)
}
