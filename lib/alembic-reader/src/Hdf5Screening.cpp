#include "Hdf5Screening.h"

#include "ArchiveWalk.h"
#include "ContentDigest.h"
#include "FileReader.h"
#include "Hdf5FileImage.h"
#include "Hdf5Handle.h"
#include "Readers.h"

#include "abcread/Archive.h"

#include <mutex>
#include <string>

#if defined(_WIN32)
// Windows has no fork: the screening program in a process of its own is the only way.
#include "Hdf5ScreeningWindows.h"

#include <io.h>
#include <malloc.h>
#else
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#if !defined(_WIN32)
extern char** environ;
#endif

namespace abcread::detail {

namespace {

// Verdicts kept; past this the memory starts over (a host session rarely reads that many files).
constexpr std::size_t kMaxVerdicts = 4096;
// What a screening process writes on its pipe; anything else, or nothing, is no verdict.
constexpr std::string_view kIntact = "abcread-screen: intact\n";
constexpr std::string_view kDamaged = "abcread-screen: damaged\n";
// Written by a screening program built with AddressSanitizer when the sanitizer reports.
constexpr std::string_view kOutOfBounds = "abcread-screen: out-of-bounds access\n";

struct Verdict {
    bool intact;
    std::string why; // for a refused file
};

// The bytes of the last HDF5 file read and their digest, kept while the file keeps its version. Only
// the digest once the file is refused: its remembered verdict is all a later read needs.
struct KeptFile {
    FileVersion version;
    ContentDigest digest;
    FileImage image;
};

// A file changed this shortly before its version was taken may change again within the same tick of
// the file system's clock and keep its version: such a file is read again next time, not kept.
constexpr std::int64_t kSettledNs = 100'000'000;

std::mutex verdictMutex;                   // guards verdicts, kept and hooks
std::map<ContentDigest, Verdict> verdicts; // file content -> what its screening found
std::optional<KeptFile> kept;              // one file: bounded by the largest archive read
ScreeningHooks hooks;

ScreeningHooks currentHooks()
{
    std::lock_guard lock(verdictMutex);
    return hooks;
}

// True when the file opens as an archive every time and reads whole without a single error. Any
// damage the reader reports counts against the file: the HDF5 library's faults lie on its error
// paths, and a later read that goes down the same path again (a second listing of a damaged
// attribute table, or a second open after a failed one) can crash where the first failed cleanly.
// Damage that corrupts the library's memory may only show on a later pass, so the archive is read
// more than once, from two separate opens, and the heap is checked at the end. A file that is not
// an archive is also refused here, so the caller never hands it to the library at all.
bool readsWhole(const FileImage& image)
{
    try {
        for (int open = 0; open < 2; ++open) {
            const std::shared_ptr<ArchiveReader> reader = openHdf5Archive(image, "screened archive");
            if (!reader)
                return false;
            const Archive archive(reader);
            for (int pass = 0; pass <= open; ++pass)
                readWholeArchive(archive);
        }
        // Memory the library overwrote without failing a read must count against the file too:
        // hand the library's own free lists back to the C heap and consolidate it, which walks the
        // free chunks; glibc aborts on a damaged one.
        H5garbage_collect();
#if defined(__GLIBC__)
        malloc_trim(0);
#elif defined(_WIN32)
        if (_heapchk() != _HEAPOK)
            return false;
#endif
        return true;
    } catch (...) {
        return false;
    }
}

// Written with one write(2): the verdict is all or nothing on the reader's side.
void writeVerdict(int fd, bool intact)
{
    const std::string_view text = intact ? kIntact : kDamaged;
    while (write(fd, text.data(), text.size()) < 0 && errno == EINTR) {
    }
}

#if !defined(_WIN32)
// Signals a process gets from its own faults (and abort), not from outside.
bool isFaultSignal(int signal)
{
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE || signal == SIGABRT ||
           signal == SIGTRAP || signal == SIGSYS;
}

std::string describeStatus(int status)
{
    if (WIFSIGNALED(status) && isFaultSignal(WTERMSIG(status)))
        return "it crashed (signal " + std::to_string(WTERMSIG(status)) + ")";
    if (WIFSIGNALED(status))
        return "it was ended by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status))
        return "it exited with status " + std::to_string(WEXITSTATUS(status)) + " without a verdict";
    return "it ended without a verdict";
}

// Owns one file descriptor.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

#endif

// Refused: what the screening process found itself, remembered. RefusedOnce: the screening was cut
// short from outside (killed, or stopped at the time limit), so this read is refused but nothing is
// known of the file. NotScreened: no process could be started.
enum class Outcome { Intact, Refused, RefusedOnce, NotScreened };

struct Screening {
    Outcome outcome;
    std::string why;
};

#if !defined(_WIN32)
// Reaps the child when the host lets us: a host that ignores SIGCHLD has its children reaped by the
// kernel, and then waitpid reports ECHILD. True with `status` set when it was reaped. A child still
// alive at the deadline is killed (and reaped); `killed` then says so and the result is false.
bool reap(pid_t child, int& status, std::chrono::steady_clock::time_point deadline, bool& killed)
{
    killed = false;
    auto pause = std::chrono::microseconds(100);
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            return true;
        if (done < 0 && errno != EINTR)
            return false; // ECHILD: already reaped by the kernel (SIGCHLD ignored) or by the host
        if (std::chrono::steady_clock::now() > deadline) {
            // Not reaped, so still ours: the pid cannot have been reused.
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            killed = true;
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
}

#endif

Screening didNotFinish(std::chrono::milliseconds timeLimit)
{
    char limit[32];
    std::snprintf(limit, sizeof limit, "%.1f s", std::chrono::duration<double>(timeLimit).count());
    return {Outcome::RefusedOnce, std::string("the HDF5 screening did not finish within ") + limit +
                                      " (the file makes the HDF5 library hang, or the machine is busy)"};
}

#if !defined(_WIN32)
// Reads the verdict that the child writes on `pipe` and reaps the child. The verdict decides; the
// exit status only adds a reason to refuse (a crash after writing "intact" is not believed).
// A verdict is one line: its line end completes it, without waiting for the end of file, because
// the end of file can come late. A child forked at the same moment by another thread (screening
// another file) holds a copy of this pipe's write end until it exits, close-on-exec or not.
Screening collectVerdict(pid_t child, int pipe, std::chrono::milliseconds timeLimit)
{
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    std::string text;
    bool endOfFile = false;
    bool lineEnded = false;
    while (!endOfFile && !lineEnded) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{pipe, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count() + 1, 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        char buffer[64];
        const ssize_t n = read(pipe, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            endOfFile = true; // the child is gone or has closed its end
        } else if (text.size() < 256) {
            text.append(buffer, static_cast<std::size_t>(n));
            lineEnded = text.find('\n') != std::string::npos;
        }
    }
    int status = 0;
    bool killed = false;
    if (!endOfFile && !lineEnded) {
        // Most likely it hangs. It may also have died while a sibling holds the pipe open, so it is
        // killed only if it has not been reaped (a pid reaped by the kernel may already be reused).
        reap(child, status, std::chrono::steady_clock::now(), killed);
        return didNotFinish(timeLimit);
    }
    // After the end of file the child is on its way out. After a verdict line it may still have work
    // to do on its way out (the library's own clean-up), within the time limit like the rest.
    const bool reaped =
        reap(child, status, endOfFile ? std::chrono::steady_clock::now() + std::chrono::seconds(10) : deadline, killed);
    if (killed && !endOfFile)
        return didNotFinish(timeLimit);
    // The sanitizer's report may also follow an "intact" line (a fault in the library's clean-up at
    // exit), in a read of the pipe this one did not wait for: then its exit status tells.
    if (text.find(kOutOfBounds) != std::string::npos ||
        (text == kIntact && reaped && WIFEXITED(status) && WEXITSTATUS(status) == kScreeningSanitizerExitStatus))
        return {Outcome::Refused,
                "the HDF5 screening caught the HDF5 library reading or writing outside its memory (a damaged file)"};
    const bool exitedCleanly = !reaped || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (text == kIntact && exitedCleanly)
        return {Outcome::Intact, {}};
    if (text == kDamaged)
        return {Outcome::Refused, "the HDF5 screening found damage (or the file is HDF5 but not an archive)"};
    // No verdict. A fault that ended the process is the file's doing and is remembered as a verdict;
    // any other end (a signal from outside, an exit without a verdict, an end this process could not
    // see) says nothing about the file. Nor does an abort: it is also how the sanitizer's runtime
    // fails to start (under a host's limit on address space).
    const bool fault = reaped && WIFSIGNALED(status) && isFaultSignal(WTERMSIG(status)) && WTERMSIG(status) != SIGABRT;
    return {fault ? Outcome::Refused : Outcome::RefusedOnce,
            "the HDF5 screening process gave no verdict: " +
                (reaped ? describeStatus(status) : std::string("it ended without a verdict")) +
                (fault ? " (a file that crashes the HDF5 library)" : "")};
}

// The image as a sealed in-memory file that only this process and the program it is handed to can
// reach: the program gets the bytes, never a path that could name other bytes by then.
// Empty when `memoryFile` holds the image; otherwise why it could not be made.
std::string imageAsMemoryFile(const FileImage& image, Fd& memoryFile)
{
    const int fd = memfd_create("abcread-screen-image", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return std::string("cannot create an in-memory file: ") + std::strerror(errno);
    Fd owned(fd);
    for (std::size_t done = 0; done < image.size;) {
        const ssize_t n = pwrite(fd, image.data + done, image.size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::string("cannot copy the file into memory: ") + (n < 0 ? std::strerror(errno) : "no space");
        done += static_cast<std::size_t>(n);
    }
    // Sealed, so that the program may map it: it can neither shrink under the mapping nor change.
    if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return std::string("cannot seal the in-memory file: ") + std::strerror(errno);
    memoryFile.reset(owned.release());
    return {};
}

// The screening program's environment: this process's, with the sanitizer's options set to the
// program's own (a host's ASAN_OPTIONS could keep a report from being a refusal).
std::vector<std::string> screeningEnvironment()
{
    constexpr std::string_view kName = "ASAN_OPTIONS=";
    std::vector<std::string> variables;
    for (char** v = environ; v && *v; ++v) {
        if (!std::string_view(*v).starts_with(kName))
            variables.emplace_back(*v);
    }
    variables.push_back(std::string(kName) + kScreeningSanitizerOptions);
    return variables;
}

Screening screenWithProgram(const std::string& program, const FileImage& image, const ScreeningHooks& h)
{
    Fd memoryFile;
    if (const std::string problem = imageAsMemoryFile(image, memoryFile); !problem.empty())
        return {Outcome::NotScreened, problem};
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {Outcome::NotScreened, std::string("cannot create a pipe: ") + std::strerror(errno)};
    Fd readEnd(fds[0]);
    Fd writeEnd(fds[1]);

    // The program gets the archive's bytes as its standard input, the pipe as its standard output and
    // nothing else of ours; the host's signal mask and handlers are not its business.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, memoryFile.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string programArg = program;
    char* argv[] = {programArg.data(), nullptr};
    std::vector<std::string> environment = screeningEnvironment();
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t child = -1;
    const int error =
        h.failSpawn ? EAGAIN : posix_spawn(&child, program.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    writeEnd.reset();   // ours closed, so the end of file comes when the program's copy goes
    memoryFile.reset(); // the program holds the bytes now; they go when it does
    if (error != 0)
        return {Outcome::NotScreened,
                "cannot start the HDF5 screening program " + program + ": " + std::strerror(error)};
    return collectVerdict(child, readEnd.get(), h.timeLimit);
}

Screening screenInForkedChild(const FileImage& image, const ScreeningHooks& h)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {Outcome::NotScreened, std::string("cannot create a pipe: ") + std::strerror(errno)};
    Fd readEnd(fds[0]);
    Fd writeEnd(fds[1]);
    pid_t child = -1;
    int error = 0;
    {
        // Held across fork so that no thread of ours is inside the HDF5 library at that moment: the
        // child then starts from a consistent library state. The child is single-threaded and its
        // copy of the mutex belongs to a thread it does not have, so it gets a fresh one. Other host
        // threads may hold other locks at fork time (the C heap's among them), which is why the
        // separate screening program is preferred.
        std::lock_guard lock(hdf5Mutex());
        child = h.failFork ? -1 : fork();
        error = h.failFork ? EAGAIN : errno;
        if (child == 0) {
            new (&hdf5Mutex()) std::recursive_mutex;
            if (h.inForkedChild)
                h.inForkedChild();
            writeVerdict(writeEnd.get(), readsWhole(image));
            _exit(0);
        }
    }
    writeEnd.reset();
    if (child < 0)
        return {Outcome::NotScreened, std::string("cannot fork the HDF5 screening process: ") + std::strerror(error)};
    return collectVerdict(child, readEnd.get(), h.timeLimit);
}

// A program that can be started: an executable regular file.
bool isProgram(const std::string& path)
{
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

Screening screen(const FileImage& image, const ScreeningHooks& h)
{
    const std::string program = screeningHelper();
    if (isProgram(program))
        return screenWithProgram(program, image, h);
    return screenInForkedChild(image, h);
}

#else

// The same verdicts from the Windows screening process (Hdf5ScreeningWindows.h). Without the program
// the file is not screened, and so not read.
Screening screen(const FileImage& image, const ScreeningHooks& h)
{
    const std::string program = screeningHelper();
    if (program.empty())
        return {Outcome::NotScreened, "no HDF5 screening program is known"};
    const WindowsScreeningRun run = runWindowsScreeningProcess(program, image, h.timeLimit, h.failSpawn);
    if (run.end == WindowsScreeningRun::End::NotStarted)
        return {Outcome::NotScreened, run.why};
    if (run.end == WindowsScreeningRun::End::TimedOut)
        return didNotFinish(h.timeLimit);
    if (run.output == kIntact && run.exitCode == 0)
        return {Outcome::Intact, {}};
    if (run.output == kDamaged)
        return {Outcome::Refused, "the HDF5 screening found damage (or the file is HDF5 but not an archive)"};
    return {Outcome::Refused, "the HDF5 screening process gave no verdict: " + describeWindowsExit(run.exitCode) +
                                  " (a file that crashes the HDF5 library)"};
}

#endif

// True when the image may be opened here; otherwise `why` (when given) says why not. `remembered`
// says whether the answer is a remembered verdict on the bytes (so it holds for the next read too).
bool imageSurvivesFullRead(const FileImage& image, const ContentDigest& digest, const std::string& path,
                           const ScreeningHooks& h, std::string* why, bool& remembered)
{
    remembered = false;
    {
        std::lock_guard lock(verdictMutex);
        if (auto it = verdicts.find(digest); it != verdicts.end()) {
            if (why && !it->second.intact)
                *why = path + ": " + it->second.why;
            remembered = true;
            return it->second.intact;
        }
    }
    if (image.size == 0)
        return false; // kept without its bytes, and the verdict since forgotten: never screened empty
    const Screening result = screen(image, h);
    if (result.outcome == Outcome::NotScreened) {
        // Not a verdict on the file: the next read tries again.
        if (why)
            *why = path + ": not read, because it could not be screened first (" + result.why + ")";
        return false;
    }
    const bool intact = result.outcome == Outcome::Intact;
    if (why && !intact)
        *why = path + ": " + result.why;
    if (result.outcome == Outcome::RefusedOnce)
        return false; // the next read screens it again
    std::lock_guard lock(verdictMutex);
    if (verdicts.size() >= kMaxVerdicts)
        verdicts.clear();
    verdicts[digest] = Verdict{intact, result.why};
    remembered = true;
    return intact;
}

// A file's bytes and their digest.
struct Content {
    FileImage image;
    ContentDigest digest{};
};

// What is kept of the file at `version`: its bytes, or only their digest when that has a remembered
// refusal. Nothing when the file has changed since, or was never kept.
std::optional<Content> keptContent(const FileVersion& version)
{
    std::lock_guard lock(verdictMutex);
    if (!kept || !(kept->version == version))
        return std::nullopt;
    const auto verdict = verdicts.find(kept->digest);
    if (kept->image.size == 0 && (verdict == verdicts.end() || verdict->second.intact))
        return std::nullopt;
    return Content{kept->image, kept->digest};
}

// Keeps what a later read of the file needs, if the file is as it was before it was read (`before`),
// of the size read (not changed between its open and `before`), and has been so long enough that a
// change could not hide in the same clock tick.
void keep(const FileReader& file, const FileVersion& before, const Content& content, bool intact)
{
    FileVersion after{};
    timespec now{};
    if (!file.version(after) || !(after == before) || after.size != content.image.size ||
        clock_gettime(CLOCK_REALTIME, &now) != 0)
        return;
    const std::int64_t nowNs = std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
    if (nowNs - std::max(after.modifiedNs, after.changedNs) < kSettledNs)
        return;
    std::lock_guard lock(verdictMutex);
    kept = KeptFile{before, content.digest, intact ? content.image : FileImage{}};
}

// The file's bytes, read now or kept from an earlier read of the same version, and whether they may be
// opened. The file is closed on return: on Windows an open file cannot be replaced, and a re-export
// of the scene must not fail because a frame is being read.
std::optional<Content> screenedContent(const std::string& path, const ScreeningHooks& h, std::string* why)
{
    FileReader file;
    if (!file.open(path) || !hasHdf5Signature(file))
        return std::nullopt;
    FileVersion version{};
    const bool versioned = file.version(version);
    std::optional<Content> content = versioned ? keptContent(version) : std::nullopt;
    const bool readNow = !content;
    if (readNow) {
        content.emplace();
        content->image = readHdf5FileImage(file, path, why);
        if (content->image.size == 0)
            return std::nullopt;
        if (h.afterRead)
            h.afterRead(path);
        content->digest = contentDigest(content->image.data, content->image.size);
    }
    bool remembered = false;
    const bool intact = imageSurvivesFullRead(content->image, content->digest, path, h, why, remembered);
    if (readNow && versioned && remembered)
        keep(file, version, *content, intact);
    if (!intact)
        return std::nullopt;
    return content;
}

} // namespace

std::shared_ptr<ArchiveReader> openScreenedHdf5Archive(const std::string& path, std::string* why)
{
    const ScreeningHooks h = currentHooks();
    const std::optional<Content> content = screenedContent(path, h, why);
    if (!content)
        return nullptr;
    if (h.beforeOpen)
        h.beforeOpen(path);
    return openHdf5Archive(content->image, path);
}

int runScreeningProgram(int imageFd, int verdictFd)
{
    return runScreeningProgram(readFileImage(imageFd), verdictFd);
}

int runScreeningProgram(const FileImage& image, int verdictFd)
{
    writeVerdict(verdictFd, image.size != 0 && readsWhole(image));
    return 0;
}

void setScreeningHooks(const ScreeningHooks& h)
{
    std::lock_guard lock(verdictMutex);
    hooks = h;
}

void forgetScreeningVerdicts()
{
    std::lock_guard lock(verdictMutex);
    verdicts.clear();
    kept.reset();
}

void writeOutOfBoundsVerdict(int verdictFd)
{
    while (write(verdictFd, kOutOfBounds.data(), kOutOfBounds.size()) < 0 && errno == EINTR) {
    }
}

} // namespace abcread::detail
