#include "commands/program.h"
#include "driver/privilege.h"
#include "files/output.h"

#include <cstdio>
#include <utility>

int main(int argc, char* argv[]) {
    // Before any file is opened, so that none takes the place of a closed standard stream.
    files::keepStandardStreamsOpen();
    // Then, before anything else: the port capability is used and given up here, and the
    // command line is read only once it is gone. Only then may a module load.
    driver::ProgramStart start = driver::startProgram(argc, argv);
    if (start.refused) {
        std::fprintf(stderr, "korvix-card-tester: %s\n", start.refused.reason().c_str());
        return 3;
    }
    return runProgram(argc, argv, std::move(start), runWindowsModule);
}
