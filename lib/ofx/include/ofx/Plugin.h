// Plug-in registration: the factory interface, the helpers that give a factory its identity and main
// entry, the hook the plug-in defines, and the two exported OpenFX entry points.
//
//   class MyFactory : public OFX::PluginFactoryHelper<MyFactory> {
//    public:
//     MyFactory() : OFX::PluginFactoryHelper<MyFactory>("com.example.effect", 1, 0) {}
//     void describe(OFX::ImageEffectDescriptor &desc) override;
//     void describeInContext(OFX::ImageEffectDescriptor &desc, OFX::ContextEnum context) override;
//     OFX::ImageEffect *createInstance(OfxImageEffectHandle handle, OFX::ContextEnum context) override;
//   };
//   void OFX::Plugin::getPluginIDs(OFX::PluginFactoryArray &ids) {
//     static MyFactory factory;
//     ids.push_back(&factory);
//   }
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "ofx/Core.h"

namespace OFX {

class ImageEffect;
class ImageEffectDescriptor;

// What the dispatcher asks of a plug-in. Factories are never deleted through this interface.
class PluginFactory {
 public:
  virtual void load() {}
  virtual void unload() {}
  virtual void describe(ImageEffectDescriptor &desc) = 0;
  virtual void describeInContext(ImageEffectDescriptor &desc, ContextEnum context) = 0;
  virtual ImageEffect *createInstance(OfxImageEffectHandle handle, ContextEnum context) = 0;
  virtual const std::string &getID() const = 0;
  virtual const std::string &getUID() const = 0;
  virtual unsigned int getMajorVersion() const = 0;
  virtual unsigned int getMinorVersion() const = 0;
  virtual OfxPluginEntryPoint *getMainEntry() = 0;

 protected:
  ~PluginFactory() = default;
};

using PluginFactoryArray = std::vector<PluginFactory *>;

namespace Private {
// Dispatches one action of the plug-in whose unique id is uid (see FactoryMainEntryHelper) and turns
// every exception into a status.
OfxStatus mainEntryStr(const char *action, const void *handle, OfxPropertySetHandle inArgs,
                       OfxPropertySetHandle outArgs, const char *uid);
}  // namespace Private

// Identity of one factory type: id, versions, and the unique id "<id><major><minor>" its main entry
// passes to the dispatcher.
template <class FACTORY>
class FactoryMainEntryHelper {
 public:
  FactoryMainEntryHelper(const std::string &id, unsigned int major, unsigned int minor)
      : _id(id), _maj(major), _min(minor) {
    _uid = id + toString(major) + toString(minor);
  }

  const std::string &getHelperID() const { return _id; }
  unsigned int getHelperMajorVersion() const { return _maj; }
  unsigned int getHelperMinorVersion() const { return _min; }
  const std::string &getHelperUID() const { return _uid; }

  std::string toString(unsigned int value) const {
    std::ostringstream text;
    text << value;
    return text.str();
  }

  static OfxStatus mainEntry(const char *action, const void *handle, OfxPropertySetHandle inArgs,
                             OfxPropertySetHandle outArgs) {
    return Private::mainEntryStr(action, handle, inArgs, outArgs, _uid.c_str());
  }

 protected:
  std::string _id;
  unsigned int _maj;
  unsigned int _min;
  static std::string _uid;  // written once, by the constructor, before any action can arrive
};

template <class FACTORY>
std::string FactoryMainEntryHelper<FACTORY>::_uid;

template <class FACTORY>
class PluginFactoryHelper : public FactoryMainEntryHelper<FACTORY>, public PluginFactory {
 public:
  PluginFactoryHelper(const std::string &id, unsigned int major, unsigned int minor)
      : FactoryMainEntryHelper<FACTORY>(id, major, minor) {}

  OfxPluginEntryPoint *getMainEntry() override { return FactoryMainEntryHelper<FACTORY>::mainEntry; }
  const std::string &getID() const override { return this->getHelperID(); }
  const std::string &getUID() const override { return this->getHelperUID(); }
  unsigned int getMajorVersion() const override { return this->getHelperMajorVersion(); }
  unsigned int getMinorVersion() const override { return this->getHelperMinorVersion(); }
};

namespace Plugin {
// Defined by the plug-in: appends its factories. Called once, on the first OfxGetNumberOfPlugins or
// OfxGetPlugin.
void getPluginIDs(PluginFactoryArray &ids);
}  // namespace Plugin

namespace Private {
// The descriptors kept for a plug-in since its describe actions (null when none); valid until unload.
const ImageEffectDescriptor *getDescribeDescriptor(const std::string &uid);
const ImageEffectDescriptor *getContextDescriptor(const std::string &uid, ContextEnum context);
}  // namespace Private

}  // namespace OFX

extern "C" {
OfxExport int OfxGetNumberOfPlugins(void);
// Null for an index outside 0 .. OfxGetNumberOfPlugins() - 1.
OfxExport OfxPlugin *OfxGetPlugin(int nth);
}
