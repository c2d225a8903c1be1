#pragma once
// `vorlap inspect`: what a disk image holds and whether the Finder will show it as designed.
#include <QStringList>

#include <cstdio>

namespace vorlap::cli {

// Reads the arguments after "inspect" and prints the report on `out` (a failure to open the
// image on `err`). Returns the exit status: 0 when every check holds, 1 when one fails or
// the image cannot be read, 2 for a usage error.
int runInspectCommand(const QStringList& arguments, FILE* out, FILE* err);

extern const char* const inspectUsage;

} // namespace vorlap::cli
