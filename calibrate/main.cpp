#include "mainwindow.h"

int main(int argc, char **argv)
{
    return penaligner::runPenaligner(argc, argv);
}
