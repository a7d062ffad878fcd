/*
 * Turns each call the host makes into this plug-in's entry point into calls on the plug-in's
 * factory or effect object, and turns the outcome into an OFX status. mainEntryStr finds the
 * plug-in by uid. dispatch handles load and unload first, then uses a table to check which of
 * handle, in-args and out-args the action requires, runs the describe, create and destroy actions
 * on the raw handle, and for every other action finds the effect instance behind the handle.
 * In-args are read into argument structs. Out-args are written through setter objects that record
 * whether the effect set anything, so an action the effect left alone answers
 * kOfxStatReplyDefault. Descriptors made by describe and describeInContext are kept in the plug-in
 * entry under its mutex and later supply the per-clip property names.
 */
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "PluginRegistry.h"
#include "ofx/Suites.h"

namespace OFX::Private {

namespace {

// Compares action strings by content, so a host string matches the constant even when it is a
// different copy of the same text.
bool is(const char *action, const char *name) { return std::strcmp(action, name) == 0; }

// Index 0 of the render-scale property becomes x and index 1 becomes y.
OfxPointD readScale(const PropertySet &in) {
  return OfxPointD{in.propGetDouble(kOfxImageEffectPropRenderScale, 0),
                   in.propGetDouble(kOfxImageEffectPropRenderScale, 1)};
}

// Indices 0 to 3 of the render window fill x1, y1, x2, y2 in that order.
OfxRectI readWindow(const PropertySet &in) {
  return OfxRectI{in.propGetInt(kOfxImageEffectPropRenderWindow, 0), in.propGetInt(kOfxImageEffectPropRenderWindow, 1),
                  in.propGetInt(kOfxImageEffectPropRenderWindow, 2), in.propGetInt(kOfxImageEffectPropRenderWindow, 3)};
}

// A field string the mapper rejects becomes eFieldNone instead of failing the action. Only
// std::invalid_argument is caught, so any other error from reading the property still propagates.
FieldEnum readField(const PropertySet &in) {
  try {
    return mapFieldStringToEnum(in.propGetString(kOfxImageEffectPropFieldToRender));
  } catch (const std::invalid_argument &) {
    return eFieldNone;
  }
}

// Reads index 0 of an optional int property (the false argument) and treats any nonzero value as
// true.
bool optionalFlag(const PropertySet &in, const char *name) { return in.propGetInt(name, 0, false) != 0; }

// The GPU arguments shared by render and begin/end sequence: every pointer is read whatever the
// flags say, and all of them are optional.
template <typename Args>
void readGpuArgs(const PropertySet &in, Args &args) {
  args.isEnabledOpenCLRender = optionalFlag(in, kOfxImageEffectPropOpenCLEnabled);
  args.isEnabledCudaRender = optionalFlag(in, kOfxImageEffectPropCudaEnabled);
  args.isEnabledMetalRender = optionalFlag(in, kOfxImageEffectPropMetalEnabled);
  args.pOpenCLCmdQ = in.propGetPointer(kOfxImageEffectPropOpenCLCommandQueue, 0, false);
  args.pCudaStream = in.propGetPointer(kOfxImageEffectPropCudaStream, 0, false);
  args.pMetalCmdQ = in.propGetPointer(kOfxImageEffectPropMetalCommandQueue, 0, false);
  args.sequentialRenderStatus = optionalFlag(in, kOfxImageEffectPropSequentialRenderStatus);
  args.interactiveRenderStatus = optionalFlag(in, kOfxImageEffectPropInteractiveRenderStatus);
}

// Time, scale and window are read without the optional flag. Only the GPU values and the
// draft-quality flag are optional.
RenderArguments renderArguments(const PropertySet &in) {
  RenderArguments args;
  args.time = in.propGetDouble(kOfxPropTime);
  args.renderScale = readScale(in);
  args.renderWindow = readWindow(in);
  args.fieldToRender = readField(in);
  readGpuArgs(in, args);
  args.renderQualityDraft = optionalFlag(in, kOfxImageEffectPropRenderQualityDraft);
  return args;
}

// The entry point hands the handle over as const void*, hence the const_cast. The Suite exception
// thrown here reaches the host as kOfxStatErrBadHandle through mainEntryStr.
ImageEffect &effectOf(const void *handle) {
  ImageEffect *effect = ImageEffect::fromHandle(static_cast<OfxImageEffectHandle>(const_cast<void *>(handle)));
  if (effect == nullptr) throw Exception::Suite(kOfxStatErrBadHandle, "no effect instance behind the handle");
  return *effect;
}

// Names of per-clip out-arguments: from the context's descriptor when there is one, so that a clip the
// effect never declared is refused; otherwise built from the prefix.
class ClipPropNames {
 public:
  using Table = const std::map<std::string, std::string> &(ImageEffectDescriptor::*)() const;
  // `table` is a pointer to the descriptor getter that returns the clip-to-property map for one
  // kind of out-arg, such as ROI, frame range, components, depth or PAR.
  ClipPropNames(std::shared_ptr<const ImageEffectDescriptor> descriptor, Table table, const char *prefix)
      : descriptor_(std::move(descriptor)), table_(table), prefix_(prefix) {}

