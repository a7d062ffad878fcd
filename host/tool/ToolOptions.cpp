/*
 * Turns the tool's command-line words into a ParsedCommand, which holds the chosen verb, the
 * render options and the bundle for list. Small parsers read integers, finite doubles, frame
 * ranges and comma lists, WIDTHxHEIGHT sizes and suffixed byte sizes, and each one throws
 * std::invalid_argument with a message quoting the bad text. parseCommandLine settles the verb
 * from the first word, then walks the options through ArgReader. Only after the whole line is read
 * does it run the checks that span several options, so those checks do not depend on the order the
 * options were given. expandFramePattern serves both the check for a frame number in --name and
 * whoever names the output files.
 */
#include "ToolOptions.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <regex>
#include <stdexcept>
#include <type_traits>

namespace velmartool {

namespace {

// This caps both the frame count of one range and the running total of a whole list, so the
// largest allowed run is exactly 1000000 frames.
constexpr long long kMaxFrames = 1000000;

// The label `what` only goes into the error message. parseNumber has already refused signs like
// '+', spaces and values outside int.
int parseInt(const std::string& text, const std::string& what)
{
    if (const std::optional<int> value = parseNumber<int>(text))
        return *value;
    throw std::invalid_argument("invalid " + what + ": '" + text + "'");
}

// The name says finite because parseNumber<double> already turns "inf" and "nan" into nullopt, so
// no separate check is needed here.
double parseFiniteDouble(const std::string& text, const std::string& what)
{
    if (const std::optional<double> value = parseNumber<double>(text))
        return *value;
    throw std::invalid_argument("invalid " + what + ": '" + text + "'");
}

// "--name=value" or "--name value".
class ArgReader {
public:
    // The reader keeps a reference to the vector, so the vector must outlive it. index_ is the
    // cursor that next() advances.
    explicit ArgReader(const std::vector<std::string>& args) : args_(args) {}

    bool done() const { return index_ >= args_.size(); }
    // This does no bounds check, so every caller tests done() first.
    std::string next() { return args_[index_++]; }

