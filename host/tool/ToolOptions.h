#pragma once

#include "InputFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmartool {

// An inclusive range of host frames, stepped by one.
struct FrameRange {
    int first = 0;
    int last = 0;
};

// Host frames to render, in order: ranges as given ("1,13,25-30").
using FrameList = std::vector<FrameRange>;

struct RenderOptions {
    std::string bundle;      // bundle folder or the .ofx binary inside it
    std::string scene;       // scene file; empty leaves "alembicFile" as it is
    bool sceneGiven = false; // --scene was on the command line (else the default, set only if the effect takes it)
    std::string source;      // image or numbered sequence; empty renders over a generated plate
    std::string uvTexture;   // optional UV texture image or sequence
    std::string matte;       // optional matte image or sequence
    std::string outDir = "out";
    std::string outName = "velmar_####.png"; // '#' runs become the zero-padded frame number
    std::string logFile;  // where the plug-in's log (standard error) goes; empty: nowhere, or the terminal
    bool verbose = false; // -v: the plug-in's log on the terminal (without --log)
    std::string context = "filter";
    std::string depth = "byte";      // byte, short, float, half (when the plug-in takes it)
    std::string components = "rgba"; // rgba, alpha
    int width = 1920;                // generated plate size
    int height = 1080;
    double fps = 24.0; // the host timeline's frame rate
    FrameList frames{{0, 98}};
    // Float images hold scene-linear values, 8/16-bit ones sRGB-encoded values; files are converted
    // between the two on read and write. Off: samples pass through unchanged.
    bool colourManaged = true;
    bool openCL = false; // render through the host's OpenCL queue (float RGBA output)
    // The largest input image read, as float samples; a larger one is refused from its header.
    std::uint64_t maxInputBytes = kDefaultMaxInputBytes;
    // Parameter assignments by script name, in command-line order.
    std::vector<std::pair<std::string, std::string>> params;
};

struct ListOptions {
    std::string bundle;
};

struct ParsedCommand {
    // Usage: no arguments at all (the usage goes to standard error, the exit status is 2). RenderHelp:
    // "velmar render -h". Version: the tool's version and the plug-in's (of render.bundle).
    enum class Verb { Render, List, Help, RenderHelp, Usage, Version } verb = Verb::Render;
    RenderOptions render;
    ListOptions list;
};

// Parses the arguments after the program name. Throws std::invalid_argument with a message for the
// user on anything it cannot take.
ParsedCommand parseCommandLine(const std::vector<std::string>& args, const std::string& defaultBundle,
                               const std::string& defaultScene);

// "12", "1-10" or "1:10"; throws std::invalid_argument otherwise.
FrameRange parseFrameRange(const std::string& text);

// Comma-separated ranges, "1,13,25-30"; at most a million frames in all.
FrameList parseFrameList(const std::string& text);

// Number of frames in the list (ranges are inclusive).
long long frameCount(const FrameList& frames);

// "4G", "512M", "1.5G" or "65536": bytes, with K, M, G or T for powers of 1024; throws
// std::invalid_argument on anything else, zero included.
std::uint64_t parseByteSize(const std::string& text);

// "1920x1080"; throws std::invalid_argument otherwise.
std::pair<int, int> parseSize(const std::string& text);

// Replaces the last run of '#' with the zero-padded number (at least as wide as the run), or a printf
// "%0Nd" / "%d" with it; a pattern without either comes back unchanged.
std::string expandFramePattern(const std::string& pattern, int frame);

// Whether the pattern holds a frame number ('#' run or "%d"/"%0Nd").
bool hasFramePattern(const std::string& pattern);

// The whole usage, and the render command's part of it.
std::string usageText();
std::string renderUsageText();

// `text` with its ASCII capitals in lower case.
std::string lower(std::string text);

// The whole of `text` as a number of type T (int, long long or double), or nothing when the text is
// empty, has anything after the number, is out of T's range or, for double, is not finite.
template <class T>
std::optional<T> parseNumber(const std::string& text);

} // namespace velmartool
