#include "commands/program.h"
#include "driver/privilege.h"
#include "files/output.h"

int main(int argc, char* argv[]) {
    // Before any file is opened, so that none takes the place of a closed standard stream.
    files::keepStandardStreamsOpen();
    // Then, before anything else: the port capability is used and given up here, and the
    // command line is read only once it is gone. Only then may a module load.
    return runProgram(argc, argv, driver::startProgram(argc, argv), runWindowsModule);
}
