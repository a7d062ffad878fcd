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

int renderWithLog(const velmartool::RenderOptions& options)
{
    if (options.logFile.empty())
        return velmartool::runRender(options, std::cout, std::cerr);
    // The log's folder is made like the output folder; if that fails, opening the file says so.
    std::error_code ec;
    const std::filesystem::path logFolder = std::filesystem::path(options.logFile).parent_path();
    if (!logFolder.empty())
        std::filesystem::create_directories(logFolder, ec);
    StderrToFile redirect(options.logFile);
    if (!redirect.active()) {
        std::cerr << "velmar: cannot write the log file '" << options.logFile << "'\n";
        return 1;
    }
    FdStreamBuf terminalBuffer(redirect.terminal());
    std::ostream terminal(&terminalBuffer);
    return velmartool::runRender(options, std::cout, terminal);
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
    case velmartool::ParsedCommand::Verb::Usage: std::cerr << velmartool::usageText(); return 2;
    case velmartool::ParsedCommand::Verb::List: return velmartool::runList(command.list.bundle, std::cout, std::cerr);
    case velmartool::ParsedCommand::Verb::Render: break;
    }
    return renderWithLog(command.render);
}
