/*
 * Runs the built command-line tool as a child process for the tests and reads back what it wrote.
 * runTool forks; the child takes its input from /dev/null, writes its two output streams to files
 * in the work folder, applies the requested file-size and process limits and then execs the tool.
 * The parent polls every 5 ms, sends the optional signal once, kills the child at the time limit
 * and then reads both files. toolLines and countOf pick through the captured text, and ScratchDir
 * with currentTestName gives each test its own folder.
 */
#include "ToolRun.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace tooltest {

namespace fs = std::filesystem;

// A file that cannot be opened, such as tool.out before the child creates it, reads as an empty
// string.
std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

RunResult runTool(const std::vector<std::string>& args, const fs::path& workDir, std::chrono::seconds limit,
                  const RunControl& control)
{
    const fs::path outFile = workDir / "tool.out";
    const fs::path errFile = workDir / "tool.err";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kToolPath.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // Looked up before the fork: the child may only make async-signal-safe calls.
    uid_t limitedUid = 0;
    gid_t limitedGid = 0;
    // Another user is needed only for a process limit under root. Otherwise limitedUid stays 0,
    // which the child takes as "keep the user". With no "nobody" account the tool is not started,
    // and the default result comes back: exit code -1 and no output.
    if (control.processLimit > 0 && geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr)
            return {};
        limitedUid = nobody->pw_uid;
        limitedGid = nobody->pw_gid;
    }

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // Child: only async-signal-safe calls until exec.
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || chdir(workDir.c_str()) != 0)
            _exit(126);
        if (control.fileSizeLimit > 0) {
            // A write past the limit fails with EFBIG instead of ending the process.
            const rlimit size{static_cast<rlim_t>(control.fileSizeLimit), static_cast<rlim_t>(control.fileSizeLimit)};
            // Soft and hard limits are equal. The limit also covers tool.out and tool.err, since
            // they are files.
            signal(SIGXFSZ, SIG_IGN);
            if (setrlimit(RLIMIT_FSIZE, &size) != 0)
                _exit(126);
        }
        if (control.processLimit > 0) {
            // Groups are set before the user, because once the process is "nobody" it may no
            // longer change them.
            if (limitedUid != 0 && (setgroups(0, nullptr) != 0 || setgid(limitedGid) != 0 || setuid(limitedUid) != 0))
                _exit(126);
            const rlimit processes{static_cast<rlim_t>(control.processLimit),
                                   static_cast<rlim_t>(control.processLimit)};
            if (setrlimit(RLIMIT_NPROC, &processes) != 0)
                _exit(126);
        }
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(argv[0], argv.data());
        // execv returns only on failure; 127 tells that apart from the 126 of a failed setup.
        _exit(127);
    }
    RunResult result;
    if (pid < 0)
        return result;
    int status = 0;
    bool signalled = false;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        // With signalAfter set, tool.out is read again and searched on every poll. With
        // signalAfter empty and signalAt left at 0, the signal is due at the first poll.
        const bool due = control.signalAfter.empty() ? std::chrono::steady_clock::now() - start >= control.signalAt
                                                     : slurp(outFile).find(control.signalAfter) != std::string::npos;
        if (control.signal != 0 && !signalled && due) {
            kill(pid, control.signal);
            signalled = true;
        }
        if (std::chrono::steady_clock::now() - start > limit) {
            kill(pid, SIGKILL);
            // The blocking wait reaps the killed child and fills usage, so the peak memory is
            // known even after a timeout.
            wait4(pid, &status, 0, &usage);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peakMemoryKb = usage.ru_maxrss;
    // A death by signal, including the one sent above, also gives -1.
    result.exitCode = !result.timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = slurp(outFile);
    result.err = slurp(errFile);
    return result;
}

std::vector<std::string> toolLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("velmar:", 0) == 0)
            lines.push_back(line);
    return lines;
}

// Counts matches that do not overlap, resuming the search after each one: "aaaa" holds "aa" twice.
int countOf(const std::string& text, const std::string& needle)
{
    int count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

ScratchDir::ScratchDir(const std::string& name)
    : path_(fs::temp_directory_path() / ("velmar-tool-" + std::to_string(getpid()) + "-" + name))
{
    // The pid keeps parallel test processes apart, and the removal clears anything left under the
    // same name.
    fs::remove_all(path_);
    fs::create_directories(path_);
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string currentTestName()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Every character except letters and digits becomes '_': "Options/PluginLog" and
    // "GoesWhereTheOptionsSay/log_file" give "Options_PluginLog_GoesWhereTheOptionsSay_log_file".
    // The cast keeps isalnum away from negative char values.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

} // namespace tooltest
