#include "vellumo.h"

Vellumo::Vellumo(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Orvix Vellumo"));
    resize(940, 680);
    move(100, 100);
}

Vellumo::~Vellumo() = default;
