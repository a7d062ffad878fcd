#include "ToolOptions.h"

#include <charconv>
#include <cstdio>
#include <regex>
#include <stdexcept>

namespace velmartool {

namespace {

constexpr long long kMaxFrames = 1000000;

int parseInt(const std::string& text, const std::string& what)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end)
        throw std::invalid_argument("invalid " + what + ": '" + text + "'");
    return value;
}

double parseDouble(const std::string& text, const std::string& what)
{
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        if (used == text.size())
            return value;
    } catch (const std::exception&) {
    }
    throw std::invalid_argument("invalid " + what + ": '" + text + "'");
}

std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// "--name=value" or "--name value".
class ArgReader {
public:
    explicit ArgReader(const std::vector<std::string>& args) : args_(args) {}

    bool done() const { return index_ >= args_.size(); }
    std::string next() { return args_[index_++]; }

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
    if (range.last < range.first)
        throw std::invalid_argument("frame range '" + text + "' ends before it starts");
    // Frame counts are kept in int; no shot comes near this.
    if (static_cast<long long>(range.last) - range.first >= kMaxFrames)
        throw std::invalid_argument("frame range '" + text + "' holds more than " + std::to_string(kMaxFrames) +
                                    " frames");
    return range;
}

std::pair<int, int> parseSize(const std::string& text)
{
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
    const std::size_t lastHash = pattern.rfind('#');
    if (lastHash != std::string::npos) {
        std::size_t firstHash = lastHash;
        while (firstHash > 0 && pattern[firstHash - 1] == '#')
            --firstHash;
        const std::size_t width = lastHash - firstHash + 1;
        std::string number = std::to_string(frame < 0 ? -frame : frame);
        if (number.size() < width)
            number.insert(0, width - number.size(), '0');
        if (frame < 0)
            number.insert(0, 1, '-');
        return pattern.substr(0, firstHash) + number + pattern.substr(lastHash + 1);
    }
    static const std::regex printfNumber("%(0?[0-9]*)d");
    std::smatch match;
    if (std::regex_search(pattern, match, printfNumber)) {
        const int width = match[1].length() ? parseInt(match[1].str(), "pattern width") : 0;
        if (width > 32)
            throw std::invalid_argument("frame number width too large in '" + pattern + "'");
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%0*d", width, frame);
        return match.prefix().str() + buffer + match.suffix().str();
    }
    return pattern;
}

ParsedCommand parseCommandLine(const std::vector<std::string>& args, const std::string& defaultBundle,
                               const std::string& defaultScene)
{
    ParsedCommand command;
    command.render.bundle = defaultBundle;
    command.render.scene = defaultScene;
    command.list.bundle = defaultBundle;

    ArgReader reader(args);
    if (!reader.done()) {
        const std::string verb = args.front();
        if (verb == "list") {
            reader.next();
            command.verb = ParsedCommand::Verb::List;
            if (reader.done())
                throw std::invalid_argument("usage: velmar list <bundle>");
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
    while (!reader.done()) {
        std::string arg = reader.next();
        if (arg.rfind("--", 0) != 0)
            throw std::invalid_argument("unexpected argument '" + arg + "'");
        std::string inlineValue;
        bool hasInline = false;
        if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasInline = true;
        }
        auto value = [&] { return reader.value(arg, inlineValue, hasInline); };

        if (arg == "--help") {
            command.verb = ParsedCommand::Verb::Help;
            return command;
        } else if (arg == "--bundle") {
            r.bundle = value();
        } else if (arg == "--scene") {
            r.scene = value();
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
        } else if (arg == "--fps") {
            r.fps = parseDouble(value(), "frame rate");
            if (!(r.fps > 0.0))
                throw std::invalid_argument("the frame rate must be positive");
        } else if (arg == "--frames") {
            r.frames = parseFrameRange(value());
        } else if (arg == "--mode") {
            r.params.emplace_back("uvMode", modeToChoice(value()));
        } else if (arg == "--opencl" && !hasInline) {
            r.openCL = true;
        } else if (arg == "--set") {
            const std::string assignment = value();
            const std::size_t eq = assignment.find('=');
            if (eq == std::string::npos || eq == 0)
                throw std::invalid_argument("--set needs name=value, got '" + assignment + "'");
            r.params.emplace_back(assignment.substr(0, eq), assignment.substr(eq + 1));
        } else {
            throw std::invalid_argument("unknown option '" + arg + "'");
        }
    }
    return command;
}

const char* usageText()
{
    return "usage:\n"
           "  velmar [render] [options]   render frames of a scene through the plug-in\n"
           "  velmar list <bundle>        list the plug-ins of an OpenFX bundle\n"
           "\n"
           "render options (defaults render the demo scene in Wireframe over a generated plate):\n"
           "  --bundle PATH        Velmar.ofx.bundle or the .ofx inside it\n"
           "  --scene FILE         scene file (.abc or .fbx), sets alembicFile\n"
           "  --source PATTERN     source image or sequence (EXR, PNG, TIFF, JPEG; #### or %04d for the\n"
           "                       frame number); without it a test plate is generated\n"
           "  --uv-texture PATTERN UV texture clip    --matte PATTERN  matte clip\n"
           "  --mode MODE          wireframe, unwrap or rewrap (sets uvMode)\n"
           "  --set NAME=VALUE     any parameter by its script name (repeatable)\n"
           "  --frames A-B         host frames to render (default 0-98)\n"
           "  --fps F              timeline frame rate (default 24)\n"
           "  --depth D            byte, short or float output (default byte)\n"
           "  --components C       rgba or alpha output (default rgba)\n"
           "  --size WxH           generated plate size (default 1920x1080)\n"
           "  --context C          filter, general or paint (default filter)\n"
           "  --out DIR            output folder (default out)\n"
           "  --name PATTERN       output file name (default velmar_####.png; .exr, .tif, .jpg work too)\n"
           "  --log FILE           write the plug-in's log there instead of standard error\n"
           "  --opencl             render on the first OpenCL device (needs --depth float, rgba)\n";
}

} // namespace velmartool
