// SETUP.NV as text a sysop can read and edit, and the text back into the
// record: what `norvask-setup show` prints and `norvask-setup make` takes.
//
// The text is a sequence of lines "name = value"; blank lines and lines
// whose first character that is not a blank is '#' are comments. The text
// names every field the program uses, each once:
//
//   name            a field ("lineWidth"), a field of one of the two area
//                   records ("areaTemplate.path"), or an entry of a table
//                   with its number from 1 ("names[2]", "exportList[12]").
//                   Names compare without regard to case.
//   text            in double quotes: the characters between the first and
//                   the last '"' of the value, taken as they stand (a '"'
//                   inside needs no escape). UTF-8; every character must
//                   exist in code page 437, where it is stored as one byte.
//                   A control byte (0 to 31, 127) is written as its Unicode
//                   control picture, U+2400 + byte ("␀", "␉") and U+2421
//                   ("␡") for 127; a tab typed as it is counts as byte 9.
//   address         zone:net/node or zone:net/node.point, decimal numbers
//                   from 0 to 65535 ("2:5020/1", "2:5020/1.0" and
//                   "2:5020/1.5"); shown as net_address.h prints them.
//   number          decimal, within the range the field states.
//
// Tables: dayNames and monthNames list every entry. addresses, names,
// allowedNodes and exportList list only the entries in use; an entry not
// listed is empty: an address of all zeros (0:0/0), an empty text, an
// export entry of nine zero bytes (0:0/0 with flags 0). An export entry is
// "address" or "address flags N".
//
// Bytes the program does not use are not shown and are kept from the base
// record make starts from: the reserved regions, the room behind counted
// texts (behind the length), the bytes behind the terminating zero of the
// area records' texts, the area template's tag and reserved bytes, and the
// announce area's fields other than tag, path, areaNumber and baseType.
// So make(show(x)) over the base x gives x back byte for byte for every
// record x that Norvask loads whose counted texts fit their room and whose
// area record texts end in a zero.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "run/tool_config.h"

namespace norvask {

// Why a text cannot become a record: the line (from 1), the field the line
// sets ("lineWidth", "names[3]"; empty when it names none) and what is
// wrong, with what the field allows.
struct ConfigTextError {
  std::size_t line = 0;
  std::string field;
  std::string problem;

  // "LINE: field: problem", or "LINE: problem" without a field.
  std::string describe() const;
};

// The commented text of a record.
std::string configToText(const ToolConfig& config);

// Makes the record of a text: `out` receives ToolConfig::kEncodedSize bytes,
// the fields the text gives, every other byte from `base` (a shorter base
// counts as filled with zeros) and the CRC computed over them. Answers the
// first problem of the text, and then leaves `out` unspecified.
std::optional<ConfigTextError> configFromText(std::string_view text,
                                              std::span<const std::byte> base,
                                              std::vector<std::byte>& out);

}  // namespace norvask
