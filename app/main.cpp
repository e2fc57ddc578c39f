#include "shell/vellumo.h"

#include <singleapplication.h>

int main(int argc, char **argv)
{
    SingleApplication app(argc, argv, QStringLiteral("vellumo"));
    if (app.isRunning())
        return 0;

    Vellumo window;
    app.setActivationWindow(&window);
    window.show();
    // A native document named on the command line opens at once.
    const QStringList args = app.arguments();
    if (args.size() == 2 && args.at(1).endsWith(QLatin1String(".ovl"), Qt::CaseInsensitive))
        window.openDataFile(args.at(1));
    return app.exec();
}
