#include "msgbase/line_reader.h"

namespace norvask {

// Out of line and by append: a copy the compiler sees bounded by the
// line's limit is made with a string instruction that costs more than the
// library's copy for the lengths lines have.
Text lineText(std::string_view line) {
  Text text;
  text.append(line);
  return text;
}

}  // namespace norvask
