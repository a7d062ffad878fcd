// The test plug-in as a bundle binary: only the two OpenFX entry points are visible.
#include "TestPlugin.h"

extern "C" {
OfxExport int OfxGetNumberOfPlugins(void)
{
    return testPluginCount();
}

OfxExport OfxPlugin* OfxGetPlugin(int nth)
{
    return testPluginGet(nth);
}
}
