/*
 * Turns host status codes into C++ exceptions and readable names, and maps between OFX string
 * constants and the library's enums. throwSuiteStatusException is the check suite callers use:
 * success and reply codes return, memory errors become std::bad_alloc and every other code an
 * Exception::Suite carrying the status. The enum mappings share one small lookup template, scanned
 * linearly both ways; an unknown enum maps to an empty string, while an unknown string throws
 * std::invalid_argument, which callers such as the clip getters may catch for a fallback.
 */
#include "ofx/Core.h"

#include <new>
#include <stdexcept>

namespace OFX {

namespace Exception {

// With no message given, the status name from mapStatusToString is used, so what() always has
// text.
Suite::Suite(OfxStatus status, std::string message) : status_(status), message_(std::move(message)) {
  if (message_.empty()) message_ = mapStatusToString(status);
}

// The returned pointer is valid only while this exception object lives.
const char *Suite::what() const noexcept { return message_.c_str(); }

}  // namespace Exception

void throwSuiteStatusException(OfxStatus status) {
  switch (status) {
    case kOfxStatOK:
    case kOfxStatReplyYes:
    case kOfxStatReplyNo:
    // Reply codes are answers, not failures, so they return; a caller that treats
    // kOfxStatReplyDefault as an error, as Clip::getRegionOfDefinition does, must map it first.
    case kOfxStatReplyDefault: return;
    // Out of memory becomes the standard std::bad_alloc, so ordinary allocation-failure handlers
    // catch it.
    case kOfxStatErrMemory: throw std::bad_alloc();
    default: throw Exception::Suite(status);
  }
}

void throwHostMissingSuiteException(const std::string &suiteName) {
  // Reported as kOfxStatErrUnsupported, with the suite's name appended to the message.
  throw Exception::Suite(kOfxStatErrUnsupported, "host has no suite " + suiteName);
}

const char *mapStatusToString(OfxStatus status) {
  switch (status) {
    case kOfxStatOK: return "kOfxStatOK";
    case kOfxStatFailed: return "kOfxStatFailed";
    case kOfxStatErrFatal: return "kOfxStatErrFatal";
    case kOfxStatErrUnknown: return "kOfxStatErrUnknown";
    case kOfxStatErrMissingHostFeature: return "kOfxStatErrMissingHostFeature";
    case kOfxStatErrUnsupported: return "kOfxStatErrUnsupported";
    case kOfxStatErrExists: return "kOfxStatErrExists";
    case kOfxStatErrFormat: return "kOfxStatErrFormat";
    case kOfxStatErrMemory: return "kOfxStatErrMemory";
    case kOfxStatErrBadHandle: return "kOfxStatErrBadHandle";
    case kOfxStatErrBadIndex: return "kOfxStatErrBadIndex";
    case kOfxStatErrValue: return "kOfxStatErrValue";
    case kOfxStatReplyYes: return "kOfxStatReplyYes";
    case kOfxStatReplyNo: return "kOfxStatReplyNo";
    case kOfxStatReplyDefault: return "kOfxStatReplyDefault";
    case kOfxStatUnlicensed: return "kOfxStatUnlicensed";
    case kOfxStatErrImageFormat: return "kOfxStatErrImageFormat";
    case kOfxStatGPUOutOfMemory: return "kOfxStatGPUOutOfMemory";
    case kOfxStatGPURenderFailed: return "kOfxStatGPURenderFailed";
    // Codes outside this list get this fixed text, not their number.
    default: return "unknown status code";
  }
}

namespace {

// Pairs each enum value with its OFX string; N is the entry count, fixed per table, so the array
// needs no terminator.
template <typename Enum, std::size_t N>
struct NameTable {
  struct Entry {
    Enum value;
    const char *name;
  };
  Entry entries[N];

