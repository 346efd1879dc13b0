/*
 * Hands the command line to RunEditor and returns its result as the exit status.
 */
#include "editor/main.h"

int main(int argc, char* argv[])
{
    return RunEditor(argc, argv);
}
