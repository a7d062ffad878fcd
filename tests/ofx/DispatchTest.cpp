/*
 * Exercises OFX actions end to end through the fake host. Each test makes an instance with the
 * LoadedPlugin fixture, sends one action through `call` with property-set handles, and checks two
 * things: the returned status and what landed in the out-args. The `control()` record works both
 * ways. Tests set hooks and flags on it (onCreateInstance, onRender, identity, roiClips,
 * overrideRoD) before a call, and read what the effect saw (lastRender, calls, lastChange) after
 * it. Two parameterised suites cover how thrown exceptions become statuses, and which missing
 * handles or argument sets each action refuses.
 */
#include <stdexcept>

#include "Fixture.h"
#include "ofx/ImageEffect.h"

namespace {

using Dispatch = LoadedPlugin;
using testplugin::call;
using testplugin::control;

// The effect object lives only behind the instance's kOfxPropInstanceData pointer, and the static
// `alive` counter tracks how many exist. That lets the test see creation and deletion without
// holding the object itself.
TEST_F(Dispatch, InstanceLivesInItsInstanceDataUntilDestroyed) {
  fake::Effect &inst = makeInstance();
  EXPECT_EQ(testplugin::TestEffect::alive, 1);
  auto *effect = static_cast<OFX::ImageEffect *>(inst.props.getPointer(kOfxPropInstanceData));
  ASSERT_NE(effect, nullptr);
  // The filter context and the 25.0 frame rate are the values FakeHost::newInstance puts on the
  // instance props, so these checks show the effect read them from the host.
  EXPECT_EQ(effect->getContext(), OFX::eContextFilter);
  EXPECT_DOUBLE_EQ(effect->getFrameRate(), 25.0);
  EXPECT_EQ(call(kOfxActionDestroyInstance, fake::FakeHost::handle(inst)), kOfxStatOK);
  EXPECT_EQ(testplugin::TestEffect::alive, 0);
  // Destroy must reset the pointer to null as well as delete the object. The second destroy below
  // depends on that to find no effect and answer kOfxStatErrBadHandle.
  EXPECT_EQ(inst.props.getPointer(kOfxPropInstanceData), nullptr);
  // A second destroy finds nothing to delete.
  EXPECT_EQ(call(kOfxActionDestroyInstance, fake::FakeHost::handle(inst)), kOfxStatErrBadHandle);
}

// Two ways creation can fail, a throwing constructor hook and an unknown context string. Each must
// end with kOfxStatFailed and a null instance-data pointer.
TEST_F(Dispatch, FailedCreationLeavesNoInstanceBehind) {
  // The hook runs during creation and throws a plain std::runtime_error, which the dispatcher is
  // expected to turn into kOfxStatFailed.
  control().onCreateInstance = [] { throw std::runtime_error("no"); };
  fake::Effect &inst = host->newInstance(kOfxImageEffectContextFilter);
  EXPECT_EQ(call(kOfxActionCreateInstance, fake::FakeHost::handle(inst)), kOfxStatFailed);
  EXPECT_EQ(inst.props.getPointer(kOfxPropInstanceData), nullptr);

  // The hook is cleared so the second half fails only because of the unrecognised context name.
  control().onCreateInstance = nullptr;
  fake::Effect &odd = host->newInstance("OfxImageEffectContextUnheardOf");
  EXPECT_EQ(call(kOfxActionCreateInstance, fake::FakeHost::handle(odd)), kOfxStatFailed);
  EXPECT_EQ(odd.props.getPointer(kOfxPropInstanceData), nullptr);
  // Zero after both attempts shows that neither failure left a half-built effect alive.
  EXPECT_EQ(testplugin::TestEffect::alive, 0);
}

// Shared render in-args. Each field has a distinct value so every check can tell which input it
// came from: time 3.0, scale (0.5, 0.25), window (1, 2, 30, 40), lower field.
fake::Props renderInArgs() {
  fake::Props in;
  in.setDouble(kOfxPropTime, {3.0});
  in.setDouble(kOfxImageEffectPropRenderScale, {0.5, 0.25});
  in.setInt(kOfxImageEffectPropRenderWindow, {1, 2, 30, 40});
  in.setString(kOfxImageEffectPropFieldToRender, {kOfxImageFieldLower});
  return in;
}

// GPU flags and pointers are set to different combinations so each RenderArguments field can be
// traced to its own property.
TEST_F(Dispatch, RenderArgumentsComeFromTheInArgs) {
  fake::Effect &inst = makeInstance();
  fake::Props in = renderInArgs();
  int queue = 0, stream = 0;
  // OpenCL is switched off while a command queue pointer is still supplied. The check at the queue
  // pointer shows the pointer is passed through regardless of the flag.
  in.setInt(kOfxImageEffectPropOpenCLEnabled, {0});
  in.setPointer(kOfxImageEffectPropOpenCLCommandQueue, {&queue});
  in.setInt(kOfxImageEffectPropCudaEnabled, {1});
  in.setPointer(kOfxImageEffectPropCudaStream, {&stream});
  in.setInt(kOfxImageEffectPropRenderQualityDraft, {1});
  ASSERT_EQ(call(kOfxImageEffectActionRender, fake::FakeHost::handle(inst), in.handle()), kOfxStatOK);
  const OFX::RenderArguments &a = control().lastRender;
  EXPECT_EQ(a.time, 3.0);
  // renderScale.y is the second entry of the (0.5, 0.25) pair.
  EXPECT_EQ(a.renderScale.y, 0.25);
  // The window is read as x1, y1, x2, y2, so x1 is the first entry (1) and y2 the fourth (40).
  EXPECT_EQ(a.renderWindow.x1, 1);
  EXPECT_EQ(a.renderWindow.y2, 40);
  EXPECT_EQ(a.fieldToRender, OFX::eFieldLower);
  EXPECT_FALSE(a.isEnabledOpenCLRender);
  EXPECT_TRUE(a.isEnabledCudaRender);
  // No Metal properties are present, so both the flag and the queue pointer must come out as false
  // and null.
  EXPECT_FALSE(a.isEnabledMetalRender);
  EXPECT_EQ(a.pOpenCLCmdQ, &queue);  // read whatever the flag says
  EXPECT_EQ(a.pCudaStream, &stream);
  EXPECT_EQ(a.pMetalCmdQ, nullptr);
  EXPECT_TRUE(a.renderQualityDraft);
}

// With none of the GPU properties in the in-args, every enable flag must be false and the stream
// pointer null, which makes it a plain CPU render.
TEST_F(Dispatch, RenderWithoutGpuArgumentsIsACpuRender) {
  fake::Effect &inst = makeInstance();
  fake::Props in = renderInArgs();
  ASSERT_EQ(call(kOfxImageEffectActionRender, fake::FakeHost::handle(inst), in.handle()), kOfxStatOK);
  EXPECT_FALSE(control().lastRender.isEnabledOpenCLRender || control().lastRender.isEnabledCudaRender ||
               control().lastRender.isEnabledMetalRender);
  EXPECT_EQ(control().lastRender.pCudaStream, nullptr);
}

// One row of the RenderThrows table: `what` labels a failing row, `thrower` is installed as the
// effect's render hook, and `expected` is the status the action must return.
struct RenderFailure {
  const char *what;
  std::function<void()> thrower;
  OfxStatus expected;
};

class RenderThrows : public LoadedPlugin, public ::testing::WithParamInterface<RenderFailure> {};

// The hook is set after makeInstance so that creation itself runs without the throwing render
// hook.
TEST_P(RenderThrows, FailsTheActionWithTheMappedStatus) {
  fake::Effect &inst = makeInstance();
  control().onRender = GetParam().thrower;
  fake::Props in = renderInArgs();
  EXPECT_EQ(call(kOfxImageEffectActionRender, fake::FakeHost::handle(inst), in.handle()), GetParam().expected)
      << GetParam().what;
}

// A suite-status exception keeps its own status whether thrown through the helper or constructed
// directly. Anything else, an int or a std::runtime_error, collapses to kOfxStatFailed.
INSTANTIATE_TEST_SUITE_P(
    Failures, RenderThrows,
    ::testing::Values(RenderFailure{"unsupported pixel type",
                                    [] { OFX::throwSuiteStatusException(kOfxStatErrUnsupported); },
                                    kOfxStatErrUnsupported},
                      RenderFailure{"plain int", [] { throw 1; }, kOfxStatFailed},
                      RenderFailure{"runtime error", [] { throw std::runtime_error("gpu off"); }, kOfxStatFailed},
                      RenderFailure{"GPU out of memory", [] { throw OFX::Exception::Suite(kOfxStatGPUOutOfMemory); },
                                    kOfxStatGPUOutOfMemory}));

// The out-args are seeded with an empty name and time 3.0, so an action that writes nothing leaves
// values the checks can recognise.
TEST_F(Dispatch, IdentityAnswersAClipAndATime) {
  fake::Effect &inst = makeInstance();
  fake::Props in = renderInArgs();
  fake::Props out;
  out.setString(kOfxPropName, {""});
  out.setDouble(kOfxPropTime, {3.0});
  const auto h = fake::FakeHost::handle(inst);

  // Unless control() says otherwise, the effect reports no identity, so the reply is default and
  // the name stays empty.
  EXPECT_EQ(call(kOfxImageEffectActionIsIdentity, h, in.handle(), out.handle()), kOfxStatReplyDefault);
  EXPECT_EQ(out.getString(kOfxPropName), "");

  control().identity = true;
  control().identityWithoutClip = true;  // "identity" without naming a clip is no answer
  EXPECT_EQ(call(kOfxImageEffectActionIsIdentity, h, in.handle(), out.handle()), kOfxStatReplyDefault);
  EXPECT_EQ(out.getString(kOfxPropName), "");

  control().identityWithoutClip = false;
  // Here the effect names "Source" and the reply carries time 4.0, not the 3.0 in the in-args. The
  // time is therefore the effect's answer rather than an echo of the input.
  EXPECT_EQ(call(kOfxImageEffectActionIsIdentity, h, in.handle(), out.handle()), kOfxStatOK);
  EXPECT_EQ(out.getString(kOfxPropName), "Source");
  EXPECT_EQ(out.getDouble(kOfxPropTime), 4.0);
}

// The seeded out rectangle (0, 0, 100, 100) and the clip's distinct RoD show whether an answer was
// written and where it came from.
TEST_F(Dispatch, RegionOfDefinitionIsWrittenOnlyWhenAnswered) {
  fake::Effect &inst = makeInstance();
  // clips["Source"] is the fake clip the effect reads. Its rod is returned by the fake
  // clipGetRegionOfDefinition while rodStatus is OK.
  inst.clips["Source"].rod = {-10, -20, 1910, 1060};
  fake::Props in;
  in.setDouble(kOfxPropTime, {1.0});
  in.setDouble(kOfxImageEffectPropRenderScale, {1.0, 1.0});
  fake::Props out;
  out.setDouble(kOfxImageEffectPropRegionOfDefinition, {0, 0, 100, 100});
  const auto h = fake::FakeHost::handle(inst);
  EXPECT_EQ(call(kOfxImageEffectActionGetRegionOfDefinition, h, in.handle(), out.handle()), kOfxStatReplyDefault);
  // A default reply must leave the host's seeded rectangle exactly as it was.
  EXPECT_EQ(out.find(kOfxImageEffectPropRegionOfDefinition)->d, (std::vector<double>{0, 0, 100, 100}));
  control().overrideRoD = true;
  // With overrideRoD set, the answer equals the Source clip's rod, copied into the out-args.
  EXPECT_EQ(call(kOfxImageEffectActionGetRegionOfDefinition, h, in.handle(), out.handle()), kOfxStatOK);
  EXPECT_EQ(out.find(kOfxImageEffectPropRegionOfDefinition)->d, (std::vector<double>{-10, -20, 1910, 1060}));
  // A Source whose region cannot be had fails the action instead of answering a made-up one.
  inst.clips["Source"].rodStatus = kOfxStatFailed;
  // Setting rodStatus makes the fake clip fail without writing a rectangle, and the action must
  // pass that failure on.
  EXPECT_EQ(call(kOfxImageEffectActionGetRegionOfDefinition, h, in.handle(), out.handle()), kOfxStatFailed);
}

// In-args for region-of-interest actions. The requested region (5, 6, 7, 8) is what the checks
// expect echoed back per clip.
fake::Props roiInArgs() {
  fake::Props in;
  in.setDouble(kOfxPropTime, {1.0});
  in.setDouble(kOfxImageEffectPropRenderScale, {1.0, 1.0});
  in.setDouble(kOfxImageEffectPropRegionOfInterest, {5, 6, 7, 8});
  return in;
}

TEST_F(Dispatch, RegionsOfInterestNameTheClipsTheEffectSets) {
  fake::Effect &inst = makeInstance();
  fake::Props in = roiInArgs();
  fake::Props out;
  const auto h = fake::FakeHost::handle(inst);
  EXPECT_EQ(call(kOfxImageEffectActionGetRegionsOfInterest, h, in.handle(), out.handle()), kOfxStatReplyDefault);
  // The per-clip RoI property name is the prefix "OfxImageClipPropRoI_" followed by the clip name,
  // so a default reply must not create it.
  EXPECT_FALSE(out.has("OfxImageClipPropRoI_Source"));

  control().roiClips = {"Source", "Matte"};
  EXPECT_EQ(call(kOfxImageEffectActionGetRegionsOfInterest, h, in.handle(), out.handle()), kOfxStatOK);
  // Both clips named in roiClips receive the same (5, 6, 7, 8) rectangle that was requested.
  EXPECT_EQ(out.find("OfxImageClipPropRoI_Source")->d, (std::vector<double>{5, 6, 7, 8}));
  EXPECT_EQ(out.find("OfxImageClipPropRoI_Matte")->d, (std::vector<double>{5, 6, 7, 8}));
}

// A clip that exists on the instance but was not declared in describe-in-context cannot receive an
// RoI. The action refuses with kOfxStatErrMissingHostFeature and writes nothing.
TEST_F(Dispatch, RegionOfInterestForAnUndeclaredClipIsRefused) {
  fake::Effect &inst = makeInstance();
  host->addClip(inst, "Extra");  // known to the instance, never declared in describe-in-context
  control().roiClips = {"Extra"};
  fake::Props in = roiInArgs();
  fake::Props out;
  EXPECT_EQ(call(kOfxImageEffectActionGetRegionsOfInterest, fake::FakeHost::handle(inst), in.handle(), out.handle()),
            kOfxStatErrMissingHostFeature);
  EXPECT_FALSE(out.has("OfxImageClipPropRoI_Extra"));
}

// Builds instance-changed in-args at time 12.0 and scale 1.0. The reason defaults to a user edit
// unless a test passes another one.
fake::Props changeInArgs(const char *type, const char *name, const char *reason = kOfxChangeUserEdited) {
  fake::Props in;
  in.setString(kOfxPropType, {type});
  in.setString(kOfxPropName, {name});
  in.setString(kOfxPropChangeReason, {reason});
  in.setDouble(kOfxPropTime, {12.0});
  in.setDouble(kOfxImageEffectPropRenderScale, {1.0, 1.0});
  return in;
}

// Parameter and clip changes must reach different handlers. `calls.back()` names the last handler
// run, and lastChangedName and lastChange record what it received.
TEST_F(Dispatch, InstanceChangedReachesParamOrClipHandler) {
  fake::Effect &inst = makeInstance();
  const auto h = fake::FakeHost::handle(inst);
  fake::Props param = changeInArgs(kOfxTypeParameter, "fov", kOfxChangePluginEdited);
  EXPECT_EQ(call(kOfxActionInstanceChanged, h, param.handle()), kOfxStatReplyDefault);
  EXPECT_EQ(control().calls.back(), "changedParam");
  EXPECT_EQ(control().lastChangedName, "fov");
  // kOfxChangePluginEdited must map to the plugin-edit reason, and the 12.0 time must pass through
  // unchanged.
  EXPECT_EQ(control().lastChange.reason, OFX::eChangePluginEdit);
  EXPECT_EQ(control().lastChange.time, 12.0);

  fake::Props clip = changeInArgs(kOfxTypeClip, "Matte");
  EXPECT_EQ(call(kOfxActionInstanceChanged, h, clip.handle()), kOfxStatReplyDefault);
  EXPECT_EQ(control().calls.back(), "changedClip");
  EXPECT_EQ(control().lastChangedName, "Matte");

  // An unrecognised reason string fails the whole action rather than reaching a handler.
  fake::Props odd = changeInArgs(kOfxTypeParameter, "fov", "OfxChangeByMagic");
  EXPECT_EQ(call(kOfxActionInstanceChanged, h, odd.handle()), kOfxStatFailed);
}

// handle, in and out choose whether each argument is passed or replaced by null. expected is the
// status the action must give.
struct ArgsCase {
  const char *action;
  bool handle, in, out;
  OfxStatus expected;
};

class MissingArguments : public LoadedPlugin, public ::testing::WithParamInterface<ArgsCase> {};

// An action missing a handle or argument set it needs is refused before anything reads it.
TEST_P(MissingArguments, AreABadHandle) {
  fake::Effect &inst = makeInstance();
  fake::Props in = renderInArgs();
  fake::Props out;
  // The parameter is copied once so every argument choice below reads from the same case.
  const ArgsCase c = GetParam();
  EXPECT_EQ(call(c.action, c.handle ? fake::FakeHost::handle(inst) : nullptr, c.in ? in.handle() : nullptr,
                 c.out ? out.handle() : nullptr),
            c.expected)
      << c.action;
}

// Each row drops an argument set its action reads. The last row shows the check is per action: an
// action the dispatcher does not know answers default even with every argument null.
INSTANTIATE_TEST_SUITE_P(
    Actions, MissingArguments,
    ::testing::Values(ArgsCase{kOfxImageEffectActionRender, true, false, false, kOfxStatErrBadHandle},
                      ArgsCase{kOfxImageEffectActionRender, false, true, false, kOfxStatErrBadHandle},
                      ArgsCase{kOfxImageEffectActionIsIdentity, true, true, false, kOfxStatErrBadHandle},
                      ArgsCase{kOfxImageEffectActionGetRegionsOfInterest, true, false, true, kOfxStatErrBadHandle},
                      ArgsCase{kOfxImageEffectActionGetClipPreferences, true, false, false, kOfxStatErrBadHandle},
                      ArgsCase{kOfxActionInstanceChanged, true, false, false, kOfxStatErrBadHandle},
                      ArgsCase{kOfxActionPurgeCaches, false, false, false, kOfxStatErrBadHandle},
                      ArgsCase{"OfxActionSomethingNew", false, false, false, kOfxStatReplyDefault}));

// Actions the test effect does not take over must answer kOfxStatReplyDefault. purgeCaches still
// reaches the effect's handler, as calls.back() shows.
TEST_F(Dispatch, UntrappedActionsAnswerDefault) {
  fake::Effect &inst = makeInstance();
  const auto h = fake::FakeHost::handle(inst);
  fake::Props out;
  fake::Props reason;
  reason.setString(kOfxPropChangeReason, {kOfxChangeUserEdited});
  EXPECT_EQ(call(kOfxActionPurgeCaches, h), kOfxStatReplyDefault);
  EXPECT_EQ(control().calls.back(), "purgeCaches");
  EXPECT_EQ(call(kOfxActionSyncPrivateData, h), kOfxStatReplyDefault);
  EXPECT_EQ(call(kOfxActionBeginInstanceChanged, h, reason.handle()), kOfxStatReplyDefault);
  EXPECT_EQ(call(kOfxActionEndInstanceChanged, h, reason.handle()), kOfxStatReplyDefault);
  EXPECT_EQ(call(kOfxActionBeginInstanceEdit, h), kOfxStatReplyDefault);
  // Clip preferences and time domain need only the out set, so a null in-args handle is accepted
  // here. Leaving out the out set instead is refused in MissingArguments.
  EXPECT_EQ(call(kOfxImageEffectActionGetClipPreferences, h, nullptr, out.handle()), kOfxStatReplyDefault);
  EXPECT_EQ(call(kOfxImageEffectActionGetTimeDomain, h, nullptr, out.handle()), kOfxStatReplyDefault);
  // A default time-domain reply must not invent a frame range in the out-args.
  EXPECT_TRUE(out.find(kOfxImageEffectPropFrameRange) == nullptr);
}

// newInstance without the create action leaves instance data null. A render on that handle has no
// effect to reach and must be refused.
TEST_F(Dispatch, InstanceActionOnAHandleWithoutAnEffectIsRefused) {
  fake::Effect &bare = host->newInstance(kOfxImageEffectContextFilter);
  fake::Props in = renderInArgs();
  EXPECT_EQ(call(kOfxImageEffectActionRender, fake::FakeHost::handle(bare), in.handle()), kOfxStatErrBadHandle);
}

// The context string comes from the describe-in-context in-args. A name the library does not know
// fails instead of describing anything.
TEST_F(Dispatch, DescribeInContextWithAnUnknownContextFails) {
  fake::Effect &ctx = host->newDescriptor();
  fake::Props in;
  in.setString(kOfxImageEffectPropContext, {"OfxImageEffectContextUnheardOf"});
  EXPECT_EQ(call(kOfxImageEffectActionDescribeInContext, fake::FakeHost::handle(ctx), in.handle()), kOfxStatFailed);
}

// makeInstance causes the filter-context descriptor to be kept. The unload action must drop it, so
// the lookup returns null afterwards.
TEST_F(Dispatch, UnloadDropsTheKeptDescriptors) {
  makeInstance();
  EXPECT_NE(OFX::Private::getContextDescriptor(testplugin::kUid, OFX::eContextFilter), nullptr);
  ASSERT_EQ(call(kOfxActionUnload), kOfxStatOK);
  EXPECT_EQ(OFX::Private::getContextDescriptor(testplugin::kUid, OFX::eContextFilter), nullptr);
  ASSERT_EQ(call(kOfxActionLoad), kOfxStatOK);  // the fixture unloads once more
}

}  // namespace
