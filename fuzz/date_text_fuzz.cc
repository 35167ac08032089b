// Date texts: any pattern formats, any zone text and any serial number give
// a text without crashing, and the calendar fields of a serial date stay in
// their ranges.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/numbers/decimal_number.h"
#include "foundation/time/date_time.h"
#include "foundation/time/serial_date.h"
#include "fuzz_input.h"
#include "kov_text.h"

namespace {

uint32_t Word(const std::string &bytes, size_t at) {
  uint32_t word = 0;
  for (size_t i = at; i < at + 4 && i < bytes.size(); ++i) {
    word = word << 8 | static_cast<unsigned char>(bytes[i]);
  }
  return word;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  // pattern, zone or offset text, serial number text, six calendar words
  const std::vector<std::string> pieces = kovfuzz::Pieces(data, size, 4);
  const KOVString pattern = kovfuzz::Kov(pieces[0]);
  const KOVString zone = kovfuzz::Kov(pieces[1]);

  const std::string &words = pieces[3];
  KOVDateTime moment(Word(words, 0) % 10000, Word(words, 4) % 14, Word(words, 8) % 33,
                     Word(words, 12) % 25, Word(words, 16) % 61, Word(words, 20));
  moment.format(pattern);
  moment.format(pattern, true, KOVNumber(zone));
  moment.format(KOVDateTime::kHTTPDateTemplate, true, KOVNumber(zone));
  moment.addSeconds(Word(words, 24));
  moment.subtractMinutes(Word(words, 28));
  moment.compactStamp();
  kovfuzz::Require(moment.month() >= 1 && moment.month() <= 12);
  kovfuzz::Require(moment.dayOfMonth() >= 1 && moment.dayOfMonth() <= 31);
  kovfuzz::Require(moment.dayOfWeek() >= 1 && moment.dayOfWeek() <= 7);
  KOVZoneText(zone);

  const KOVNumber serialNumber(kovfuzz::Kov(pieces[2]));
  KOVSerialDate serial(serialNumber);
  for (uint32_t code = 0; code <= KOVSerialDate::kLongDateTime + 1; ++code) serial.fieldText(code);
  kovfuzz::Require(serial.hour() < 24 && serial.minute() < 60 && serial.second() < 60);
  serial.toDateTime().format(pattern);
  return 0;
}
