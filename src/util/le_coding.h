// Little-endian field codecs for the fixed-layout records on disk (SETUP.NV,
// SETUP.GE, the area file and its index, the message base headers).
//
// Records are byte buffers: std::span<const uint8_t> to read, std::span<uint8_t>
// to write, each field addressed by its byte offset `at` from the start of the
// span. Integers are stored least significant byte first whatever the host.
// Overloads taking std::byte spans forward to the uint8_t forms.
//
// Bounds: a field that reaches past the end of the span is never read or
// written out of bounds. Integer getters read missing bytes as 0 and putters
// drop the bytes that do not fit; the text helpers clamp to the bytes that are
// there. Callers still size their buffers to the record; this only keeps a
// short or damaged buffer from turning into a memory fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "util/text.h"

namespace norvask {

// A field that reaches past the end of the span: the bytes that are there.
uint16_t getLe16Cut(std::span<const uint8_t> b, std::size_t at);
uint32_t getLe32Cut(std::span<const uint8_t> b, std::size_t at);

// Inline: the walks of the message bases decode many fields a message.
inline uint16_t getLe16(std::span<const uint8_t> b, std::size_t at) {
  if (at < b.size() && b.size() - at >= 2) return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
  return getLe16Cut(b, at);
}
inline uint32_t getLe32(std::span<const uint8_t> b, std::size_t at) {
  if (at < b.size() && b.size() - at >= 4) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
  }
  return getLe32Cut(b, at);
}
inline int16_t getLeI16(std::span<const uint8_t> b, std::size_t at) {
  return static_cast<int16_t>(getLe16(b, at));
}
inline int32_t getLeI32(std::span<const uint8_t> b, std::size_t at) {
  return static_cast<int32_t>(getLe32(b, at));
}

void putLe16(std::span<uint8_t> b, std::size_t at, uint16_t value);
void putLe32(std::span<uint8_t> b, std::size_t at, uint32_t value);
void putLeI16(std::span<uint8_t> b, std::size_t at, int16_t value);
void putLeI32(std::span<uint8_t> b, std::size_t at, int32_t value);

// Zero-terminated text field of fieldSize bytes (GEcho's records).
// getZeroTerm: the bytes before the first zero byte of the field; a field
// without a zero gives all of its bytes (at most 255).
Text getZeroTerm(std::span<const uint8_t> b, std::size_t at, std::size_t fieldSize);
// putZeroTerm: writes the text cut to fieldSize - 1 bytes, then fills the rest
// of the field with zeros (so at least one zero always ends it). A field of
// size 0 is left alone.
void putZeroTerm(std::span<uint8_t> b, std::size_t at, std::size_t fieldSize, const Text& text);

// Length-prefixed text field (SETUP.NV): one length byte at `at`, then room
// for maxLen bytes, 1 + maxLen bytes in all.
// getPascal: the length byte is clamped to maxLen and to the bytes present.
Text getPascal(std::span<const uint8_t> b, std::size_t at, std::size_t maxLen);
// putPascal: writes the text cut to maxLen (and 255) bytes with its length
// byte, and fills the unused room up to maxLen with zeros.
void putPascal(std::span<uint8_t> b, std::size_t at, std::size_t maxLen, const Text& text);

// std::byte forms of the same.
inline std::span<const uint8_t> asUint8(std::span<const std::byte> b) {
  return {reinterpret_cast<const uint8_t*>(b.data()), b.size()};
}
inline std::span<uint8_t> asUint8(std::span<std::byte> b) {
  return {reinterpret_cast<uint8_t*>(b.data()), b.size()};
}
inline uint16_t getLe16(std::span<const std::byte> b, std::size_t at) {
  return getLe16(asUint8(b), at);
}
inline uint32_t getLe32(std::span<const std::byte> b, std::size_t at) {
  return getLe32(asUint8(b), at);
}
inline int16_t getLeI16(std::span<const std::byte> b, std::size_t at) {
  return getLeI16(asUint8(b), at);
}
inline int32_t getLeI32(std::span<const std::byte> b, std::size_t at) {
  return getLeI32(asUint8(b), at);
}
inline void putLe16(std::span<std::byte> b, std::size_t at, uint16_t v) {
  putLe16(asUint8(b), at, v);
}
inline void putLe32(std::span<std::byte> b, std::size_t at, uint32_t v) {
  putLe32(asUint8(b), at, v);
}
inline void putLeI16(std::span<std::byte> b, std::size_t at, int16_t v) {
  putLeI16(asUint8(b), at, v);
}
inline void putLeI32(std::span<std::byte> b, std::size_t at, int32_t v) {
  putLeI32(asUint8(b), at, v);
}
inline Text getZeroTerm(std::span<const std::byte> b, std::size_t at, std::size_t fieldSize) {
  return getZeroTerm(asUint8(b), at, fieldSize);
}
inline void putZeroTerm(std::span<std::byte> b, std::size_t at, std::size_t fieldSize,
                        const Text& text) {
  putZeroTerm(asUint8(b), at, fieldSize, text);
}
inline Text getPascal(std::span<const std::byte> b, std::size_t at, std::size_t maxLen) {
  return getPascal(asUint8(b), at, maxLen);
}
inline void putPascal(std::span<std::byte> b, std::size_t at, std::size_t maxLen,
                      const Text& text) {
  putPascal(asUint8(b), at, maxLen, text);
}

}  // namespace norvask
