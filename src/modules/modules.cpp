/*
 * Resolves a module's exported function to an address, loading the module from the folder folder()
 * picks. entry() holds one answer for each pair of module and symbol, shared by all callers behind
 * a mutex.
 */
#include "modules/modules.h"

#include "modules/platform.h"

#include <map>
#include <mutex>

namespace modules {

std::string folder() {
    if (platform::secureMode()) {
        return KORVIX_MODULE_DIR;
    }
    const std::string program = platform::programFolder();
    return program.empty() ? std::string(KORVIX_MODULE_DIR)
                           : program + "/" + KORVIX_MODULE_RELATIVE_DIR;
}

card::OrRefused<void*> entry(const std::string& name, const char* symbol) {
    static std::mutex mutex;
    static std::map<std::string, card::OrRefused<void*>> loaded;
    // Held through the load too, so two threads asking for the same entry cannot both load it.
    const std::lock_guard<std::mutex> hold(mutex);
    const std::string key = name + "/" + symbol;
    if (const auto found = loaded.find(key); found != loaded.end()) {
        return found->second;
    }
    const std::string path = folder() + "/" + platform::fileName(name);
    card::OrRefused<void*> answer = platform::load(path, symbol);
    if (!answer) {
        answer =
            card::Refusal::because(path + " could not be loaded: " + answer.refusal().reason());
    }
    // A refusal is kept as well: after one failed load, later calls get the same reason without a
    // new try.
    loaded.emplace(key, answer);
    return answer;
}

} // namespace modules
