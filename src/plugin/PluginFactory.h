/*
 * Declares the factory of the library's only plug-in, created with an identifier and a major and
 * minor version; describe and describeInContext live in PluginDescribe.cpp.
 */
#pragma once

#include "ofx/Plugin.h"

#include <string>

// The factory of the library's one plug-in: identity, description and instance creation.
class BasicExamplePluginFactory : public OFX::PluginFactoryHelper<BasicExamplePluginFactory> {
public:
    BasicExamplePluginFactory(const std::string& id, unsigned int verMaj, unsigned int verMin)
        : OFX::PluginFactoryHelper<BasicExamplePluginFactory>(id, verMaj, verMin)
    {
    }

    // Loading and unloading the plug-in need no set-up or release.
    void load() override {}
    void unload() override {}
    void describe(OFX::ImageEffectDescriptor& desc) override;
    void describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override;
    OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum context) override;
};
