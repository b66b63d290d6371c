// Opening a text file for appending, as the log and the AreaDef file are.
#pragma once

#include "fileio/dos_file.h"
#include "util/text.h"

namespace norvask {

// Binds the file to the name and opens it for reading and writing (deny
// none) positioned at its end when it can be opened; otherwise creates it
// empty. A file that exists but cannot be opened is never created anew
// (that would empty it): the result is false. Record size 1. False when neither works
// (lastFileError tells why).
bool openForAppend(DosFile& file, const Text& name);

}  // namespace norvask
