#pragma once

// The platform's debug-output channel (what a debugger attached to the host shows).
// Windows: OutputDebugStringA. Elsewhere there is no such system call, so the text goes to the
// process-wide C function `DebugOutputSink(const char*)` when the host process exports one (our host
// does, and tests read it there); without one the text is dropped, as on Windows with no debugger.
void platformDebugOutput(const char* text);
