#pragma once

#include "card/port_driver.h"

#include <string>

namespace driver {

// The name the driver library is loaded by; the platform's normal search finds it.
#ifdef _WIN32
inline constexpr const char* kDriverLibraryName = "8255.dll";
#else
inline constexpr const char* kDriverLibraryName = "lib8255.so";
#endif

// Binds the two calls of the outside driver library. The library is loaded by name at
// the first call and stays loaded; an optional third export, Last8255Error, gives the
// last failure's text, which lastFailure hands on cut short and without control
// characters (readableText).
class LibraryDriver final : public card::PortDriver {
public:
    explicit LibraryDriver(std::string name = kDriverLibraryName);
    ~LibraryDriver() override;

    // Loads the library once; later calls return the first attempt's outcome.
    bool load();
    // Why loading failed, in words; empty while loaded or not tried.
    const std::string& loadError() const { return loadError_; }
    // The file the library was loaded from; empty before a successful load.
    std::string path() const;

    // Before a successful load these fail with kNotLoaded.
    std::int16_t Out8255(std::int16_t port, std::int16_t value) override;
    std::int16_t In8255(std::int16_t port) override;
    std::string lastFailure() const override;

    static constexpr std::int16_t kNotLoaded = -1;

private:
#ifdef _WIN32
#define KORVIX_DRIVER_CALL __stdcall
#else
#define KORVIX_DRIVER_CALL
#endif
    using OutFn = std::int16_t(KORVIX_DRIVER_CALL*)(std::int16_t, std::int16_t);
    using InFn = std::int16_t(KORVIX_DRIVER_CALL*)(std::int16_t);
    using ErrorFn = const char*(KORVIX_DRIVER_CALL*)();
#undef KORVIX_DRIVER_CALL

    void* symbol(const char* plain, const char* decorated) const;

    std::string name_;
    bool tried_ = false;
    void* handle_ = nullptr;
    OutFn out_ = nullptr;
    InFn in_ = nullptr;
    ErrorFn error_ = nullptr;
    std::string loadError_;
};

} // namespace driver
