#include <singlecoreapplication.h>

int main(int argc, char **argv)
{
    SingleCoreApplication app(argc, argv, QStringLiteral("Orvix_Viroze_Driver"));
    if (app.isRunning()) {
        app.sendMessage(QStringLiteral("Wake up!"), 5000);
        return 0;
    }
    return 0;
}
