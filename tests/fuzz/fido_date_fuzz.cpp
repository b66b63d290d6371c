// The date field of a *.MSG header: parseDateField of any bytes, and the
// texts it gives written back into a field and packed.
#include <cstdint>
#include <string_view>

#include "msgbase/fido/fido_date.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fido = norvask::fido;
  const std::string_view field(reinterpret_cast<const char*>(data), size);
  norvask::Text date(fido::kUnreadableDate);
  norvask::Text time(fido::kUnreadableTime);
  (void)fido::parseDateField(field, date, time);
  (void)fido::dateFieldOf(date);
  (void)fido::timeFieldOf(time);
  (void)fido::packedDateTimeOf(date, time);
  // The texts themselves, as a writer may be handed them.
  const norvask::Text raw(field);
  (void)fido::dateFieldOf(raw);
  (void)fido::timeFieldOf(raw);
  (void)fido::packedDateTimeOf(raw, raw);
  return 0;
}
