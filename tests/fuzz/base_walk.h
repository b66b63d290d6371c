// The road of every message of a board, as the scan and the other readers
// take it: the walk, each header with its addresses, the text line by line
// at a few widths, the addresses asked again late in the reading, and the
// search for addressed messages.
#pragma once

#include <cstddef>

#include "msgbase/message_base.h"

namespace norvask::fuzz {

// Opens the base read-only and walks it. `bytes` is the size of the input
// the base was made of: no base can hold more messages or lines than that,
// so a walk or a text that goes on longer does not end.
void walkBase(MessageBase& base, std::size_t bytes);

}  // namespace norvask::fuzz
