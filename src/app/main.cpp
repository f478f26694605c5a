#include "session/tester.h"

int main(int argc, char* argv[]) {
    return runTester(argc, argv);
}
