#include "Hdf5ScreeningWindows.h"

#include "Hdf5Screening.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace abcread::detail {

namespace {

// Owns one kernel handle.
class Handle {
public:
    explicit Handle(HANDLE h = nullptr) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    HANDLE* out()
    {
        reset();
        return &h_;
    }
    void reset()
    {
        if (h_)
            CloseHandle(h_);
        h_ = nullptr;
    }

private:
    HANDLE h_;
};

// The system's text for an error code, without its line end.
std::string systemMessage(DWORD error)
{
    char text[512] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                   sizeof text, nullptr);
    std::string message(text, n);
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    if (message.empty())
        message = "system error " + std::to_string(error);
    return message;
}

std::wstring widen(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

// Held while handles are inheritable and the program is started: a screening started by another
// thread of ours at the same moment inherits none of this one's handles. (The handle list given to
// CreateProcessW keeps the program from inheriting anything else of the host's.)
std::mutex startMutex;

WindowsScreeningRun notStarted(const std::string& program, const std::string& problem)
{
    WindowsScreeningRun run;
    run.end = WindowsScreeningRun::End::NotStarted;
    run.why = "cannot start the HDF5 screening program " + program + ": " + problem;
    return run;
}

// The image in an unnamed section: only handles reach it. Empty on success, else why not.
std::string imageAsSection(const FileImage& image, Handle& section)
{
    const auto size = static_cast<std::uint64_t>(image.size);
    *section.out() = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                                        static_cast<DWORD>(size & 0xffffffffu), nullptr);
    if (!section.get())
        return "cannot create a memory section for the file: " + systemMessage(GetLastError());
    void* view = MapViewOfFile(section.get(), FILE_MAP_WRITE, 0, 0, image.size);
    if (!view)
        return "cannot map the memory section: " + systemMessage(GetLastError());
    std::memcpy(view, image.data, image.size);
    UnmapViewOfFile(view);
    return {};
}