    // A value written after '=' wins. Otherwise the next word is consumed whatever it looks like,
    // so "--out --verbose" sets the output folder to "--verbose".
    std::string value(const std::string& option, const std::string& inlineValue, bool hasInline)
    {
        if (hasInline)
            return inlineValue;
        if (done())
            throw std::invalid_argument("option " + option + " needs a value");
        return next();
    }

private:
    const std::vector<std::string>& args_;
    std::size_t index_ = 0;
};

// The result is the uvMode choice index as a string. Matching ignores case through lower(), so
// "UV-Unwrap" gives "1".
std::string modeToChoice(const std::string& mode)
{
    const std::string m = lower(mode);
    if (m == "wireframe" || m == "0")
        return "0";
    if (m == "unwrap" || m == "uvunwrap" || m == "uv-unwrap" || m == "1")
        return "1";
    if (m == "rewrap" || m == "uvrewrap" || m == "uv-rewrap" || m == "2")
        return "2";
    throw std::invalid_argument("unknown mode '" + mode + "' (wireframe, unwrap or rewrap)");
}

} // namespace

// Only ASCII A-Z are changed, so the result never depends on the C locale, unlike std::tolower.
std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

template <class T>
std::optional<T> parseNumber(const std::string& text)
{
    T value{};
    const char* end = text.data() + text.size();
    // std::from_chars skips no whitespace and takes no leading '+'. A value that does not fit T
    // sets result_out_of_range, which is refused below like any other error.
    const auto result = std::from_chars(text.data(), end, value);
    // If the string is not consumed to its end, it is refused, so "12abc" gives nullopt rather
    // than 12.
    if (text.empty() || result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    if constexpr (std::is_floating_point_v<T>) {
        // from_chars accepts "inf" and "nan" for floating types, so this is the only place such
        // values are kept out.
        if (!std::isfinite(value))
            return std::nullopt;
    }
    return value;
}

// The template is defined in this .cpp, so other files can use only these three instantiations.
template std::optional<int> parseNumber<int>(const std::string&);
template std::optional<long long> parseNumber<long long>(const std::string&);
template std::optional<double> parseNumber<double>(const std::string&);

// Examples: "12" gives 12..12, "1:100" gives 1..100, and "-5-3" finds its separator at index 2 and
// gives -5..3. "-3" finds no separator, so it is the single frame -3.
FrameRange parseFrameRange(const std::string& text)
{
    // A leading '-' belongs to the first number, so look for the separator after it.
    const std::size_t sep = text.find_first_of("-:", 1);
    FrameRange range;
    if (sep == std::string::npos) {
        range.first = range.last = parseInt(text, "frame range");
    } else {
        range.first = parseInt(text.substr(0, sep), "frame range");
        range.last = parseInt(text.substr(sep + 1), "frame range");
    }
    // "5--2" splits into 5 and -2 and fails here.
    if (range.last < range.first)
        throw std::invalid_argument("frame range '" + text + "' ends before it starts");
    // No shot comes near this; it keeps a typing slip from queueing a run of days.
    if (static_cast<long long>(range.last) - range.first >= kMaxFrames)
        throw std::invalid_argument("frame range '" + text + "' holds more than " + std::to_string(kMaxFrames) +
                                    " frames");
    return range;
}

// Pieces are kept in the order given and are never sorted or merged. An empty piece, as in "1,,3"
// or a trailing comma, reaches parseInt as "" and throws.
FrameList parseFrameList(const std::string& text)
{
    FrameList frames;
    long long total = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const FrameRange range =
            parseFrameRange(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        frames.push_back(range);
        // Overlapping pieces count twice: "1-10,5-10" totals 16. The check runs after each piece,
        // so an oversized list fails before the rest is parsed.
        total += static_cast<long long>(range.last) - range.first + 1;
        if (total > kMaxFrames)
            throw std::invalid_argument("frame list '" + text + "' holds more than " + std::to_string(kMaxFrames) +
                                        " frames");
        if (comma == std::string::npos)
            return frames;
        start = comma + 1;
    }
}

// This uses the same sum as parseFrameList, so duplicated frames are counted again here.
long long frameCount(const FrameList& frames)
{
    long long count = 0;
    for (const FrameRange& range : frames)
        count += static_cast<long long>(range.last) - range.first + 1;
    return count;
}

std::uint64_t parseByteSize(const std::string& text)
{
    // The suffix names a power of 1024: K 2^10 ... T 2^40.
    static const std::string units = "KMGT";
    // The suffix check ignores case, so "4g" works. An empty string skips std::toupper and keeps
    // '\0', which matches no unit.
    const char last = text.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(text.back())));
    const std::size_t unit = last == '\0' ? std::string::npos : units.find(last);
    const std::optional<double> number =
        parseNumber<double>(unit == std::string::npos ? text : text.substr(0, text.size() - 1));
    // ldexp scales by 2^(10·(index+1)). For "4G" that is 4·2^30 = 4294967296, and for "1.5K" it is
    // 1536. A failed parse gives 0, which the range test then refuses.
    const double bytes =
        number ? std::ldexp(*number, unit == std::string::npos ? 0 : 10 * static_cast<int>(unit + 1)) : 0.0;
    // Under 2^63 bytes, so the limit and sums with it stay within the integer.
    if (!(bytes >= 1.0 && bytes < 0x1p63))
        throw std::invalid_argument("invalid size '" + text + "' (bytes, or a number with K, M, G or T)");
    return static_cast<std::uint64_t>(bytes);
}

std::pair<int, int> parseSize(const std::string& text)
{
    // The split is at the first 'x' or 'X', so "1920x1080" gives 1920 and 1080, and "1920" throws.
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        throw std::invalid_argument("invalid size '" + text + "' (expected WIDTHxHEIGHT)");
    const int width = parseInt(text.substr(0, x), "width");
    const int height = parseInt(text.substr(x + 1), "height");
    // Keeps a generated plate's allocation sane.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        throw std::invalid_argument("size '" + text + "' out of range (1..16384 per side)");
    return {width, height};
}

