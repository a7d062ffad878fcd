#pragma once

#include "ofx/c/OfxApi.h"

// A small image effect written against the OpenFX C API only, used to drive the host the way a
// real plug-in does. "org.velmar.test.invert": Output = gain x (1 - Source) per channel, banded
// through the multithread suite; identity when "enabled" is off. Float and 8-bit images only.
int testPluginCount();
OfxPlugin* testPluginGet(int nth);

// With OpenCL enabled it copies Source to Output on the host's queue.
// Its overlay draws a red square over canonical [10, 30] x [10, 30]; a pen press inside it asks
// for a redraw and is consumed.
// What the plug-in saw, for assertions (reset by the load action).
struct TestPluginRecord {
    int loads = 0;
    int unloads = 0;
    int bandsRun = 0;
    int spawnedBands = 0;
    unsigned lastNumCPUs = 0;
    bool unknownParamRefused = false;
    bool unknownClipRefused = false;
    int instancesAlive = 0;
    int changedCalls = 0;
    bool overlayFoundEffect = false;
    int overlayInstances = 0;
    double lastPenX = 0.0;
    int lastPenViewportX = 0;
    int focusGained = 0;
    int openCLRenders = 0;
    bool openCLBuffersValid = false;
    char lastChangedName[64] = {0};
};
TestPluginRecord& testPluginRecord();
