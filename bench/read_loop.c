/* The floor the headless monitor's memory is measured against: a C loop that does the
 * monitor's reads through the same driver library, ports A, B and C every period, sleeping
 * to an absolute deadline, for a number of seconds.
 *
 *   read_loop SECONDS PERIOD_US            (lib8255.so found by the loader's search) */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        fputs("usage: read_loop SECONDS PERIOD_US\n", stderr);
        return 2;
    }
    const double seconds = atof(argv[1]);
    const long period = atol(argv[2]) * 1000L;
    void* library = dlopen("lib8255.so", RTLD_NOW);
    if (!library) {
        fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    int16_t (*in)(int16_t) = (int16_t(*)(int16_t))dlsym(library, "In8255");
    int16_t (*out)(int16_t, int16_t) = (int16_t(*)(int16_t, int16_t))dlsym(library, "Out8255");
    if (!in || !out) {
        return 3;
    }
    out(0x303, 0x9B);
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    const long beats = (long)(seconds * 1e9 / (double)period);
    unsigned levels = 0;
    for (long beat = 0; beat < beats; ++beat) {
        levels ^= (unsigned)in(0x300) | (unsigned)in(0x301) << 8 | (unsigned)in(0x302) << 16;
        next.tv_nsec += period;
        while (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
    }
    printf("%u\n", levels);
    return 0;
}
