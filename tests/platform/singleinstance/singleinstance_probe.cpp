// singleinstance_probe <app id> [message] [--window]
// Becomes the running instance and prints "primary", then prints every
// message it receives as "received: <text>" and quits on "quit"; or, when an
// instance already runs, sends the message and prints "sent: 1" or "sent: 0".
#include <singleapplication.h>

#include <QWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc < 2)
        return 2;
    SingleApplication app(argc, argv, QString::fromLocal8Bit(argv[1]));
    if (app.isRunning()) {
        const QString message = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
        const bool sent = app.sendMessage(message, 5000);
        std::printf("sent: %d\n", sent ? 1 : 0);
        std::fflush(stdout);
        return sent ? 0 : 1;
    }
    // With --window a hidden activation window must be shown before the
    // message is handed over.
    QWidget window;
    if (argc > 3 && qstrcmp(argv[3], "--window") == 0)
        app.setActivationWindow(&window);
    QObject::connect(&app, &SingleApplication::messageReceived, &app, [&](const QString &text) {
        std::printf("received: %s%s\n", qPrintable(text), window.isVisible() ? " (window visible)" : "");
        std::fflush(stdout);
        if (text == QLatin1String("quit"))
            app.quit();
    });
    std::printf("primary\n");
    std::fflush(stdout);
    return app.exec();
}
