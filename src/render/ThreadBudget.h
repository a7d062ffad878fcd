#pragma once

// How many threads the plug-in's CPU renders may use in all: OMP_NUM_THREADS when it is set to a
// positive count (the variable users and hosts have set to limit this plug-in; its first entry, as
// in "8,4"), else the CPUs the process may run on. At least 1, at most kMaxThreadBudget.
int renderThreadBudget();

inline constexpr int kMaxThreadBudget = 256;

// The count OMP_NUM_THREADS holds, or 0 when the text names none.
int parseThreadCount(const char* text);
