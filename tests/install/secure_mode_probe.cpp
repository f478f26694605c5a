// Loads lib8255.so by its bare name, as the program does, and says whether the loader
// ran in secure mode and which file it found.
#include <cstdio>
#include <dlfcn.h>
#include <sys/auxv.h>

int main() {
    void* library = dlopen("lib8255.so", RTLD_NOW | RTLD_LOCAL);
    Dl_info info{};
    if (library) {
        dladdr(dlsym(library, "Out8255"), &info);
    }
    std::printf("secure=%lu found=%s\n", getauxval(AT_SECURE),
                library ? info.dli_fname : "nothing");
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
    }
    return 0;
}
