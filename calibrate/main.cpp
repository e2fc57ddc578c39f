#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The calibration window is not built yet: nothing to show.
    return 0;
}
