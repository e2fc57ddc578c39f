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
    return app.exec();
}
