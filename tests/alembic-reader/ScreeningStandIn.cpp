// A stand-in for the Windows screening program that fails in the way its own file name says: the
// tests copy it to crash.exe, hang.exe, silent.exe, fails.exe and late.exe.

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

namespace {

// A crash ends the process at once with the exception's code, as in the screening program.
LONG WINAPI endOnCrash(EXCEPTION_POINTERS* exception)
{
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

void crash()
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

} // namespace

int main()
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(endOnCrash);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name = path;
    name = name.substr(name.find_last_of(L"\\/") + 1);
    if (name == L"crash.exe")
        crash();
    if (name == L"hang.exe")
        Sleep(INFINITE);
    if (name == L"fails.exe")
        return 3;
    if (name == L"late.exe") {
        _setmode(_fileno(stdout), _O_BINARY);
        std::fputs("abcread-screen: intact\n", stdout);
        std::fflush(stdout);
        crash();
    }
    return 0; // silent.exe: no verdict at all
}
