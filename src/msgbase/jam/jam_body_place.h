// Where the body in hand of a JAM base stands: one position and one wrap
// state for the message read and the message composed, as textPosition and
// wasWrapped answer for either. The body reader (jam_body_reader.h) holds
// it; the composition (jam_composition.h) writes at it.
#pragma once

#include <cstdint>

namespace norvask::jam {

struct BodyPlace {
  // Reading: the position in the body (negative inside the control lines,
  // else an offset in the .JDT file). Composing: the text's length so far.
  int64_t position = 0;
  // Reading: whether the line last read was cut. Composing: whether the
  // text's last line is still open (storing the message ends it).
  bool lineWrapped = false;
};

}  // namespace norvask::jam
