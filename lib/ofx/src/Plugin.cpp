#include <cstring>
#include <mutex>
#include <vector>

#include "PluginRegistry.h"
#include "ofx/Suites.h"

namespace OFX::Private {

namespace {

// Filled once under gInitOnce; afterwards only the entries' descriptors change (under their own mutex).
std::once_flag gInitOnce;
std::vector<std::unique_ptr<PluginEntry>> gPlugins;

void setHostFromRecord(OfxHost *host) { setHost(host); }

void init() {
  gPlugins.clear();  // a previous attempt may have stopped half way
  PluginFactoryArray factories;
  try {
    Plugin::getPluginIDs(factories);
  } catch (...) {
    // A plug-in whose registration throws offers nothing rather than taking the host down.
    factories.clear();
  }
  for (PluginFactory *factory : factories) {
    if (factory == nullptr) continue;
    auto entry = std::make_unique<PluginEntry>();
    entry->factory = factory;
    entry->record = std::make_unique<OfxPlugin>();
    entry->record->pluginApi = kOfxImageEffectPluginApi;
    entry->record->apiVersion = kOfxImageEffectPluginApiVersion;
    entry->record->pluginIdentifier = factory->getID().c_str();
    entry->record->pluginVersionMajor = factory->getMajorVersion();
    entry->record->pluginVersionMinor = factory->getMinorVersion();
    entry->record->setHost = setHostFromRecord;
    entry->record->mainEntry = factory->getMainEntry();
    gPlugins.push_back(std::move(entry));
  }
}

void ensureInit() { std::call_once(gInitOnce, init); }

}  // namespace

PluginEntry *findPlugin(const char *uid) {
  ensureInit();
  if (uid == nullptr) return nullptr;
  for (auto &entry : gPlugins)
    if (entry->factory->getUID() == uid) return entry.get();
  return nullptr;
}

const ImageEffectDescriptor *getDescribeDescriptor(const std::string &uid) {
  PluginEntry *entry = findPlugin(uid.c_str());
  if (entry == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(entry->descriptorsMutex);
  return entry->describeDescriptor.get();
}

const ImageEffectDescriptor *getContextDescriptor(const std::string &uid, ContextEnum context) {
  PluginEntry *entry = findPlugin(uid.c_str());
  if (entry == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(entry->descriptorsMutex);
  auto it = entry->contextDescriptors.find(context);
  return it == entry->contextDescriptors.end() ? nullptr : it->second.get();
}

// Both are called straight from C: nothing may escape them. A registration that could not complete
// (out of memory) is tried again on the next call.
int pluginCount() {
  try {
    ensureInit();
    return static_cast<int>(gPlugins.size());
  } catch (...) {
    return 0;
  }
}

OfxPlugin *pluginRecord(int nth) {
  try {
    ensureInit();
  } catch (...) {
    return nullptr;
  }
  if (nth < 0 || nth >= static_cast<int>(gPlugins.size())) return nullptr;
  // The record stays valid for the life of the binary, also across unload and a new load.
  return gPlugins[static_cast<std::size_t>(nth)]->record.get();
}

}  // namespace OFX::Private

extern "C" {

OfxExport int OfxGetNumberOfPlugins(void) { return OFX::Private::pluginCount(); }

OfxExport OfxPlugin *OfxGetPlugin(int nth) { return OFX::Private::pluginRecord(nth); }
}