  // Example: with no descriptor, clip "Source" yields prefix_ + "Source". With a descriptor whose
  // map lacks "Source", the call throws PropertyUnknownToHost, which mainEntryStr reports as
  // kOfxStatErrMissingHostFeature.
  std::string operator()(const std::string &clip) const {
    if (!descriptor_) return prefix_ + clip;
    // Calls the chosen getter through the member-function pointer on the held descriptor.
    const auto &names = ((*descriptor_).*table_)();
    auto it = names.find(clip);
    if (it == names.end()) throw Exception::PropertyUnknownToHost(prefix_ + clip);
    return it->second;
  }

 private:
  std::shared_ptr<const ImageEffectDescriptor> descriptor_;  // keeps the names alive during the action
  Table table_;
  std::string prefix_;
};

// Writes each clip's region of interest into that clip's out-arg property. used_ tells the caller
// whether the effect set any region at all.
class OutArgsROISetter : public RegionOfInterestSetter {
 public:
  OutArgsROISetter(OfxPropertySetHandle outArgs, ClipPropNames names) : out_(outArgs), names_(std::move(names)) {}
  void setRegionOfInterest(const Clip &clip, const OfxRectD &roi) override {
    const std::string name = names_(clip.name());
    const double values[4] = {roi.x1, roi.y1, roi.x2, roi.y2};
    // Written one index at a time: x1, y1, x2, y2 go to indices 0 to 3.
    for (int i = 0; i < 4; ++i) out_.propSetDouble(name.c_str(), values[i], i);
    used_ = true;
  }
  bool used() const { return used_; }

 private:
  PropertySet out_;
  ClipPropNames names_;
  bool used_ = false;
};

// Collects ranges instead of writing them at once, because a clip can receive several ranges and
// they must be written together as one flattened property. A second call for the same clip
// appends; it does not replace. The std::map keeps clips ordered by name.
class CollectingFramesNeededSetter : public FramesNeededSetter {
 public:
  void setFramesNeeded(const Clip &clip, const OfxRangeD &range) override { ranges_[clip.name()].push_back(range); }
  const std::map<std::string, std::vector<OfxRangeD>> &ranges() const { return ranges_; }

 private:
  std::map<std::string, std::vector<OfxRangeD>> ranges_;
};

// Per-clip settings (components, depth, PAR) go through the descriptor's name tables. The
// output-wide settings go to fixed property names. Any setter call marks the result as used.
class OutArgsClipPreferencesSetter : public ClipPreferencesSetter {
 public:
  OutArgsClipPreferencesSetter(OfxPropertySetHandle outArgs,
                               const std::shared_ptr<const ImageEffectDescriptor> &descriptor)
      : out_(outArgs),
        components_(descriptor, &ImageEffectDescriptor::getClipComponentPropNames, kOfxImageClipPropComponents_),
        depths_(descriptor, &ImageEffectDescriptor::getClipDepthPropNames, kOfxImageClipPropDepth_),
        pars_(descriptor, &ImageEffectDescriptor::getClipPARPropNames, kOfxImageClipPropPAR_) {}