std::string expandFramePattern(const std::string& pattern, int frame)
{
    // A run of '#' takes precedence over printf style, and only the last run is replaced:
    // "a##_####" with frame 7 gives "a##_0007".
    const std::size_t lastHash = pattern.rfind('#');
    if (lastHash != std::string::npos) {
        std::size_t firstHash = lastHash;
        while (firstHash > 0 && pattern[firstHash - 1] == '#')
            --firstHash;
        const std::size_t width = lastHash - firstHash + 1;
        // In long long: the magnitude of INT_MIN does not fit an int.
        const long long magnitude = frame < 0 ? -static_cast<long long>(frame) : frame;
        std::string number = std::to_string(magnitude);
        if (number.size() < width)
            number.insert(0, width - number.size(), '0');
        if (frame < 0)
            number.insert(0, 1, '-');
        return pattern.substr(0, firstHash) + number + pattern.substr(lastHash + 1);
    }
    static const std::regex printfNumber("%(0?[0-9]*)d");
    std::smatch match;
    if (std::regex_search(pattern, match, printfNumber)) {
        // "%04d" gives width 4, and "%d" or "%0d" give 0. The format below always pads with zeros,
        // so a missing leading 0 in the pattern makes no difference.
        const int width = match[1].length() ? parseInt(match[1].str(), "pattern width") : 0;
        // With width at most 32, the buffer of 64 holds the padding plus any int and its sign.
        if (width > 32)
            throw std::invalid_argument("frame number width too large in '" + pattern + "'");
        char buffer[64];
        // Unlike the '#' form, the width here includes the sign, so "%04d" with -7 gives "-007".
        // Only the first match is replaced.
        std::snprintf(buffer, sizeof buffer, "%0*d", width, frame);
        return match.prefix().str() + buffer + match.suffix().str();
    }
    return pattern;
}

bool hasFramePattern(const std::string& pattern)
{
    // Frames 0 and 1 expand differently exactly when a '#' run or a %d is substituted. A name
    // without either expands to itself both times.
    return expandFramePattern(pattern, 0) != expandFramePattern(pattern, 1);
}

