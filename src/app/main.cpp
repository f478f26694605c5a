#include "driver/privilege.h"
#include "files/output.h"
#include "session/tester.h"

#include <cstdio>
#include <utility>

int main(int argc, char* argv[]) {
    // Before any file is opened, so that none takes the place of a closed standard stream.
    files::keepStandardStreamsOpen();
    // Then, before anything else: the port capability is used and given up here, and the
    // command line is read only once it is gone.
    driver::ProgramStart start = driver::startProgram(argc, argv);
    if (start.refused) {
        std::fprintf(stderr, "korvix-card-tester: %s\n", start.refused.reason().c_str());
        return 3;
    }
    return runTester(argc, argv, std::move(start));
}