  void setClipComponents(const Clip &clip, PixelComponentEnum components) override {
    // The enum is stored as the string the mapper gives for it.
    out_.propSetString(components_(clip.name()).c_str(), mapPixelComponentEnumToString(components));
    used_ = true;
  }
  void setClipBitDepth(const Clip &clip, BitDepthEnum depth) override {
    out_.propSetString(depths_(clip.name()).c_str(), mapBitDepthEnumToString(depth));
    used_ = true;
  }
  void setPixelAspectRatio(const Clip &clip, double par) override {
    out_.propSetDouble(pars_(clip.name()).c_str(), par);
    used_ = true;
  }
  void setOutputFrameVarying(bool varying) override {
    // Booleans are written as int 0 or 1.
    out_.propSetInt(kOfxImageEffectFrameVarying, varying ? 1 : 0);
    used_ = true;
  }
  void setOutputHasContinuousSamples(bool continuous) override {
    out_.propSetInt(kOfxImageClipPropContinuousSamples, continuous ? 1 : 0);
    used_ = true;
  }
  void setOutputPremultiplication(PreMultiplicationEnum premult) override {
    out_.propSetString(kOfxImageEffectPropPreMultiplication, mapPreMultiplicationEnumToString(premult));
    used_ = true;
  }
  void setOutputFielding(FieldEnum field) override {
    out_.propSetString(kOfxImageClipPropFieldOrder, mapFieldEnumToString(field));
    used_ = true;
  }
  void setOutputFrameRate(double rate) override {
    out_.propSetDouble(kOfxImageEffectPropFrameRate, rate);
    used_ = true;
  }
  bool used() const { return used_; }

