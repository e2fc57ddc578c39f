/*
 * Hands the command line to vellumoMain and returns its result as the exit code.
 */
#include "shell/programstart.h"

int main(int argc, char **argv)
{
    return vellumoMain(argc, argv);
}
