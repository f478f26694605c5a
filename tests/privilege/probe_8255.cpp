// A stand-in lib8255.so that touches no port: as it is loaded it writes where it was
// loaded from and whether CAP_SYS_RAWIO was in force then, to the file named by
// KORVIX_PROBE_REPORT.
#include <dlfcn.h>

#include <cap-ng.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void reportLoad() {
    Dl_info self{};
    dladdr(reinterpret_cast<void*>(&reportLoad), &self);
    const bool effective =
        capng_get_caps_process() == 0 && capng_have_capability(CAPNG_EFFECTIVE, CAP_SYS_RAWIO);
    if (const char* report = std::getenv("KORVIX_PROBE_REPORT")) {
        if (FILE* file = std::fopen(report, "a")) {
            std::fprintf(file, "driver loaded from %s: effective=%d\n",
                         self.dli_fname ? self.dli_fname : "?", effective ? 1 : 0);
            std::fclose(file);
        }
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) std::int16_t Out8255(std::int16_t, std::int16_t) {
    return 0;
}

extern "C" __attribute__((visibility("default"))) std::int16_t In8255(std::int16_t) {
    return 0xFF;
}
