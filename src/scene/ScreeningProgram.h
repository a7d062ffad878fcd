#pragma once

// Where the Alembic reader finds its HDF5 screening program.

// Points the Alembic reader at the HDF5 screening program that ships beside this module in the
// bundle. Runs once per process; logs where the program is, or that it is missing (the reader then
// screens in a forked process).
void useBundledScreeningProgram();