ParsedCommand parseCommandLine(const std::vector<std::string>& args, const std::string& defaultBundle,
                               const std::string& defaultScene)
{
    // Defaults come from the caller, and --bundle later overrides only the render bundle, not the
    // list one.
    ParsedCommand command;
    command.render.bundle = defaultBundle;
    command.render.scene = defaultScene;
    command.list.bundle = defaultBundle;

    ArgReader reader(args);
    // With no words at all, the verb is Usage.
    if (reader.done()) {
        command.verb = ParsedCommand::Verb::Usage;
        return command;
    }
    {
        // "help" is recognised only as the first word. "render" is optional, and any other first
        // word falls into the option loop, so "velmar --frames 1-5" renders and "velmar --version"
        // reaches Version through the loop.
        const std::string verb = args.front();
        if (verb == "list") {
            reader.next();
            command.verb = ParsedCommand::Verb::List;
            if (!reader.done())
                command.list.bundle = reader.next();
            if (!reader.done())
                throw std::invalid_argument("velmar list takes one bundle path");
            return command;
        }
        if (verb == "help" || verb == "--help" || verb == "-h") {
            command.verb = ParsedCommand::Verb::Help;
            return command;
        }
        if (verb == "render")
            reader.next();
    }

    RenderOptions& r = command.render;
    bool sizeGiven = false;
    bool versionAsked = false;
    while (!reader.done()) {
        std::string arg = reader.next();
        // The two short options, as oiiotool and batch renderers spell them.
        if (arg == "-h")
            arg = "--help";
        else if (arg == "-v")
            arg = "--verbose";
        // The short forms are rewritten before this test, so "-h" and "-v" pass it.
        if (arg.rfind("--", 0) != 0)
            throw std::invalid_argument("unexpected argument '" + arg + "'");
        std::string inlineValue;
        bool hasInline = false;
        // The split is at the first '=', so "--set=a=b" carries "a=b" as its value.
        if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasInline = true;
        }
        // The lambda consumes a value only for options that take one. Flags given an '=' value,
        // like "--verbose=1", match no branch and end as unknown options.
        auto value = [&] { return reader.value(arg, inlineValue, hasInline); };

        // This returns at once, so later words are neither read nor checked.
        if (arg == "--help" && !hasInline) {
            command.verb = ParsedCommand::Verb::RenderHelp;
            return command;
        } else if (arg == "--version" && !hasInline) {
            versionAsked = true; // the versions of the --bundle given anywhere on the line
        } else if (arg == "--verbose" && !hasInline) {
            r.verbose = true;
        } else if (arg == "--bundle") {
            r.bundle = value();
        } else if (arg == "--scene") {
            r.scene = value();
            r.sceneGiven = true;
        } else if (arg == "--source") {
            r.source = value();
        } else if (arg == "--uv-texture") {
            r.uvTexture = value();
        } else if (arg == "--matte") {
            r.matte = value();
        } else if (arg == "--out") {
            r.outDir = value();
        } else if (arg == "--log") {
            r.logFile = value();
        } else if (arg == "--name") {
            r.outName = value();
        } else if (arg == "--context") {
            // The value is stored in lower case, so "Paint" is kept as "paint".
            r.context = lower(value());
            if (r.context != "filter" && r.context != "general" && r.context != "paint")
                throw std::invalid_argument("unknown context '" + r.context + "' (filter, general or paint)");
        } else if (arg == "--depth") {
            r.depth = lower(value());
            if (r.depth != "byte" && r.depth != "short" && r.depth != "float" && r.depth != "half")
                throw std::invalid_argument("unknown depth '" + r.depth + "' (byte, short, float or half)");
        } else if (arg == "--components") {
            r.components = lower(value());
            if (r.components != "rgba" && r.components != "alpha")
                throw std::invalid_argument("unknown components '" + r.components + "' (rgba or alpha)");
        } else if (arg == "--size") {
            std::tie(r.width, r.height) = parseSize(value());
            sizeGiven = true;
        } else if (arg == "--fps") {
            r.fps = parseFiniteDouble(value(), "frame rate");
            // parseFiniteDouble already rejects NaN, so this refuses zero and negative rates.
            if (!(r.fps > 0.0))
                throw std::invalid_argument("the frame rate must be positive");
        } else if (arg == "--frames") {
            // A repeated --frames replaces the earlier list rather than adding to it.
            r.frames = parseFrameList(value());
        } else if (arg == "--colour" || arg == "--color") {
            const std::string choice = lower(value());
            if (choice != "auto" && choice != "off")
                throw std::invalid_argument("unknown colour handling '" + choice + "' (auto or off)");
            r.colourManaged = choice == "auto";
        } else if (arg == "--mode") {
            // --mode and --set append to the same list in command-line order, and repeats are
            // kept. Value checks on params are not made here.
            r.params.emplace_back("uvMode", modeToChoice(value()));
        } else if (arg == "--max-input-memory") {
            r.maxInputBytes = parseByteSize(value());
        } else if (arg == "--opencl" && !hasInline) {
            r.openCL = true;
        } else if (arg == "--set") {
            const std::string assignment = value();
            const std::size_t eq = assignment.find('=');
            if (eq == std::string::npos || eq == 0)
                throw std::invalid_argument("--set needs name=value, got '" + assignment + "'");
            // The scene parameter gets the scene file's checks, whichever way it is named.
            if (assignment.substr(0, eq) == "alembicFile") {
                r.scene = assignment.substr(eq + 1);
                r.sceneGiven = true;
            } else {
                r.params.emplace_back(assignment.substr(0, eq), assignment.substr(eq + 1));
            }
        } else {
            throw std::invalid_argument("unknown option '" + arg + "'");
        }
    }
    // Version takes precedence over the cross-option checks below, which it skips, though bad
    // options have already thrown.
    if (versionAsked) {
        command.verb = ParsedCommand::Verb::Version;
        return command;
    }
    // Every frame would overwrite the one file.
    if (frameCount(r.frames) > 1 && !hasFramePattern(r.outName))
        throw std::invalid_argument("--name '" + r.outName + "' has no frame number (#### or %04d) for " +
                                    std::to_string(frameCount(r.frames)) + " frames");
    // Any --size counts, even one equal to the default plate size.
    if (sizeGiven && !r.source.empty())
        throw std::invalid_argument("--size sets the generated plate's size; with --source the frames take the "
                                    "source's size");
    // The OpenCL render takes float RGBA images only; any other kind would fail every frame.
    if (r.openCL && (r.depth != "float" || r.components != "rgba"))
        throw std::invalid_argument("--opencl renders float RGBA images only: it needs --depth float and "
                                    "--components rgba, not " +
                                    r.depth + " " + r.components);
    return command;
}

