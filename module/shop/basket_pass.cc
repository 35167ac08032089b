#include "shop/basket_pass.h"

#include "host/host_services.h"
#include "shop/line_template.h"
#include "shop/rule_cache.h"
#include "shop/rule_tables.h"
#include "store/basket_tables.h"
#include "store/selection_writer.h"

const char kKOVSubtotalVariable[] = "kovSBSubtotal";
const char kKOVShippingTotalVariable[] = "kovSBShippingTotal";
const char kKOVTotalVariable[] = "kovSBTotal";

namespace {

void PublishTotals(KOVRequest *request, KOVBasketPassMode mode, const BasketTotals &totals,
                   KOVString &output) {
  if (mode == KOVBasketPassMode::kDisplay) {
    KOVNumber total = totals.subtotal + totals.shippingTotal;
    KOVHost host(request);
    // A variable the host refuses reads as empty where the page shows it;
    // the lines still stand on the page.
    (void)host.setPageVariable(kKOVSubtotalVariable, KOVTwoDecimalText(totals.subtotal));
    (void)host.setPageVariable(kKOVShippingTotalVariable, KOVTwoDecimalText(totals.shippingTotal));
    (void)host.setPageVariable(kKOVTotalVariable, KOVTwoDecimalText(total));
    return;
  }
  KOVNumber total = totals.subtotal + totals.shippingTotal + totals.taxTotal;
  KOVString line("\r\n\r\n");
  line.append(KOVTwoDecimalText(totals.subtotal)).append(',');
  line.append(KOVTwoDecimalText(totals.shippingTotal)).append(',');
  line.append(KOVTwoDecimalText(totals.taxTotal)).append(',');
  line.append(KOVTwoDecimalText(total));
  output.append(line);
}

// Room for the next line before it is written. The page is not told how
// many lines will follow, so it grows by whole lines: sixteen lines' worth
// after the first, then as much again as it holds, so that a long basket's
// page is moved a few times rather than at every half again of its size.
void MakeRoomForLine(KOVString &output, uint32_t lineBytes) {
  const uint32_t length = output.length();
  if (lineBytes == 0 || output.capacity() - length > lineBytes) return;
  const uint64_t start = uint64_t{16} * lineBytes;
  const uint64_t more = length > start ? length : start;
  const uint64_t wanted = length + more;
  // Beyond what a string can hold the ordinary growth takes over.
  if (wanted < 0x7FFFFFFFu) output.reserve(static_cast<uint32_t>(wanted));
}

// Walks the selected lines; the first line that fails to price ends the walk.
void WalkLines(KOVRequest *request, uint32_t *basketTable, const KOVBasketPass &pass,
               BasketPricing &pricing, KOVString &output, std::vector<KOVBasketRecord> *records) {
  KOVDatabase database(request);
  const KOVLineTemplate lineTemplate(pass.lineTemplate);
  // Only the fields the template shows, unless the caller keeps the records.
  const uint32_t fields = records != nullptr ? kKOVReadEveryField : lineTemplate.fieldsUsed();
  KOVBasketRecordReader reader(request);
  // One record for the whole walk: its strings keep their stores from line
  // to line. Fields the template does not use stay as an earlier line left
  // them, and nothing reads them.
  KOVBasketRecord record;
  uint32_t lineBytes = 0;  // the longest line so far
  for (KOVResult moved = database.moveFirst(basketTable); moved == KOVResult::kOK;
       moved = database.moveNext(basketTable)) {
    reader.read(basketTable);
    reader.fill(record, fields);
    LineAmounts amounts;
    if (pricing.priceLine(record.line, amounts) != KOVResult::kOK) return;
    MakeRoomForLine(output, lineBytes);
    const uint32_t lineStart = output.length();
    if (!lineTemplate.append(record, amounts, output)) {
      // The classic expansion may show any field: take them all.
      if (fields != kKOVReadEveryField) reader.fill(record);
      output.append(KOVExpandLineTemplate(pass.lineTemplate, record, amounts));
    }
    if (output.length() - lineStart > lineBytes) lineBytes = output.length() - lineStart;
    if (records != nullptr) records->push_back(record);
  }
}

}  // namespace

KOVResult KOVRunBasketPass(KOVRequest *request, uint32_t *basketTable, const KOVBasketPass &pass,
                           KOVString &output, std::vector<KOVBasketRecord> *records) {
  RuleTables tables;
  KOVOpenRuleTables(request, tables);
  KOVDatabase database(request);
  // A refused clear shows in the selection that follows.
  (void)database.clearSelection(basketTable);
  KOVResult result = database.selectRecords(basketTable, KOVSelectEquals(kFieldToken, pass.token));
  if (result == KOVResult::kOK) {
    BasketPricing pricing(request, tables, pass.rules, KOVRuleSiteKey(request));
    WalkLines(request, basketTable, pass, pricing, output, records);
    result = pricing.finish();
    if (result == KOVResult::kOK) PublishTotals(request, pass.mode, pricing.totals(), output);
  }
  KOVCloseRuleTables(request, tables);
  return result;
}