  // Linear scan in which the first match wins; a value missing from the table gives an empty
  // string instead of throwing.
  const char *toString(Enum value) const {
    for (const Entry &e : entries)
      if (e.value == value) return e.name;
    return "";
  }
  // Exact, case-sensitive comparison; what names the kind in the message, e.g. unknown pixel depth
  // followed by the quoted input.
  Enum toEnum(const std::string &name, const char *what) const {
    for (const Entry &e : entries)
      if (name == e.name) return e.value;
    throw std::invalid_argument(std::string("unknown ") + what + " \"" + name + "\"");
  }
};

// constexpr tables are built at compile time, so lookups need no start-up setup.
constexpr NameTable<ContextEnum, 6> kContexts{{
    {eContextGenerator, kOfxImageEffectContextGenerator},
    {eContextFilter, kOfxImageEffectContextFilter},
    {eContextTransition, kOfxImageEffectContextTransition},
    {eContextPaint, kOfxImageEffectContextPaint},
    {eContextGeneral, kOfxImageEffectContextGeneral},
    {eContextRetimer, kOfxImageEffectContextRetimer},
}};

// There is no Custom entry, so eBitDepthCustom maps to an empty string and any unlisted depth
// string throws.
constexpr NameTable<BitDepthEnum, 5> kDepths{{
    {eBitDepthNone, kOfxBitDepthNone},
    {eBitDepthUByte, kOfxBitDepthByte},
    {eBitDepthUShort, kOfxBitDepthShort},
    {eBitDepthHalf, kOfxBitDepthHalf},
    {eBitDepthFloat, kOfxBitDepthFloat},
}};

constexpr NameTable<PixelComponentEnum, 4> kComponents{{
    {ePixelComponentNone, kOfxImageComponentNone},
    {ePixelComponentRGBA, kOfxImageComponentRGBA},
    {ePixelComponentRGB, kOfxImageComponentRGB},
    {ePixelComponentAlpha, kOfxImageComponentAlpha},
}};

constexpr NameTable<PreMultiplicationEnum, 3> kPremult{{
    {eImageOpaque, kOfxImageOpaque},
    {eImagePreMultiplied, kOfxImagePreMultiplied},
    {eImageUnPreMultiplied, kOfxImageUnPreMultiplied},
}};

constexpr NameTable<FieldEnum, 6> kFields{{
    {eFieldNone, kOfxImageFieldNone},
    {eFieldBoth, kOfxImageFieldBoth},
    {eFieldLower, kOfxImageFieldLower},
    {eFieldUpper, kOfxImageFieldUpper},
    {eFieldSingle, kOfxImageFieldSingle},
    {eFieldDoubled, kOfxImageFieldDoubled},
}};

constexpr NameTable<RenderSafetyEnum, 3> kSafety{{
    {eRenderUnsafe, kOfxImageEffectRenderUnsafe},
    {eRenderInstanceSafe, kOfxImageEffectRenderInstanceSafe},
    {eRenderFullySafe, kOfxImageEffectRenderFullySafe},
}};

// Change reasons are exposed only in the string-to-enum direction.
constexpr NameTable<InstanceChangeReason, 3> kReasons{{
    {eChangeUserEdit, kOfxChangeUserEdited},
    {eChangePluginEdit, kOfxChangePluginEdited},
    {eChangeTime, kOfxChangeTime},
}};

constexpr NameTable<MessageTypeEnum, 6> kMessageTypes{{
    {eMessageFatal, kOfxMessageFatal},
    {eMessageError, kOfxMessageError},
    {eMessageWarning, kOfxMessageWarning},
    {eMessageMessage, kOfxMessageMessage},
    {eMessageLog, kOfxMessageLog},
    {eMessageQuestion, kOfxMessageQuestion},
}};

}  // namespace

const char *mapContextEnumToString(ContextEnum c) { return kContexts.toString(c); }
ContextEnum mapContextStringToEnum(const std::string &s) { return kContexts.toEnum(s, "context"); }
const char *mapBitDepthEnumToString(BitDepthEnum d) { return kDepths.toString(d); }
BitDepthEnum mapBitDepthStringToEnum(const std::string &s) { return kDepths.toEnum(s, "pixel depth"); }
const char *mapPixelComponentEnumToString(PixelComponentEnum c) { return kComponents.toString(c); }
PixelComponentEnum mapPixelComponentStringToEnum(const std::string &s) {
  return kComponents.toEnum(s, "pixel components");
}
const char *mapPreMultiplicationEnumToString(PreMultiplicationEnum p) { return kPremult.toString(p); }
PreMultiplicationEnum mapPreMultiplicationStringToEnum(const std::string &s) {
  return kPremult.toEnum(s, "premultiplication");
}
const char *mapFieldEnumToString(FieldEnum f) { return kFields.toString(f); }
FieldEnum mapFieldStringToEnum(const std::string &s) { return kFields.toEnum(s, "field"); }
// Render safety and message types are exposed only in the enum-to-string direction.
const char *mapRenderSafetyEnumToString(RenderSafetyEnum r) { return kSafety.toString(r); }
InstanceChangeReason mapChangeReasonStringToEnum(const std::string &s) { return kReasons.toEnum(s, "change reason"); }
const char *mapMessageTypeEnumToString(MessageTypeEnum t) { return kMessageTypes.toString(t); }

}  // namespace OFX
