#include "translation.h"
#include "whmenucontroller.h"

#include <singleapplication.h>

#include <shared/debuglines.h>

#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QTranslator>

namespace {

// The wheel deletes itself when it is closed; until then, and when it is
// still open as the loop ends, this function owns it.
int runWheel(SingleApplication &app)
{
    QPointer<WhMenuController> wheel = new WhMenuController(nullptr);
    const auto release = qScopeGuard([&wheel] { delete wheel.data(); });
    if (wheel->anotherWheelAnswered())
        return 0;
    if (!wheel->isServing()) {
        qDebug("orvixdial: the control socket cannot be served; ending");
        return 1;
    }
    // The wheel is the program's only window: when it is gone, the program ends.
    QObject::connect(wheel, &QObject::destroyed, &app, &QCoreApplication::quit);
    wheel->createMenu(WhMenuController::compiledMenuFile());
    wheel->activateMenu(QStringLiteral("MenuMain"));
    wheel->activateMenu(1);
    wheel->setVisible(true);
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    debuglines::applyBuildDefault();
    Q_INIT_RESOURCE(orvixdial);
    // One wheel program per user and program file.
    const QString identity =
        QStringLiteral("orvixdial:") + QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    SingleApplication app(argc, argv, identity);
    if (app.isRunning() && app.sendMessage(QStringLiteral("Wake up!"), 5000))
        return 0;
    app.setQuitOnLastWindowClosed(false);

    QTranslator translator;
    if (orvixdial::loadTranslator(translator, app.arguments(), QCoreApplication::applicationDirPath()))
        app.installTranslator(&translator);

    const int result = runWheel(app);
    Q_CLEANUP_RESOURCE(orvixdial);
    return result;
}
