/*
 * Runs one named suite of checks against the window it is handed and reports on stdout. The suite
 * name selects a branch; each check prints a PASS or FAIL line and yields 0 or 1, and the sum is
 * what the caller gets back. A null window is caught before the name is looked at, so no suite has
 * to test for it.
 */
#include "qtestplugin.h"

#include "shell/vellumo.h"

#include <QAction>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMenuBar>

#include <cstdio>

namespace {

int check(bool ok, const char *what)
{
    std::printf("%s: %s\n", ok ? "PASS" : "FAIL", what);
    return ok ? 0 : 1;
}

// findChildren() searches the whole object tree, so actions owned by menus and nested widgets
// count too. The text must match exactly: an action named "&Copy" is not found as "Copy".
bool hasAction(QMainWindow *window, const QString &text)
{
    const auto actions = window->findChildren<QAction *>();
    for (QAction *action : actions)
        if (action->text() == text)
            return true;
    return false;
}

int smoke(QMainWindow *window)
{
    int failed = 0;
    failed += check(QString::fromLatin1(window->metaObject()->className()) == QLatin1String("Vellumo"),
                    "the window is the main window");
    failed += check(window->windowTitle().startsWith(QLatin1String("Orvix Vellumo")),
                    "the title names the program");
    failed += check(window->isVisible(), "the window is shown");
    failed += check(hasAction(window, QStringLiteral("Run Macro File")), "the window has Run Macro File");
    failed += check(window->menuBar()->actions().size() >= 4, "the menu bar has its menus");
    bool page = false;
    const auto views = window->findChildren<QGraphicsView *>();
    for (QGraphicsView *view : views)
        page = page || view->scene() != nullptr;
    failed += check(page, "a view shows a page");
    // What a caller may compare: the title and the pages the window owns.
    int pages = 0;
    const auto scenes = window->findChildren<QGraphicsScene *>();
    for (QGraphicsScene *scene : scenes)
        if (QString::fromLatin1(scene->metaObject()->className()) == QLatin1String("PageScene"))
            ++pages;
    std::printf("title: %s\npages: %d\n", qPrintable(window->windowTitle()), pages);
    return failed;
}

} // namespace

// "failures " is nine characters long, so "failures 300" returns 300. toInt() gives 0 for text
// that is no number, and such a suite therefore passes. Any result but 0, even a negative one,
// prints "suite failed".
int QTestPlugin::run(Vellumo *window, QString suite)
{
    QMainWindow *main = window;
    std::printf("suite %s\n", qPrintable(suite));
    int failed = 0;
    if (!main)
        failed = check(false, "a window was handed over");
    else if (suite == QLatin1String("smoke") || suite == QLatin1String("all"))
        failed = smoke(main);
    else if (suite == QLatin1String("fail"))
        failed = check(false, "the fail suite fails");
    else if (suite.startsWith(QLatin1String("failures ")))
        failed = suite.mid(9).toInt(); // a result as large or as odd as a real runner may give
    else
        failed = check(false, "the suite is known");
    std::printf("%s\n", failed == 0 ? "suite passed" : "suite failed");
    // stdout may be buffered when it is not a terminal; flushing hands the lines over before the
    // caller goes on.
    std::fflush(stdout);
    return failed;
}
