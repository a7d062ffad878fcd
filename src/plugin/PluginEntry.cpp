#include "log/DebugLog.h"
#include "log/DebugOutput.h"
#include "plugin/PluginFactory.h"

// Announces the load on the debug output only (never standard error), before any host call
// reaches the library.
class PluginInitializer {
public:
    PluginInitializer() { platformDebugOutput("[OFX] Velmar.ofx DLL loaded!\n"); }
};

PluginInitializer pluginInitializer;

namespace OFX::Plugin {

void getPluginIDs(OFX::PluginFactoryArray& ids)
{
    DebugLog("[OFX] === getPluginIDs called - Velmar ===\n");
    // Function-local so it is built on first registration (thread-safe) and never copied; the support
    // library keeps only its address.
    static BasicExamplePluginFactory factory("com.velmar.ofx", VELMAR_VERSION_MAJOR, VELMAR_VERSION_MINOR);
    ids.push_back(&factory);
}

} // namespace OFX::Plugin
