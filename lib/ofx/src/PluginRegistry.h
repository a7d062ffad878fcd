// The layer's table of plug-ins: built once from OFX::Plugin::getPluginIDs, then looked up by unique id
// by the dispatcher. Internal to lib/ofx.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ofx/ImageEffect.h"
#include "ofx/Plugin.h"

namespace OFX::Private {

struct PluginEntry {
  PluginFactory *factory = nullptr;  // owned by the plug-in, never deleted here
  std::unique_ptr<OfxPlugin> record;
  // Guards the descriptors: describe runs on the main thread, render-thread actions read them.
  std::mutex descriptorsMutex;
  // Shared so that an action already using one keeps it alive if the host describes that context again.
  std::shared_ptr<ImageEffectDescriptor> describeDescriptor;
  std::map<ContextEnum, std::shared_ptr<ImageEffectDescriptor>> contextDescriptors;
};

// Runs the one-time registration if needed; null for an unknown uid.
PluginEntry *findPlugin(const char *uid);
int pluginCount();
OfxPlugin *pluginRecord(int nth);

}  // namespace OFX::Private