// Ends the screening program at once on a crash, with the exception's code as its exit code, rather
// than through the system's crash handling (a debugger or an error report may be started, and wait).
LONG WINAPI endOnCrash(EXCEPTION_POINTERS* exception)
{
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

std::string describeWindowsExit(std::uint32_t exitCode)
{
    char text[96];
    if (exitCode >= 0xC0000000u)
        std::snprintf(text, sizeof text, "it crashed (exception 0x%08" PRIX32 ")", exitCode);
    else
        std::snprintf(text, sizeof text, "it exited with status %" PRIu32 " without a verdict", exitCode);
    return text;
}

WindowsScreeningRun runWindowsScreeningProcess(const std::string& program, const FileImage& image,
                                               std::chrono::milliseconds timeLimit, bool failStart)
{
    if (failStart)
        return notStarted(program, systemMessage(ERROR_NOT_ENOUGH_QUOTA));
    const std::wstring wideProgram = widen(program);
    if (wideProgram.empty())
        return notStarted(program, "the path is not valid UTF-8");

    Handle section;
    if (const std::string problem = imageAsSection(image, section); !problem.empty())
        return notStarted(program, problem);
    Handle verdictRead, verdictWrite;
    if (!CreatePipe(verdictRead.out(), verdictWrite.out(), nullptr, 4096))
        return notStarted(program, "cannot create a pipe: " + systemMessage(GetLastError()));

    // The job kills the program when its handle closes: when this function returns, or when this
    // process ends in the meantime. A crash ends the program at once, without a debugger.
    Handle job(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    if (!job.get() || !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
        return notStarted(program, "cannot create a job object: " + systemMessage(GetLastError()));

    PROCESS_INFORMATION started{};
    {
        std::lock_guard lock(startMutex);
        // The program's only handles of ours: the section, read-only, and the pipe's write end.
        Handle readOnlySection;
        if (!DuplicateHandle(GetCurrentProcess(), section.get(), GetCurrentProcess(), readOnlySection.out(),
                             FILE_MAP_READ, TRUE, 0))
            return notStarted(program, "cannot share the memory section: " + systemMessage(GetLastError()));
        section.reset();
        if (!SetHandleInformation(verdictWrite.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
            return notStarted(program, "cannot share the pipe: " + systemMessage(GetLastError()));

        HANDLE inherited[2] = {readOnlySection.get(), verdictWrite.get()};
        SIZE_T listSize = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
        std::vector<unsigned char> listBytes(listSize);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBytes.data());
        if (listBytes.empty() || !InitializeProcThreadAttributeList(list, 1, 0, &listSize))
            return notStarted(program, "cannot list the handles to pass: " + systemMessage(GetLastError()));
        const std::unique_ptr<void, void (*)(void*)> listOwner(
            list, [](void* l) { DeleteProcThreadAttributeList(static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(l)); });
        if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                                       nullptr))
            return notStarted(program, "cannot list the handles to pass: " + systemMessage(GetLastError()));

        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = nullptr;
        startup.StartupInfo.hStdOutput = verdictWrite.get();
        startup.StartupInfo.hStdError = nullptr;
        startup.lpAttributeList = list;
        std::wstring commandLine = L"\"" + wideProgram + L"\" " +
                                   std::to_wstring(reinterpret_cast<std::uintptr_t>(readOnlySection.get())) + L" " +
                                   std::to_wstring(image.size);
        // Suspended until it is in the job, so that no part of it runs outside.
        if (!CreateProcessW(wideProgram.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                            CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                            &startup.StartupInfo, &started))
            return notStarted(program, systemMessage(GetLastError()));
        // The program holds its own copies now; ours close, so that no later process inherits them.
        verdictWrite.reset();
    }
    Handle process(started.hProcess);
    Handle thread(started.hThread);
    if (!AssignProcessToJobObject(job.get(), process.get())) {
        const DWORD error = GetLastError();
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), INFINITE);
        return notStarted(program, "cannot place it in a job object: " + systemMessage(error));
    }
    if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        const DWORD error = GetLastError();
        TerminateJobObject(job.get(), 1);
        return notStarted(program, "cannot resume it: " + systemMessage(error));
    }

    WindowsScreeningRun run;
    const auto limitMs = static_cast<DWORD>(std::min<std::int64_t>(timeLimit.count(), 0x7fffffff));
    if (WaitForSingleObject(process.get(), limitMs) != WAIT_OBJECT_0) {
        TerminateJobObject(job.get(), 1);
        WaitForSingleObject(process.get(), 10000);
        run.end = WindowsScreeningRun::End::TimedOut;
        return run;
    }
    run.end = WindowsScreeningRun::End::Exited;
    DWORD exitCode = 0;
    GetExitCodeProcess(process.get(), &exitCode);
    run.exitCode = exitCode;
    // What it wrote is in the pipe by now; read without waiting for an end of file.
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(verdictRead.get(), nullptr, 0, nullptr, &available, nullptr) || available == 0 ||
            run.output.size() >= 256)
            break;
        char buffer[256];
        DWORD got = 0;
        if (!ReadFile(verdictRead.get(), buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) || got == 0)
            break;
        run.output.append(buffer, got);
    }
    return run;
}

int runWindowsScreeningProgram(int argc, char** argv)
{
    // No error boxes: a crash ends this process at once (its job says so too).
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(endOnCrash);
    _setmode(_fileno(stdout), _O_BINARY); // the verdict's line end as written
    if (argc != 3)
        return 2;
    char* end = nullptr;
    const unsigned long long handleValue = std::strtoull(argv[1], &end, 10);
    if (*end != '\0')
        return 2;
    const unsigned long long size = std::strtoull(argv[2], &end, 10);
    if (*end != '\0' || size == 0 || size > kMaxHdf5FileBytes)
        return 2;
    const auto section = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handleValue));
    // Mapping fails when the section is smaller than the size given.
    void* view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size));
    if (!view)
        return 2;
    CloseHandle(section);
    FileImage image{static_cast<const std::uint8_t*>(view), static_cast<std::size_t>(size),
                    std::shared_ptr<const void>(view, [](const void* p) { UnmapViewOfFile(p); })};
    return runScreeningProgram(image, _fileno(stdout));
}

} // namespace abcread::detail
