// velmar: renders frames of a scene through the Velmar OpenFX plug-in with our host, and lists the
// plug-ins of a bundle.
#include "ListCommand.h"
#include "RenderCommand.h"
#include "ToolOptions.h"

#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <streambuf>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The bundle built next to this program (build/host/tool/velmar -> build/Velmar.ofx.bundle), else the
// one this program was configured with.
std::string defaultBundle()
{
    std::error_code ec;
#if defined(_WIN32)
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
    if (length == 0 || length >= 32768)
        ec = std::make_error_code(std::errc::filename_too_long);
    const std::filesystem::path exe(std::wstring(buffer, ec ? 0 : length));
#else
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
#endif
    if (!ec) {
        const std::filesystem::path candidate = exe.parent_path() / ".." / ".." / "Velmar.ofx.bundle";
        if (std::filesystem::exists(candidate, ec))
            return std::filesystem::weakly_canonical(candidate, ec).string();
    }
    return VELMAR_DEFAULT_BUNDLE;
}

// An unbuffered output stream on a file descriptor: the tool's messages reach the terminal at once
// while descriptor 2 carries the plug-in's log into a file.
class FdStreamBuf : public std::streambuf {
public:
    explicit FdStreamBuf(int fd) : fd_(fd) {}

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* data, std::streamsize size) override
    {
        std::streamsize done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd_, data + done, static_cast<std::size_t>(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        return done;
    }

private:
    int fd_;
};

// Sends file descriptor 2 (where the plug-in logs) to a file while alive; the original standard error
// stays reachable through terminal().
class StderrToFile {
public:
    explicit StderrToFile(const std::string& path)
    {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return;
        std::fflush(stderr);
        saved_ = dup(2);
        dup2(fd, 2);
        close(fd);
    }
    ~StderrToFile()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
    }
    StderrToFile(const StderrToFile&) = delete;
    StderrToFile& operator=(const StderrToFile&) = delete;
    bool active() const { return saved_ >= 0; }
    int terminal() const { return saved_; }

private:
    int saved_ = -1;
};

#if defined(_WIN32)
constexpr const char* kNullDevice = "NUL";
#else
constexpr const char* kNullDevice = "/dev/null";
#endif

// Runs `command` with the plug-in's log (its standard error) where the options send it: into the --log
// file, onto the terminal with -v, else nowhere. The plug-in also hands every line to the debug output,
// which the tool reads for the reasons of a failed frame. `command` gets the stream of the tool's own
// messages, which always reach the terminal.
template <class Command>
int withPluginLog(const std::string& logFile, bool verbose, Command command)
{
    if (logFile.empty() && verbose)
        return command(std::cerr);
    if (!logFile.empty()) {
        // The log's folder is made like the output folder; if that fails, opening the file says so.
        std::error_code ec;
        const std::filesystem::path logFolder = std::filesystem::path(logFile).parent_path();
        if (!logFolder.empty())
            std::filesystem::create_directories(logFolder, ec);
    }
    StderrToFile redirect(logFile.empty() ? kNullDevice : logFile);
    if (!redirect.active()) {
        if (logFile.empty())
            return command(std::cerr); // no null device: the log stays on the terminal
        std::cerr << "velmar: cannot write the log file '" << logFile << "'\n";
        return 1;
    }
    FdStreamBuf terminalBuffer(redirect.terminal());
    std::ostream terminal(&terminalBuffer);
    return command(terminal);
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    velmartool::ParsedCommand command;
    try {
        command = velmartool::parseCommandLine(args, defaultBundle(), VELMAR_DEFAULT_SCENE);
    } catch (const std::invalid_argument& e) {
        std::cerr << "velmar: " << e.what() << " (velmar --help lists the options)\n";
        return 2;
    }
    switch (command.verb) {
    case velmartool::ParsedCommand::Verb::Help: std::cout << velmartool::usageText(); return 0;
    case velmartool::ParsedCommand::Verb::RenderHelp:
        std::cout << "usage: velmar render [options]\n\n" << velmartool::renderUsageText();
        return 0;
    case velmartool::ParsedCommand::Verb::Usage: std::cerr << velmartool::usageText(); return 2;
    case velmartool::ParsedCommand::Verb::List:
        return withPluginLog(
            {}, false, [&](std::ostream& err) { return velmartool::runList(command.list.bundle, std::cout, err); });
    case velmartool::ParsedCommand::Verb::Version:
        return withPluginLog({}, false, [&](std::ostream& err) {
            return velmartool::runVersion(VELMAR_VERSION, command.render.bundle, std::cout, err);
        });
    case velmartool::ParsedCommand::Verb::Render: break;
    }
    return withPluginLog(command.render.logFile, command.render.verbose,
                         [&](std::ostream& err) { return velmartool::runRender(command.render, std::cout, err); });
}
