#include "programstart.h"

#include "vellumo.h"

#include "base/shapemode.h"
#include "base/helpers.h"
#include "menus/updatecheck.h"
#include "menus/vlmenu.h"
#include "storage/vellumofilemanager.h"

#include <modalquestions.h>

#include <shared/debuglines.h>

#include <singleapplication.h>

#include <QDebug>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <memory>

namespace {

const char kApplicationId[] = "Orvix Vellumo";
// How long a later start waits for the running instance to take its path.
constexpr int kForwardTimeoutMs = 5000;

} // namespace

QString startMessage(int argc, char **argv)
{
    if (argc != 2 || !argv || !argv[1])
        return QString();
    return QString::fromLocal8Bit(argv[1]);
}

bool isForwardedMessage(const QString &message)
{
    return !message.isEmpty() && message.endsWith(QLatin1String(".ovl"), Qt::CaseInsensitive);
}

int installTranslators(QCoreApplication *app, const QString &folder, const QString &localeName)
{
    int installed = 0;
    for (const char *prefix : {"vellumo_", "WheelMenu_", "Gallery_", "qt_"}) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(prefix) + localeName;
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(path)) {
            app->installTranslator(translator.get());
            translator.release()->setParent(app);
            ++installed;
            continue;
        }
        // "C" is what a system without a chosen language reports (LANG=C,
        // C.UTF-8 or unset): the program's own English texts, as for en_US.
        if (localeName != QLatin1String("en_US") && localeName != QLatin1String("C"))
            qDebug() << QStringLiteral("Couldn't load locale [") + localeName + QStringLiteral("]: missing '")
                    + path + QStringLiteral("'");
    }
    return installed;
}

void installTranslators(QCoreApplication *app)
{
    installTranslators(app, QCoreApplication::applicationDirPath(), QLocale::system().name());
}

namespace {

// Whether the command line runs a test suite ("-t"), walked as the window
// walks it.
bool asksForTestRun(const QStringList &arguments)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument.size() < 2 || argument.at(0) != QLatin1Char('-'))
            continue;
        const QChar option = argument.at(1);
        if (option == QLatin1Char('t'))
            return true;
        if ((option == QLatin1Char('f') || option == QLatin1Char('m')) && i + 1 < arguments.size())
            ++i;
    }
    return false;
}

} // namespace

void startWindow(Vellumo *window, const QString &message, const QString &localeName)
{
    if (!message.isEmpty()) {
        window->handleMessage(message);
        return;
    }
    // A document opened from the command line ("-f") is what the user asked
    // for: the tutorial must not be offered in its place.
    if (VellumoFileManager::Instance()->m_FileName.isEmpty())
        window->m_menus->showWelcomeFor(localeName);
}

UpdateCheck *checkForUpdates(Vellumo *window, const QString &descriptorUrl)
{
    auto *check = new UpdateCheck(nullptr);
    QObject::connect(check, &UpdateCheck::passUpdateAvailable, window, &Vellumo::showUpdateAvailable);
    QObject::connect(check, &UpdateCheck::finished, check, &QObject::deleteLater);
    check->checkVersion(descriptorUrl, QStringLiteral("0.8.0"));
    return check;
}

int vellumoMain(int &argc, char **argv)
{
    debuglines::applyBuildDefault();
    ensureVellumoResources();
    SingleApplication app(argc, argv, QString::fromLatin1(kApplicationId));
    const QString message = startMessage(argc, argv);

    if (app.isRunning()) {
        if (isForwardedMessage(message) && !app.sendMessage(message, kForwardTimeoutMs)) {
            // The exit code stays 0, but the user learns the document did
            // not reach the running program.
            std::fprintf(stderr, "vellumo: the running instance did not take \"%s\"\n",
                         message.toLocal8Bit().constData());
        }
        // A suite that never ran must not pass.
        if (asksForTestRun(QCoreApplication::arguments())) {
            std::fprintf(stderr, "vellumo: another vellumo is running; the test suite did not run\n");
            return 1;
        }
        return 0;
    }

    installTranslators(&app);
    // Goes before the application: the window's threads end with the window.
    auto window = std::make_unique<Vellumo>();
    // "-t" ran its suite.
    if (window->startExitCode() >= 0)
        return window->startExitCode();
    window->show();
    // Activation first, then the message.
    app.setActivationWindow(window.get(), true);
    QObject::connect(&app, &SingleApplication::messageReceived, window.get(), &Vellumo::handleMessage);
    startWindow(window.get(), message, QLocale::system().name());
    if (window->options.checkForUpdates)
        checkForUpdates(window.get(), updateCheckUrl());
    return app.exec();
}
