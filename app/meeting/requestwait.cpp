/*
 * Counts the synchronous requests waiting on the GUI thread, nested ones included, in a plain int
 * that other threads never touch; each instance undoes only what it added.
 */
#include "requestwait.h"

#include <QCoreApplication>
#include <QThread>

namespace {
// GUI thread only.
int g_waiting = 0;

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
} // namespace

RequestWait::RequestWait() : m_counted(onGuiThread())
{
    if (m_counted)
        ++g_waiting;
}

RequestWait::~RequestWait()
{
    if (m_counted)
        --g_waiting;
}

bool RequestWait::active()
{
    return onGuiThread() && g_waiting > 0;
}
