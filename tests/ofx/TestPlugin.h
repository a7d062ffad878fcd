// The plug-in the tests register: two factories, an effect that records what the dispatcher hands it,
// and switches that make its actions throw.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ofx/ImageEffect.h"
#include "ofx/Interact.h"
#include "ofx/Plugin.h"

namespace testplugin {

// What the next actions do; reset by each test fixture.
struct Control {
  std::function<void()> onDescribe;        // runs inside describe (may throw)
  std::function<void()> onRender;          // runs inside render (may throw)
  std::function<void()> onCreateInstance;  // runs inside createInstance, before the effect is made
  std::function<void(OFX::ImageEffectDescriptor &, OFX::ContextEnum)> onDescribeInContext;
  bool identity = false;
  bool identityWithoutClip = false;
  bool overrideRoD = false;
  std::vector<std::string> roiClips;  // clips named by getRegionsOfInterest
  std::vector<std::string> calls;     // effect actions seen, in order
  OFX::RenderArguments lastRender;
  OFX::InstanceChangedArgs lastChange;
  std::string lastChangedName;
  int describeCalls = 0;
  int loads = 0;
  int unloads = 0;
};

Control &control();
void reset();

class TestEffect : public OFX::ImageEffect {
 public:
  explicit TestEffect(OfxImageEffectHandle handle);
  ~TestEffect() override;
  void render(const OFX::RenderArguments &args) override;
  bool isIdentity(const OFX::IsIdentityArguments &args, OFX::Clip *&clip, double &time) override;
  bool getRegionOfDefinition(const OFX::RegionOfDefinitionArguments &args, OfxRectD &rod) override;
  void getRegionsOfInterest(const OFX::RegionsOfInterestArguments &args, OFX::RegionOfInterestSetter &setter) override;
  void changedParam(const OFX::InstanceChangedArgs &args, const std::string &name) override;
  void changedClip(const OFX::InstanceChangedArgs &args, const std::string &name) override;
  void purgeCaches() override;

  static int alive;
};

class TestFactory : public OFX::PluginFactoryHelper<TestFactory> {
 public:
  TestFactory() : OFX::PluginFactoryHelper<TestFactory>("org.test.effect", 1, 2) {}
  void load() override;
  void unload() override;
  void describe(OFX::ImageEffectDescriptor &desc) override;
  void describeInContext(OFX::ImageEffectDescriptor &desc, OFX::ContextEnum context) override;
  OFX::ImageEffect *createInstance(OfxImageEffectHandle handle, OFX::ContextEnum context) override;
};

// A second plug-in in the same binary, with two-digit versions.
class OtherFactory : public OFX::PluginFactoryHelper<OtherFactory> {
 public:
  OtherFactory() : OFX::PluginFactoryHelper<OtherFactory>("org.test.other", 10, 0) {}
  void describe(OFX::ImageEffectDescriptor &) override {}
  void describeInContext(OFX::ImageEffectDescriptor &, OFX::ContextEnum) override {}
  OFX::ImageEffect *createInstance(OfxImageEffectHandle, OFX::ContextEnum) override { return nullptr; }
};

constexpr const char *kUid = "org.test.effect12";

// Calls the test plug-in's main entry.
OfxStatus call(const char *action, const void *handle = nullptr, OfxPropertySetHandle in = nullptr,
               OfxPropertySetHandle out = nullptr);

}  // namespace testplugin
