// The basket server's product list answer as the checkout splits it: lines,
// then the totals line behind the last blank line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "checkout/product_list_request.h"
#include "fuzz_input.h"
#include "kov_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  const std::string body(kovfuzz::AsText(data, size));
  const KOVProductList list = KOVSplitProductList(kovfuzz::Kov(body));
  const size_t blank = body.rfind("\r\n\r\n");
  kovfuzz::Require(list.hasTotals == (blank != std::string::npos));
  if (!list.hasTotals) {
    kovfuzz::Require(kovfuzz::Std(list.lines) == body);
    return 0;
  }
  kovfuzz::Require(kovfuzz::Std(list.lines) == body.substr(0, blank));
  const size_t totalsLength = list.subtotal.length() + list.shippingTotal.length() +
                              list.tax.length() + list.total.length();
  kovfuzz::Require(totalsLength <= body.size() - blank - 4);
  return 0;
}
