#pragma once

// Where the Alembic reader finds its HDF5 screening program.

#include <string>

// Points the Alembic reader at the HDF5 screening program that ships beside this module in the
// bundle. Runs once per process; logs where the program is, or that it is missing (the reader then
// screens in a forked process).
void useBundledScreeningProgram();

// The screening program's path beside the module file `module` as the loader reports it (which may
// be relative to the working folder at load time). Made absolute against the working folder now, so
// that a host that changes its working folder later still finds the program.
std::string screeningProgramBeside(const std::string& module);
