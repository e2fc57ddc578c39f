#include <singleapplication.h>

int main(int argc, char **argv)
{
    SingleApplication app(argc, argv, QStringLiteral("orvixdial"));
    if (app.isRunning())
        return 0;
    // The wheel itself is not built yet: nothing to show.
    return 0;
}
