// A small in-process host for the support layer's tests: typed property sets, effects with clips and
// parameters, images, and the suites the layer fetches. Single-threaded; every object lives in the
// FakeHost that made it.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ofx/c/OfxApi.h"

namespace fake {

struct Value {
  char type = 0;  // 'i', 'd', 's', 'p'
  std::vector<int> i;
  std::vector<double> d;
  std::vector<std::string> s;
  std::vector<void *> p;
  int dimension() const;
};

class Props {
 public:
  explicit Props(bool strict = false) : strict_(strict) {}
  // Declares a property (so a strict set accepts it) with an initial value.
  void setInt(const std::string &name, std::vector<int> v);
  void setDouble(const std::string &name, std::vector<double> v);
  void setString(const std::string &name, std::vector<std::string> v);
  void setPointer(const std::string &name, std::vector<void *> v);
  void erase(const std::string &name) { values_.erase(name); }
  bool has(const std::string &name) const { return values_.count(name) != 0; }
  const Value *find(const std::string &name) const;
  Value *find(const std::string &name);
  int getInt(const std::string &name, int index = 0) const;
  double getDouble(const std::string &name, int index = 0) const;
  std::string getString(const std::string &name, int index = 0) const;
  void *getPointer(const std::string &name, int index = 0) const;
  // Every access to this property answers with this status instead.
  void forceStatus(const std::string &name, OfxStatus status) { forced_[name] = status; }

  OfxPropertySetHandle handle() { return reinterpret_cast<OfxPropertySetHandle>(this); }
  static Props *from(OfxPropertySetHandle h);

  // Suite plumbing.
  OfxStatus set(const char *name, char type, int index, const std::function<void(Value &, int)> &write);
  OfxStatus get(const char *name, char type, int index, const std::function<void(const Value &, int)> &read) const;

 private:
  static constexpr unsigned kMagic = 0x0f0f1234u;
  unsigned magic_ = kMagic;
  bool strict_;
  std::map<std::string, Value> values_;
  std::map<std::string, OfxStatus> forced_;
};

struct Param {
  std::string name;
  std::string type;
  Props props;
  int intValue = 0;
  double doubleValue = 0.0;
  std::string stringValue;
  std::vector<int> ints;        // multi-dimensional integer values
  std::vector<double> doubles;  // multi-dimensional double and colour values
};

struct ParamSet {
  std::deque<Param> params;  // deque: handles stay valid as parameters are added
  Props *props = nullptr;    // the owning effect's own properties
  Param *find(const std::string &name);
};

struct Image {
  Props props;
  std::vector<unsigned char> pixels;
};

struct Clip {
  Props props;
  OfxRectD rod{0, 0, 0, 0};
  OfxStatus rodStatus = kOfxStatOK;
  // Returns the image to hand out, or null with getImageStatus.
  std::function<Image *()> makeImage;
  OfxStatus getImageStatus = kOfxStatFailed;
};

struct Effect {
  Props props;
  ParamSet params;
  std::map<std::string, Clip> clips;
  std::vector<std::string> clipOrder;
  int abortAnswer = 0;
};

struct Interact {
  Props props;
  int redraws = 0;
};

class FakeHost {
 public:
  FakeHost();
  ~FakeHost();

  OfxHost *host() { return &host_; }
  Props &hostProps() { return hostProps_; }
  // fetchSuite answers null for these names.
  std::set<std::string> withheldSuites;

  Effect &newDescriptor();
  Effect &newInstance(const std::string &context);
  Effect &newContextDescriptor(const std::string &context);
  Clip &addClip(Effect &effect, const std::string &name);
  Param &addParam(Effect &effect, const std::string &type, const std::string &name);
  Image &newImage();
  Interact &newInteract(Effect *effectInstance);

  static OfxImageEffectHandle handle(Effect &e) { return reinterpret_cast<OfxImageEffectHandle>(&e); }
  static OfxInteractHandle handle(Interact &i) { return reinterpret_cast<OfxInteractHandle>(&i); }

  int releasedImages = 0;
  std::vector<OfxPropertySetHandle> released;
  std::vector<std::string> messages;

  static FakeHost *current;

 private:
  OfxHost host_{};
  Props hostProps_;
  std::deque<Effect> effects_;
  std::deque<Image> images_;
  std::deque<Interact> interacts_;
};

}  // namespace fake
