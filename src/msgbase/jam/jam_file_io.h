// Positioned block transfers over the file layer, as the JAM base makes
// them: every one answers its DOS error number (0 for success).
// Offsets are bytes and JAM's offsets are signed 32-bit: an offset outside
// 0 .. 2^31 - 1 answers kErrOffsetRange without any transfer.
#pragma once

#include <cstdint>

#include "fileio/dos_file.h"

namespace norvask::jam {

inline constexpr uint16_t kErrOffsetRange = 25;  // DOS "seek error"

// Reads up to `count` bytes at `offset`; `got` tells how many arrived (a
// short read at the end of the file is no error). Retried while busy.
uint16_t readBytesAt(DosFile& file, int64_t offset, void* buffer, uint16_t count, uint16_t& got);
// Writes `count` bytes at `offset`; fewer written is an error. Retried while
// busy.
uint16_t writeBytesAt(DosFile& file, int64_t offset, const void* buffer, uint16_t count);
// The file's size in bytes.
uint16_t sizeInBytes(DosFile& file, int32_t& size);
// Cuts the file to `size` bytes (0 .. 2^31 - 1).
uint16_t cutAt(DosFile& file, int64_t size);

}  // namespace norvask::jam
