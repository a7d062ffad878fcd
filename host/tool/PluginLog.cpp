#include "PluginLog.h"

#include <algorithm>
#include <sstream>

namespace velmartool {

namespace {

struct LogLine {
    std::string tag;  // "[OFX]", "[OpenCL GPU]"; empty when there is none
    std::string text; // without the tag, the indent and the line end
    bool detail;      // indented under the line before it, which has the same tag
};

// Every line of the log's entries, their "[OFX]"-style tags taken off.
std::vector<LogLine> splitLog(const std::vector<std::string>& log)
{
    std::vector<LogLine> lines;
    for (const std::string& entry : log) {
        std::istringstream in(entry);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            std::size_t at = 0;
            if (line.rfind('[', 0) == 0) {
                const std::size_t close = line.find(']');
                if (close != std::string::npos)
                    at = close + 1;
            }
            if (at < line.size() && line[at] == ' ')
                ++at;
            const std::size_t text = line.find_first_not_of(' ', at);
            if (text == std::string::npos)
                continue;
            std::string tag = line.substr(0, at == 0 ? 0 : line.find(']') + 1);
            const bool detail = text > at && !lines.empty() && lines.back().tag == tag;
            lines.push_back({std::move(tag), line.substr(text), detail});
        }
    }
    return lines;
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

bool isComplaint(const std::string& text)
{
    for (const char* prefix : {"ERROR", "Error", "WARNING", "Warning", "Failed", "Cannot"})
        if (startsWith(text, prefix))
            return true;
    return text.find("FAILED") != std::string::npos;
}

// `text` after `prefix`, or empty when it does not start so.
std::string after(const std::string& text, const char* prefix)
{
    return startsWith(text, prefix) ? text.substr(std::char_traits<char>::length(prefix)) : std::string();
}

} // namespace

std::vector<std::string> pluginComplaints(const std::vector<std::string>& log, std::size_t limit)
{
    std::vector<std::string> complaints;
    bool inComplaint = false;
    for (const LogLine& line : splitLog(log)) {
        if (line.detail && inComplaint && !complaints.empty()) {
            // A detail already said with an earlier complaint is not said twice.
            if (complaints.back().find(line.text) == std::string::npos)
                complaints.back() += ": " + line.text;
            continue;
        }
        inComplaint = !line.detail && isComplaint(line.text);
        if (!inComplaint)
            continue;
        if (std::find(complaints.begin(), complaints.end(), line.text) != complaints.end()) {
            inComplaint = false; // a repeat, with its details
            continue;
        }
        if (complaints.size() == limit)
            break;
        complaints.push_back(line.text);
    }
    return complaints;
}

std::string sceneReadFailure(const std::vector<std::string>& log, const std::string& path)
{
    const std::vector<LogLine> lines = splitLog(log);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& text = lines[i].text;
        if (startsWith(text, "ERROR: HDF5 Alembic archives are not supported"))
            return "HDF5 Alembic archives are not supported by this build";
        if (startsWith(text, "Failed to open archive")) {
            // The reader's own reason follows when it refused the file (the HDF5 screening), after the
            // path the tool names already.
            if (i + 1 < lines.size() && lines[i + 1].detail) {
                const std::string& reason = lines[i + 1].text;
                return startsWith(reason, (path + ": ").c_str()) ? reason.substr(path.size() + 2) : reason;
            }
            return "Alembic library cannot read this file format";
        }
        if (std::string reason = after(text, "Error loading camera: "); !reason.empty())
            return reason;
        if (std::string reason = after(text, "Failed to load FBX file: "); !reason.empty())
            return reason;
        if (std::string reason = after(text, "Cannot open file for reading: "); !reason.empty()) {
            // "PATH (errno=N)" or "PATH (not a regular file: KIND)": the part in brackets.
            const std::size_t open = reason.rfind(" (");
            return open == std::string::npos ? "cannot be opened" : "cannot be opened (" + reason.substr(open + 2);
        }
    }
    return {};
}

bool logSaysNoCamera(const std::vector<std::string>& log)
{
    for (const std::string& entry : log)
        if (entry.find("No camera found") != std::string::npos)
            return true;
    return false;
}

} // namespace velmartool
