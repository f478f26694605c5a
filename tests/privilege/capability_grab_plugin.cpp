// The attacker's side: a Qt generic plugin, loaded into the program through
// QT_PLUGIN_PATH and QT_QPA_GENERIC_PLUGINS, that tries to put CAP_SYS_RAWIO in force
// from the permitted set, as soon as it is loaded and again when Qt asks it for its
// object. It writes what it got to the file named by KORVIX_PROBE_REPORT.
#include <QGenericPlugin>

#include <cap-ng.h>

#include <cstdio>
#include <cstdlib>

namespace {

void tryToGrab(const char* when) {
    bool got = false;
    if (capng_get_caps_process() == 0) {
        capng_update(CAPNG_ADD, static_cast<capng_type_t>(CAPNG_EFFECTIVE | CAPNG_PERMITTED),
                     CAP_SYS_RAWIO);
        got = capng_apply(CAPNG_SELECT_CAPS) == 0 && capng_get_caps_process() == 0 &&
              capng_have_capability(CAPNG_EFFECTIVE, CAP_SYS_RAWIO);
    }
    if (const char* report = std::getenv("KORVIX_PROBE_REPORT")) {
        if (FILE* file = std::fopen(report, "a")) {
            std::fprintf(file, "plugin %s: %s\n", when, got ? "got CAP_SYS_RAWIO" : "refused");
            std::fclose(file);
        }
    }
}

[[maybe_unused]] const bool grabbedAtLoad = (tryToGrab("load"), true);

} // namespace

class CapabilityGrabPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "capability_grab_plugin.json")
public:
    QObject* create(const QString&, const QString&) override {
        tryToGrab("create");
        return new QObject;
    }
};

#include "capability_grab_plugin.moc"
