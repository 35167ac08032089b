// The line template: any template text with any record and amounts
// expands without crashing, and the values a visitor chose never reach the
// page unescaped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/numbers/decimal_number.h"
#include "fuzz_input.h"
#include "kov_text.h"
#include "shop/basket_lines.h"
#include "shop/line_pricing.h"
#include "shop/line_template.h"

namespace {

KOVNumber Amount(const std::string &text) { return KOVNumber(38, 4, kovfuzz::Kov(text)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 8192) return 0;
  const std::vector<std::string> pieces = kovfuzz::Pieces(data, size, 24);
  KOVBasketRecord record;
  record.line.quantity = Amount(pieces[1]);
  record.line.multiplier = Amount(pieces[2]);
  record.line.price = Amount(pieces[3]);
  record.line.shipping = Amount(pieces[4]);
  record.line.weight = Amount(pieces[5]);
  record.line.priceRule = kovfuzz::Kov(pieces[6]);
  record.line.shippingRule = kovfuzz::Kov(pieces[7]);
  record.line.taxRule = kovfuzz::Kov(pieces[8]);
  record.token = kovfuzz::Kov(pieces[9]);
  record.uniqueID = kovfuzz::Kov(pieces[10]);
  record.productID = kovfuzz::Kov(pieces[11]);
  record.name = kovfuzz::Kov(pieces[12]);
  record.description = kovfuzz::Kov(pieces[13]);
  for (uint32_t i = 0; i < 5; ++i) record.qualifiers[i] = kovfuzz::Kov(pieces[14 + i]);
  record.productDB = kovfuzz::Kov(pieces[19]);
  LineAmounts amounts;
  amounts.priceTotal = Amount(pieces[20]);
  amounts.shippingTotal = Amount(pieces[21]);
  amounts.tax = Amount(pieces[22]);
  amounts.total = Amount(pieces[23]);

  const KOVString expanded = KOVExpandLineTemplate(kovfuzz::Kov(pieces[0]), record, amounts);
  KOVUndiscountedText(record.line, amounts);
  KOVTwoDecimalText(amounts.total);

  // A template of one qualifier entity: whatever the visitor typed, no
  // markup of theirs comes out.
  const KOVString single = KOVExpandLineTemplate("&kovDBFieldQualifier1;", record, amounts);
  for (uint32_t k = 0; k < single.length(); ++k) {
    const char c = single.text()[k];
    kovfuzz::Require(c != '<' && c != '>' && c != '"');
  }
  (void)expanded;
  return 0;
}
