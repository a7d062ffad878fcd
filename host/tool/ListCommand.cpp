/*
 * Opens a plug-in bundle through ofxhost::PluginBinary and prints what its plug-in records say.
 * Any exception from opening or reading becomes one line on err and exit status 1. runList prints
 * a count line, then one line per index, and marks null records. runVersion prints the tool's
 * version before the bundle is opened, so that line appears even when the bundle fails, and it
 * skips null records.
 */
#include "ListCommand.h"

#include "ofxhost/PluginBinary.h"

#include <exception>

namespace velmartool {

int runList(const std::string& bundle, std::ostream& out, std::ostream& err)
{
    try {
        auto binary = ofxhost::PluginBinary::open(bundle);
        const int count = binary->pluginCount();
        out << binary->bundlePath() << ": " << count << (count == 1 ? " plug-in" : " plug-ins") << "\n";
        for (int i = 0; i < count; ++i) {
            const OfxPlugin* plugin = binary->plugin(i);
            if (!plugin) {
                out << "  [" << i << "] (no plug-in record)\n";
                continue;
            }
            // Null identifier or API pointers are printed as placeholders, because streaming a
            // null char pointer is undefined.
            out << "  [" << i << "] " << (plugin->pluginIdentifier ? plugin->pluginIdentifier : "(no identifier)")
                << "  version " << plugin->pluginVersionMajor << "." << plugin->pluginVersionMinor << "  ("
                << (plugin->pluginApi ? plugin->pluginApi : "(no API)") << " " << plugin->apiVersion << ")\n";
        }
        return 0;
    } catch (const std::exception& e) {
        err << "velmar: " << e.what() << "\n";
        return 1;
    }
}

int runVersion(const std::string& toolVersion, const std::string& bundle, std::ostream& out, std::ostream& err)
{
    out << "velmar " << toolVersion << "\n";
    try {
        auto binary = ofxhost::PluginBinary::open(bundle);
        for (int i = 0; i < binary->pluginCount(); ++i)
            if (const OfxPlugin* plugin = binary->plugin(i))
                out << (plugin->pluginIdentifier ? plugin->pluginIdentifier : "(no identifier)") << " "
                    << plugin->pluginVersionMajor << "." << plugin->pluginVersionMinor << " (" << binary->bundlePath()
                    << ")\n";
        return 0;
    } catch (const std::exception& e) {
        err << "velmar: " << e.what() << "\n";
        return 1;
    }
}

} // namespace velmartool
