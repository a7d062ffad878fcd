// A loaded test plug-in on a fresh fake host, unloaded again after each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "FakeHost.h"
#include "TestPlugin.h"

class LoadedPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    testplugin::reset();
    host = std::make_unique<fake::FakeHost>();
    configureHost(*host);
    OfxPlugin *record = OfxGetPlugin(0);
    ASSERT_NE(record, nullptr);
    record->setHost(host->host());
    ASSERT_EQ(testplugin::call(kOfxActionLoad), kOfxStatOK);
  }
  void TearDown() override {
    for (fake::Effect *inst : instances) testplugin::call(kOfxActionDestroyInstance, fake::FakeHost::handle(*inst));
    testplugin::call(kOfxActionUnload);
    host.reset();
  }
  // Lets a fixture change the host before the load.
  virtual void configureHost(fake::FakeHost &) {}

  // Describes the filter context and makes an instance of it with Source, Matte and Output clips.
  fake::Effect &makeInstance() {
    fake::Effect &ctx = host->newContextDescriptor(kOfxImageEffectContextFilter);
    fake::Props in;
    in.setString(kOfxImageEffectPropContext, {kOfxImageEffectContextFilter});
    EXPECT_EQ(testplugin::call(kOfxImageEffectActionDescribeInContext, fake::FakeHost::handle(ctx), in.handle()),
              kOfxStatOK);
    fake::Effect &inst = host->newInstance(kOfxImageEffectContextFilter);
    for (const char *name : {"Source", "Matte", "Output"}) host->addClip(inst, name);
    EXPECT_EQ(testplugin::call(kOfxActionCreateInstance, fake::FakeHost::handle(inst)), kOfxStatOK);
    instances.push_back(&inst);
    return inst;
  }

  std::unique_ptr<fake::FakeHost> host;
  std::vector<fake::Effect *> instances;  // destroyed before the unload
};
