/*
 * Turns the date field of a message into the interface's texts and back, working by fixed
 * character positions. For reading, parseDateField lays the field out over 20 characters, picks
 * the form by the third and fourth of them and assembles both texts in local buffers. For writing,
 * dateFieldOf and timeFieldOf build the two halves of the field, and packedDateTimeOf makes the
 * stamp from the same texts. No state is kept between calls.
 */
#include "msgbase/fido/fido_date.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "msgbase/fido/fido_header.h"
#include "util/date_time.h"
#include "util/text_utils.h"

namespace norvask::fido {

namespace {

constexpr char kBlank = ' ';

// Characters from..from+count-1, counted from 1 as the system's texts do.
Text copyText(const Text& s, std::size_t from, std::size_t count) {
  return s.substr(from - 1, count);
}

int monthNumber(const Text& name) {
  static constexpr std::string_view kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  const Text upper = upperCase(name);
  for (int m = 0; m < 12; ++m) {
    if (upper.view() == kMonths[m]) return m + 1;
  }
  return 0;
}

}  // namespace

bool parseDateField(std::string_view field, Text& dateText, Text& timeText) {
  // The field filled with blanks to its 20 bytes.
  std::array<char, kDateTimeFieldSize> s;
  s.fill(kBlank);
  std::copy_n(field.data(), std::min<std::size_t>(field.size(), s.size()), s.begin());
  // Characters from..from+count-1 of the field, counted from 1.
  const auto put = [&s](char* to, std::size_t from, std::size_t count) {
    std::copy_n(s.begin() + static_cast<std::ptrdiff_t>(from - 1), count, to);
  };
  const auto putMonth = [&s](char* to, std::size_t from) {
    const Text name(std::string_view(s.data() + from - 1, 3));
    const int month = monthNumber(name);
    to[0] = static_cast<char>('0' + month / 10);
    to[1] = static_cast<char>('0' + month % 10);
  };
  char date[8];
  char time[5];
  // The time starts at character 12, or at 11 when only one blank follows the year: '05 Mar 94
  // 07:08:09' has '0' in s[10] and gives 03-05-94 and 07:08.
  if (s[2] == kBlank) {
    // 'DD Mon YY  HH:MM:SS'
    put(time, s[10] == kBlank ? 12 : 11, 5);
    putMonth(date, 4);
    date[2] = '-';
    put(date + 3, 1, 2);
    date[5] = '-';
    put(date + 6, 8, 2);
  } else if (s[3] == kBlank) {
    // 'Www DD Mon YY HH:MM'
    put(time, 15, 5);
    putMonth(date, 8);
    date[2] = '-';
    put(date + 3, 5, 2);
    date[5] = '-';
    put(date + 6, 12, 2);
  } else if (s[2] == '-') {
    // 'DD-MM-YYYY HH:MM': day and month change places
    put(time, 12, 5);
    put(date, 4, 3);
    put(date + 3, 1, 3);
    put(date + 6, 9, 2);
  } else {
    return false;
  }
  // A one-digit day or hour padded with a blank gets its zero here: ' 5' becomes '05'.
  std::replace(std::begin(time), std::end(time), kBlank, '0');
  std::replace(std::begin(date), std::end(date), kBlank, '0');
  timeText = Text(std::string_view(time, sizeof time));
  dateText = Text(std::string_view(date, sizeof date));
  return true;
}

Text dateFieldOf(const Text& date) {
  const int month = static_cast<int>(textToLong(copyText(date, 1, 2)));
  // 'DD Mon YY  ', blanks where the given text is short.
  const Text field = copyText(date, 4, 2) + Text(" ") + monthName(month) + Text(" ") +
                     copyText(date, 7, 2) + Text("  ");
  // setDateText writes kDateFieldSize bytes straight from this text, so it must not be shorter
  // than 11 characters.
  return padRight(field, kBlank, kDateFieldSize);
}

// The added seconds survive only if the text had none: '07:08' gives '07:08:00', while
// '07:08:09:00' is cut back to '07:08:09'.
Text timeFieldOf(const Text& time) { return (time + Text(":00")).substr(0, 8); }

uint32_t packedDateTimeOf(const Text& date, const Text& time) {
  const auto part = [](const Text& t, std::size_t from) {
    return static_cast<uint16_t>(textToLong(copyText(t, from, 2)));
  };
  DateTime written{};
  const uint16_t year = part(date, 7);
  // 79 becomes 2079 and 80 becomes 1980, the first year a DOS date can hold.
  written.year = static_cast<uint16_t>(year <= 79 ? year + 2000 : year + 1900);
  written.month = part(date, 1);
  written.day = part(date, 4);
  written.hour = part(time, 1);
  written.minute = part(time, 4);
  written.second = 0;
  return packDosDateTime(written);
}

}  // namespace norvask::fido