// The adjacent literals join into one const char*, and std::string's operator+ then appends the
// render text.
std::string usageText()
{
    return "usage:\n"
           "  velmar render [options]     render frames of a scene through the plug-in\n"
           "  velmar list [BUNDLE]        list the plug-ins of an OpenFX bundle (default: the Velmar bundle)\n"
           "  velmar --version            the tool's version and the plug-in's\n"
           "  velmar --help               this text (velmar render -h: the render options only)\n"
           "\n" +
           renderUsageText();
}

// Option names and frame forms here must stay in step with parseCommandLine and
// expandFramePattern, which accept exactly the spellings listed.
std::string renderUsageText()
{
    return "render options (without --scene and --source: the shipped Alembic demo scene over a generated plate):\n"
           "  --bundle PATH        Velmar.ofx.bundle or the .ofx inside it (default: the one built beside velmar)\n"
           "  --scene FILE         scene file (.abc or .fbx), sets alembicFile\n"
           "  --source PATTERN     source image or sequence (EXR, PNG, TIFF, JPEG; #### or %04d for the\n"
           "                       host frame number); without it a test plate is generated\n"
           "  --uv-texture PATTERN UV texture clip    --matte PATTERN  matte clip\n"
           "  --mode MODE          wireframe, unwrap or rewrap (sets uvMode)\n"
           "  --set NAME=VALUE     any parameter by its script name (repeatable); numbers outside the\n"
           "                       parameter's range are clamped to it, with a warning\n"
           "  --frames LIST        host frames to render: 12, 1-100, 1:100 or 1,13,25-30 (default 0-98)\n"
           "  --fps F              timeline frame rate (default 24)\n"
           "  --depth D            byte, short or float images (default byte); half when the plug-in takes it\n"
           "  --components C       rgba or alpha output (default rgba)\n"
           "  --size WxH           generated plate size, without --source only (default 1920x1080)\n"
           "  --context C          filter, general or paint (default filter)\n"
           "  --colour auto|off    auto (default): float files and float images hold scene-linear values,\n"
           "                       8/16-bit files and images sRGB-encoded ones; files are converted on read\n"
           "                       and write. off: samples pass unchanged\n"
           "  --out DIR            output folder (default out)\n"
           "  --name PATTERN       output file name with the host frame number (default velmar_####.png;\n"
           "                       .exr, .tif, .jpg work too)\n"
           "  --log FILE           write the plug-in's log there; without it the log is not kept, and the\n"
           "                       terminal shows the tool's own lines and the plug-in's reasons for a\n"
           "                       failed frame\n"
           "  -v, --verbose        show the plug-in's log on the terminal (unless --log is given)\n"
           "  --opencl             render on the first OpenCL device (needs --depth float, rgba); UV Rewrap\n"
           "                       there ignores the matte and the texture's alpha and writes alpha 1, and\n"
           "                       without --uv-texture it copies the Source (no unwrap on the GPU)\n"
           "  --max-input-memory S largest input image to read, as 32-bit float samples (default 4G;\n"
           "                       K, M, G, T suffixes); a larger one is refused before it is decoded\n"
           "  -h, --help           these render options\n"
           "\n"
           "Frame offset: Velmar reads scene frame = host frame + \"frameOffset\", and frameOffset defaults\n"
           "to 1. For plates numbered like the scene's frames (plate_0025 shows scene frame 25), pass\n"
           "--set frameOffset=0. Each progress line shows the scene frame a file was rendered at.\n";
}

} // namespace velmartool
