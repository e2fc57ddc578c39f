/*
 * Applies the build's debug-line setting, then runs the calibration program.
 */
#include "mainwindow.h"

#include <shared/debuglines.h>

int main(int argc, char **argv)
{
    debuglines::applyBuildDefault();
    return penaligner::runPenaligner(argc, argv);
}