 private:
  PropertySet out_;
  ClipPropNames components_;
  ClipPropNames depths_;
  ClipPropNames pars_;
  bool used_ = false;
};

// Copies the shared_ptr under the lock, so the descriptor stays alive for the action even if
// unload clears the map. Returns null when describeInContext never ran for this context, and
// ClipPropNames then builds names from prefixes.
std::shared_ptr<const ImageEffectDescriptor> contextDescriptor(PluginEntry &plugin, ContextEnum context) {
  std::lock_guard<std::mutex> lock(plugin.descriptorsMutex);
  auto it = plugin.contextDescriptors.find(context);
  return it == plugin.contextDescriptors.end() ? nullptr : it->second;
}

// The library-wide loadAction runs before the factory's load.
OfxStatus loadPlugin(PluginEntry &plugin) {
  loadAction();
  plugin.factory->load();
  return kOfxStatOK;
}

// Runs in the reverse order of loading: the factory unloads, the stored descriptors are dropped,
// and unloadAction runs last.
OfxStatus unloadPlugin(PluginEntry &plugin) {
  plugin.factory->unload();
  {
    // The lock is scoped so that it is not held while unloadAction runs.
    std::lock_guard<std::mutex> lock(plugin.descriptorsMutex);
    plugin.describeDescriptor.reset();
    plugin.contextDescriptors.clear();
  }
  unloadAction();
  return kOfxStatOK;
}

// The factory fills the descriptor before the lock is taken, so factory code never runs while
// holding descriptorsMutex. A repeated describe replaces the stored descriptor.
OfxStatus describe(PluginEntry &plugin, OfxImageEffectHandle handle) {
  auto desc = std::make_shared<ImageEffectDescriptor>(handle);
  plugin.factory->describe(*desc);
  std::lock_guard<std::mutex> lock(plugin.descriptorsMutex);
  plugin.describeDescriptor = std::move(desc);
  return kOfxStatOK;
}

// The context string in the in-args is required. Describing the same context again replaces its
// stored descriptor.
OfxStatus describeInContext(PluginEntry &plugin, OfxImageEffectHandle handle, const PropertySet &in) {
  const ContextEnum context = mapContextStringToEnum(in.propGetString(kOfxImageEffectPropContext));
  auto desc = std::make_shared<ImageEffectDescriptor>(handle);
  plugin.factory->describeInContext(*desc, context);
  std::lock_guard<std::mutex> lock(plugin.descriptorsMutex);
  plugin.contextDescriptors[context] = std::move(desc);
  return kOfxStatOK;
}

// The context comes from the instance's own property set, since the needs table gives this action
// no in-args. A null result from the factory is reported as kOfxStatFailed.
OfxStatus createInstance(PluginEntry &plugin, OfxImageEffectHandle handle) {
  OfxPropertySetHandle props = nullptr;
  if (gEffectSuite == nullptr) throwHostMissingSuiteException(kOfxImageEffectSuite);
  throwSuiteStatusException(gEffectSuite->getPropertySet(handle, &props));
  const ContextEnum context = mapContextStringToEnum(PropertySet(props).propGetString(kOfxImageEffectPropContext));
  // The new effect registers itself in the instance's OfxPropInstanceData.
  ImageEffect *effect = plugin.factory->createInstance(handle, context);
  return effect != nullptr ? kOfxStatOK : kOfxStatFailed;
}

// A handle with no effect behind it returns kOfxStatErrBadHandle directly, without throwing.
OfxStatus destroyInstance(OfxImageEffectHandle handle) {
  ImageEffect *effect = ImageEffect::fromHandle(handle);
  if (effect == nullptr) return kOfxStatErrBadHandle;
  delete effect;
  return kOfxStatOK;
}

// time starts at the requested time, so an effect that names a clip but leaves time alone is an
// identity of that clip at the same time. Returning false, or leaving clip null, gives
// kOfxStatReplyDefault and writes nothing.
OfxStatus isIdentity(ImageEffect &effect, const PropertySet &in, PropertySet out) {
  IsIdentityArguments args;
  args.time = in.propGetDouble(kOfxPropTime);
  args.renderScale = readScale(in);
  args.renderWindow = readWindow(in);
  args.fieldToRender = readField(in);
  Clip *clip = nullptr;
  double time = args.time;
  if (!effect.isIdentity(args, clip, time) || clip == nullptr) return kOfxStatReplyDefault;
  out.propSetString(kOfxPropName, clip->name());
  out.propSetDouble(kOfxPropTime, time);
  return kOfxStatOK;
}

// The region is written as one four-value property in the order x1, y1, x2, y2. A false return
// leaves the out-args untouched.
OfxStatus regionOfDefinition(ImageEffect &effect, const PropertySet &in, PropertySet out) {
  RegionOfDefinitionArguments args;
  args.time = in.propGetDouble(kOfxPropTime);
  args.renderScale = readScale(in);
  OfxRectD rod{0.0, 0.0, 0.0, 0.0};
  if (!effect.getRegionOfDefinition(args, rod)) return kOfxStatReplyDefault;
  const double values[4] = {rod.x1, rod.y1, rod.x2, rod.y2};
  out.propSetDoubleN(kOfxImageEffectPropRegionOfDefinition, values, 4);
  return kOfxStatOK;
}

// Takes the raw out handle because OutArgsROISetter builds its own PropertySet from it.
OfxStatus regionsOfInterest(PluginEntry &plugin, ImageEffect &effect, const PropertySet &in, OfxPropertySetHandle out) {
  RegionsOfInterestArguments args;
  args.time = in.propGetDouble(kOfxPropTime);
  args.renderScale = readScale(in);
  args.regionOfInterest = OfxRectD{in.propGetDouble(kOfxImageEffectPropRegionOfInterest, 0),
                                   in.propGetDouble(kOfxImageEffectPropRegionOfInterest, 1),
                                   in.propGetDouble(kOfxImageEffectPropRegionOfInterest, 2),
                                   in.propGetDouble(kOfxImageEffectPropRegionOfInterest, 3)};
  OutArgsROISetter setter(out, ClipPropNames(contextDescriptor(plugin, effect.getContext()),
                                             &ImageEffectDescriptor::getClipROIPropNames, kOfxImageClipPropRoI_));
  effect.getRegionsOfInterest(args, setter);
  return setter.used() ? kOfxStatOK : kOfxStatReplyDefault;
}

// Example: ranges {0,10} and {20,20} set for "Source" become the four-value property {0, 10, 20,
// 20} under that clip's frame-range name.
OfxStatus framesNeeded(PluginEntry &plugin, ImageEffect &effect, const PropertySet &in, PropertySet out) {
  FramesNeededArguments args;
  args.time = in.propGetDouble(kOfxPropTime);
  CollectingFramesNeededSetter setter;
  effect.getFramesNeeded(args, setter);
  const ClipPropNames names(contextDescriptor(plugin, effect.getContext()),
                            &ImageEffectDescriptor::getClipFrameRangePropNames, kOfxImageClipPropFrameRange_);
  bool used = false;
  for (const auto &[clip, ranges] : setter.ranges()) {
    // Ranges given for the output clip are dropped and do not count towards `used`.
    if (clip == kOfxImageEffectOutputClipName) continue;
    std::vector<double> values;
    for (const OfxRangeD &r : ranges) {
      values.push_back(r.min);
      values.push_back(r.max);
    }
    out.propSetDoubleN(names(clip).c_str(), values.data(), static_cast<int>(values.size()));
    used = true;
  }
  return used ? kOfxStatOK : kOfxStatReplyDefault;
}

// Routes the change by the type of the changed object. Any type other than parameter or clip is
// ignored. The answer is always kOfxStatReplyDefault.
OfxStatus instanceChanged(ImageEffect &effect, const PropertySet &in) {
  InstanceChangedArgs args;
  args.reason = mapChangeReasonStringToEnum(in.propGetString(kOfxPropChangeReason));
  args.time = in.propGetDouble(kOfxPropTime);
  args.renderScale = readScale(in);
  const std::string type = in.propGetString(kOfxPropType);
  const std::string name = in.propGetString(kOfxPropName);
  if (type == kOfxTypeParameter)
    effect.changedParam(args, name);
  else if (type == kOfxTypeClip)
    effect.changedClip(args, name);
  return kOfxStatReplyDefault;
}

// Frame range indices 0 and 1 become min and max. The frame step and the interactive flag are
// required.
OfxStatus beginSequence(ImageEffect &effect, const PropertySet &in) {
  BeginSequenceRenderArguments args;
  args.frameRange =
      OfxRangeD{in.propGetDouble(kOfxImageEffectPropFrameRange, 0), in.propGetDouble(kOfxImageEffectPropFrameRange, 1)};
  args.frameStep = in.propGetDouble(kOfxImageEffectPropFrameStep);
  args.isInteractive = in.propGetInt(kOfxPropIsInteractive) != 0;
  args.renderScale = readScale(in);
  readGpuArgs(in, args);
  effect.beginSequenceRender(args);
  return kOfxStatReplyDefault;
}

// Reads the same values as beginSequence except for the frame range and step.
OfxStatus endSequence(ImageEffect &effect, const PropertySet &in) {
  EndSequenceRenderArguments args;
  args.isInteractive = in.propGetInt(kOfxPropIsInteractive) != 0;
  args.renderScale = readScale(in);
  readGpuArgs(in, args);
  effect.endSequenceRender(args);
  return kOfxStatReplyDefault;
}

// Which of handle, in-args and out-args an action cannot do without.
struct Needs {
  // Each flag set true means dispatch refuses a null value for that argument with
  // kOfxStatErrBadHandle.
  bool handle, in, out;
};

// Scans the table with strcmp. Actions not listed, including load and unload, return false.
bool needs(const char *action, Needs &n) {
  struct Row {
    const char *action;
    Needs needs;
  };
  static const Row rows[] = {
      {kOfxActionDescribe, {true, false, false}},
      {kOfxImageEffectActionDescribeInContext, {true, true, false}},
      {kOfxActionCreateInstance, {true, false, false}},
      {kOfxActionDestroyInstance, {true, false, false}},
      {kOfxImageEffectActionRender, {true, true, false}},
      {kOfxImageEffectActionBeginSequenceRender, {true, true, false}},
      {kOfxImageEffectActionEndSequenceRender, {true, true, false}},
      {kOfxImageEffectActionIsIdentity, {true, true, true}},
      {kOfxImageEffectActionGetRegionOfDefinition, {true, true, true}},
      {kOfxImageEffectActionGetRegionsOfInterest, {true, true, true}},
      {kOfxImageEffectActionGetFramesNeeded, {true, true, true}},
      {kOfxImageEffectActionGetClipPreferences, {true, false, true}},
      {kOfxImageEffectActionGetTimeDomain, {true, false, true}},
      {kOfxActionPurgeCaches, {true, false, false}},
      {kOfxActionSyncPrivateData, {true, false, false}},
      {kOfxActionBeginInstanceChanged, {true, true, false}},
      {kOfxActionInstanceChanged, {true, true, false}},
      {kOfxActionEndInstanceChanged, {true, true, false}},
      {kOfxActionBeginInstanceEdit, {true, false, false}},
      {kOfxActionEndInstanceEdit, {true, false, false}},
  };
  for (const Row &row : rows) {
    if (is(action, row.action)) {
      n = row.needs;
      return true;
    }
  }
  return false;
}

// Load and unload are handled before the needs check because they take no handle. Describe, create
// and destroy run before effectOf, because describe and create have no effect instance to find and
// destroy looks up the instance itself.
OfxStatus dispatch(PluginEntry &plugin, const char *action, const void *rawHandle, OfxPropertySetHandle inArgs,
                   OfxPropertySetHandle outArgs) {
  if (is(action, kOfxActionLoad)) return loadPlugin(plugin);
  if (is(action, kOfxActionUnload)) return unloadPlugin(plugin);

  Needs n{};
  if (!needs(action, n)) return kOfxStatReplyDefault;  // not an action this layer traps
  // All pointer checks happen before anything is read, so a required null pointer never reaches a
  // property read.
  if ((n.handle && rawHandle == nullptr) || (n.in && inArgs == nullptr) || (n.out && outArgs == nullptr))
    return kOfxStatErrBadHandle;

  auto handle = static_cast<OfxImageEffectHandle>(const_cast<void *>(rawHandle));
  // in wraps inArgs even when it is null. It is read only by actions whose table row marks in-args
  // as required.
  const PropertySet in(inArgs);
  if (is(action, kOfxActionDescribe)) return describe(plugin, handle);
  if (is(action, kOfxImageEffectActionDescribeInContext)) return describeInContext(plugin, handle, in);
  if (is(action, kOfxActionCreateInstance)) return createInstance(plugin, handle);
  if (is(action, kOfxActionDestroyInstance)) return destroyInstance(handle);

  // Throws, and so returns kOfxStatErrBadHandle, when no effect instance is registered behind the
  // handle.
  ImageEffect &effect = effectOf(rawHandle);
  if (is(action, kOfxImageEffectActionRender)) {
    // Render answers kOfxStatOK whenever the effect returns without throwing.
    effect.render(renderArguments(in));
    return kOfxStatOK;
  }
  if (is(action, kOfxImageEffectActionBeginSequenceRender)) return beginSequence(effect, in);
  if (is(action, kOfxImageEffectActionEndSequenceRender)) return endSequence(effect, in);
  if (is(action, kOfxImageEffectActionIsIdentity)) return isIdentity(effect, in, PropertySet(outArgs));
  if (is(action, kOfxImageEffectActionGetRegionOfDefinition))
    return regionOfDefinition(effect, in, PropertySet(outArgs));
  if (is(action, kOfxImageEffectActionGetRegionsOfInterest)) return regionsOfInterest(plugin, effect, in, outArgs);
  if (is(action, kOfxImageEffectActionGetFramesNeeded)) return framesNeeded(plugin, effect, in, PropertySet(outArgs));
  if (is(action, kOfxImageEffectActionGetClipPreferences)) {
    OutArgsClipPreferencesSetter setter(outArgs, contextDescriptor(plugin, effect.getContext()));
    effect.getClipPreferences(setter);
    return setter.used() ? kOfxStatOK : kOfxStatReplyDefault;
  }
  if (is(action, kOfxImageEffectActionGetTimeDomain)) {
    // Indices 0 and 1 of the frame-range property receive min and max. A false return gives
    // kOfxStatReplyDefault.
    OfxRangeD range{0.0, 0.0};
    if (!effect.getTimeDomain(range)) return kOfxStatReplyDefault;
    PropertySet out(outArgs);
    out.propSetDouble(kOfxImageEffectPropFrameRange, range.min, 0);
    out.propSetDouble(kOfxImageEffectPropFrameRange, range.max, 1);
    return kOfxStatOK;
  }
  if (is(action, kOfxActionPurgeCaches)) {
    effect.purgeCaches();
    return kOfxStatReplyDefault;
  }
  if (is(action, kOfxActionSyncPrivateData)) {
    effect.syncPrivateData();
    return kOfxStatReplyDefault;
  }
  if (is(action, kOfxActionBeginInstanceChanged)) {
    // The change reason is read and mapped the same way for begin, change and end.
    effect.beginChanged(mapChangeReasonStringToEnum(in.propGetString(kOfxPropChangeReason)));
    return kOfxStatReplyDefault;
  }
  if (is(action, kOfxActionInstanceChanged)) return instanceChanged(effect, in);
  if (is(action, kOfxActionEndInstanceChanged)) {
    effect.endChanged(mapChangeReasonStringToEnum(in.propGetString(kOfxPropChangeReason)));
    return kOfxStatReplyDefault;
  }
  if (is(action, kOfxActionBeginInstanceEdit)) {
    effect.beginEdit();
    return kOfxStatReplyDefault;
  }
  if (is(action, kOfxActionEndInstanceEdit)) {
    effect.endEdit();
    return kOfxStatReplyDefault;
  }
  return kOfxStatReplyDefault;
}

}  // namespace

// A null action string is refused before any lookup. An unknown uid gives kOfxStatErrUnknown.
OfxStatus mainEntryStr(const char *action, const void *handle, OfxPropertySetHandle inArgs,
                       OfxPropertySetHandle outArgs, const char *uid) {
  if (action == nullptr) return kOfxStatErrBadHandle;
  // Nothing may unwind into the host: every exception becomes a status here.
  try {
    PluginEntry *plugin = findPlugin(uid);
    if (plugin == nullptr) return kOfxStatErrUnknown;
    return dispatch(*plugin, action, handle, inArgs, outArgs);
  } catch (const Exception::Suite &e) {
    // Suite exceptions keep their own status. The two host-capability exceptions both map to
    // kOfxStatErrMissingHostFeature, allocation failure maps to kOfxStatErrMemory, and anything
    // else maps to kOfxStatFailed.
    return e.status();
  } catch (const Exception::HostInadequate &) {
    return kOfxStatErrMissingHostFeature;
  } catch (const Exception::PropertyUnknownToHost &) {
    return kOfxStatErrMissingHostFeature;
  } catch (const std::bad_alloc &) {
    return kOfxStatErrMemory;
  } catch (...) {
    return kOfxStatFailed;
  }
}

}  // namespace OFX::Private
