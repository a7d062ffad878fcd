// Support-layer foundations: the exception types the layer throws, status helpers, the common enums and
// the suite pointers fetched when the plug-in is loaded.
#pragma once

#include <exception>
#include <string>

#include "ofx/c/OfxApi.h"

namespace OFX {

// Small 3D points the C API lacks.
struct Ofx3DPointI {
  int x, y, z;
};
struct Ofx3DPointD {
  double x, y, z;
};

enum ContextEnum {
  eContextNone,
  eContextGenerator,
  eContextFilter,
  eContextTransition,
  eContextPaint,
  eContextGeneral,
  eContextRetimer,
};

enum BitDepthEnum {
  eBitDepthNone,
  eBitDepthUByte,
  eBitDepthUShort,
  eBitDepthHalf,
  eBitDepthFloat,
  eBitDepthCustom,
};

enum PixelComponentEnum {
  ePixelComponentNone,
  ePixelComponentRGBA,
  ePixelComponentRGB,
  ePixelComponentAlpha,
  ePixelComponentCustom,
};

enum PreMultiplicationEnum {
  eImageOpaque,
  eImagePreMultiplied,
  eImageUnPreMultiplied,
};

enum FieldEnum {
  eFieldNone,
  eFieldBoth,
  eFieldLower,
  eFieldUpper,
  eFieldSingle,
  eFieldDoubled,
};

enum RenderSafetyEnum {
  eRenderUnsafe,
  eRenderInstanceSafe,
  eRenderFullySafe,
};

enum InstanceChangeReason {
  eChangeUserEdit,
  eChangePluginEdit,
  eChangeTime,
};

enum MessageTypeEnum {
  eMessageFatal,
  eMessageError,
  eMessageWarning,
  eMessageMessage,
  eMessageLog,
  eMessageQuestion,
};

enum MessageReplyEnum {
  eMessageReplyOK,
  eMessageReplyYes,
  eMessageReplyNo,
  eMessageReplyFailed,
};

namespace Exception {

// A suite call failed; carries the host's status.
class Suite : public std::exception {
 public:
  explicit Suite(OfxStatus status, std::string message = {});
  OfxStatus status() const noexcept { return status_; }
  operator OfxStatus() const noexcept { return status_; }
  const char *what() const noexcept override;

 private:
  OfxStatus status_;
  std::string message_;
};

// Base of the exceptions that carry only a message.
class WithMessage : public std::exception {
 public:
  explicit WithMessage(std::string message) : message_(std::move(message)) {}
  const char *what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// The host lacks a feature or suite the plug-in cannot do without.
class HostInadequate : public WithMessage {
 public:
  using WithMessage::WithMessage;
};

// The host does not know a property the layer tried to use.
class PropertyUnknownToHost : public WithMessage {
 public:
  using WithMessage::WithMessage;
};

// The host refused a property value.
class PropertyValueIllegalToHost : public WithMessage {
 public:
  using WithMessage::WithMessage;
};

// Something (a parameter, a clip) was asked for as the wrong type.
class TypeRequest : public WithMessage {
 public:
  using WithMessage::WithMessage;
};

}  // namespace Exception

// Returns for OK and the reply codes; throws std::bad_alloc for kOfxStatErrMemory and
// Exception::Suite for every other status.
void throwSuiteStatusException(OfxStatus status);
// A suite the plug-in needs is missing: Exception::Suite(kOfxStatErrUnsupported).
[[noreturn]] void throwHostMissingSuiteException(const std::string &suiteName);
// The status macro's name, e.g. "kOfxStatErrMemory"; "unknown status code" otherwise.
const char *mapStatusToString(OfxStatus status);

// The name strings and enums, both ways. Parsing an unknown string throws std::invalid_argument.
const char *mapContextEnumToString(ContextEnum context);
ContextEnum mapContextStringToEnum(const std::string &context);
const char *mapBitDepthEnumToString(BitDepthEnum depth);
BitDepthEnum mapBitDepthStringToEnum(const std::string &depth);
const char *mapPixelComponentEnumToString(PixelComponentEnum components);
PixelComponentEnum mapPixelComponentStringToEnum(const std::string &components);
const char *mapPreMultiplicationEnumToString(PreMultiplicationEnum premult);
PreMultiplicationEnum mapPreMultiplicationStringToEnum(const std::string &premult);
const char *mapFieldEnumToString(FieldEnum field);
FieldEnum mapFieldStringToEnum(const std::string &field);
const char *mapRenderSafetyEnumToString(RenderSafetyEnum safety);
InstanceChangeReason mapChangeReasonStringToEnum(const std::string &reason);
const char *mapMessageTypeEnumToString(MessageTypeEnum type);

}  // namespace OFX
