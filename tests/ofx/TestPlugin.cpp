/*
 * Implements the test plug-in declared in TestPlugin.h. Each effect action records its name in the
 * shared Control returned by control(), copies its arguments there and runs any hook a test
 * installed. Tests use this to steer the effect and then read back what the dispatcher delivered;
 * reset() restores every default. alive counts effects that have been constructed but not yet
 * destroyed.
 */
#include "TestPlugin.h"

namespace testplugin {

int TestEffect::alive = 0;

// A function-local static, created on first use and shared by all factories and effects in the
// process.
Control &control() {
  static Control c;
  return c;
}

void reset() { control() = Control{}; }

TestEffect::TestEffect(OfxImageEffectHandle handle) : OFX::ImageEffect(handle) { ++alive; }

TestEffect::~TestEffect() { --alive; }

void TestEffect::render(const OFX::RenderArguments &args) {
  control().calls.push_back("render");
  control().lastRender = args;
  // The hook runs after the call and its arguments are recorded, so a throwing hook still leaves
  // them visible.
  if (control().onRender) control().onRender();
}

bool TestEffect::isIdentity(const OFX::IsIdentityArguments &args, OFX::Clip *&clip, double &time) {
  control().calls.push_back("isIdentity");
  if (!control().identity) return false;
  // With identityWithoutClip set, the clip reference stays as the caller passed it; the time is
  // shifted by one, so 5.0 becomes 6.0.
  if (!control().identityWithoutClip) clip = fetchClip("Source");
  time = args.time + 1.0;
  return true;
}

bool TestEffect::getRegionOfDefinition(const OFX::RegionOfDefinitionArguments &args, OfxRectD &rod) {
  control().calls.push_back("getRegionOfDefinition");
  // Returning false leaves rod untouched.
  if (!control().overrideRoD) return false;
  rod = fetchClip("Source")->getRegionOfDefinition(args.time);
  return true;
}

void TestEffect::getRegionsOfInterest(const OFX::RegionsOfInterestArguments &args,
                                      OFX::RegionOfInterestSetter &setter) {
  control().calls.push_back("getRegionsOfInterest");
  // Each named clip gets the requested region unchanged; an unknown name throws from fetchClip.
  for (const std::string &name : control().roiClips)
    setter.setRegionOfInterest(*fetchClip(name), args.regionOfInterest);
}

void TestEffect::changedParam(const OFX::InstanceChangedArgs &args, const std::string &name) {
  control().calls.push_back("changedParam");
  control().lastChange = args;
  control().lastChangedName = name;
}

void TestEffect::changedClip(const OFX::InstanceChangedArgs &args, const std::string &name) {
  control().calls.push_back("changedClip");
  control().lastChange = args;
  control().lastChangedName = name;
}

void TestEffect::purgeCaches() { control().calls.push_back("purgeCaches"); }

void TestFactory::load() { control().loads++; }

void TestFactory::unload() { control().unloads++; }

void TestFactory::describe(OFX::ImageEffectDescriptor &desc) {
  control().describeCalls++;
  desc.setLabel("Test");
  if (control().onDescribe) control().onDescribe();
}

void TestFactory::describeInContext(OFX::ImageEffectDescriptor &desc, OFX::ContextEnum context) {
  if (control().onDescribeInContext) {
    control().onDescribeInContext(desc, context);
    return;
  }
  desc.defineClip("Source");
  desc.defineClip("Matte");
  desc.defineClip("Output");
}

OFX::ImageEffect *TestFactory::createInstance(OfxImageEffectHandle handle, OFX::ContextEnum) {
  // The hook runs before allocation, so a throwing hook creates no effect and leaves alive
  // unchanged.
  if (control().onCreateInstance) control().onCreateInstance();
  return new TestEffect(handle);
}

OfxStatus call(const char *action, const void *handle, OfxPropertySetHandle in, OfxPropertySetHandle out) {
  return TestFactory::mainEntry(action, handle, in, out);
}

}  // namespace testplugin

void OFX::Plugin::getPluginIDs(OFX::PluginFactoryArray &ids) {
  // Static locals give the same two objects on every call, and the push order makes them plug-ins
  // 0 and 1.
  static testplugin::TestFactory factory;
  static testplugin::OtherFactory other;
  ids.push_back(&factory);
  ids.push_back(&other);
}
