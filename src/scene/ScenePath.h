#pragma once

// Checks on a scene path and the reader set-up the Alembic loaders share.

#include <string>

// Opens the path for reading without blocking and closes it again. True when it names a regular file
// that opens. Otherwise false with `error` the C library's error number when it does not open (0
// when it opens but is no regular file) and `kind` naming what it is ("named pipe", "directory",
// ...; empty when it does not open). A named pipe opened the ordinary way would wait for a writer
// forever, with the process-wide scene-load lock held.
bool openSceneFileForReading(const std::string& path, int& error, std::string& kind);

// Points the Alembic reader at the HDF5 screening program that ships beside this module in the
// bundle. Runs once per process; logs where the program is, or that it is missing (the reader then
// screens in a forked process).
void useBundledScreeningProgram();
