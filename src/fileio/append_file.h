// Opening a text file for appending, as the log and the AreaDef file are.
#pragma once

#include "fileio/dos_file.h"
#include "util/text.h"

namespace norvask {

// Binds the file to the name and opens it for reading and writing (deny
// none) positioned at its end when it can be opened; otherwise creates it
// empty. A file that exists but cannot be opened is never created anew
// (that would empty it): the open's error is the result. Record size 1. 0,
// or the error of the step that failed.
uint16_t openForAppend(platform::Env& env, DosFile& file, const Text& name);

// Writes the bytes at the file's end as it is at this moment, not at a
// position taken earlier: another program (a second run, the editor) may
// have appended since. 0, or the error: the end cannot be had or the write
// fails or is short. A write that did not go through whole is cut off
// again, so the file never ends in part of the bytes.
[[nodiscard]] uint16_t appendBlock(DosFile& file, const void* data, uint16_t count);

}  // namespace norvask
