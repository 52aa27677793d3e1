#include "app/exit_program.h"
#include "app/main_loop.h"
#include "app/startup.h"
#include "platform/toolkit.h"

int main(int argc, char **argv)
{
    const std::vector<std::string> files = commandLineFiles(argc, argv);
    // Qt gets the program's name alone: no option of the command line renames,
    // moves or restyles the player. Qt keeps both for the whole run.
    static char programName[] = "quorvel";
    static int qtArgc = 1;
    static char *qtArgv[] = {programName, nullptr};
    startToolkit(qtArgc, qtArgv);
    if (handFilesToRunningPlayer(files))
        exitProgram();
    startPlayer(qtArgc, qtArgv);
    dropCommandLineFiles(files);
    runMainLoop();
}
