#include "store/order_ledger.h"

#include "foundation/text/text_conversions.h"
#include "foundation/time/date_time.h"
#include "host/host_services.h"
#include "store/basket_tables.h"
#include "store/selection_writer.h"

const char kKOVOrderNumberHeader[] = "X-KOV-Order-Number";
const char kKOVEarlierOrderHeader[] = "X-KOV-Earlier-Order";
const char kKOVOrderStateTaken[] = "taken";

namespace {

constexpr uint32_t kMaximumNumberLength = 25;

// Every field of the new row but its number; the host's code of the first
// refusal.
KOVResult SetEntryFields(const KOVDatabase &database, uint32_t *table, const KOVOrderEntry &entry) {
  const KOVString time = KOVOrderTimeText(KOVReadLocalClock(), KOVStandardBiasMinutes());
  const KOVString state(kKOVOrderStateTaken);
  const KOVString *const fields[] = {&kFieldToken,    &kFieldOrderTime, &kFieldProductList,
                                     &kFieldSubtotal, &kFieldShipping,  &kFieldTax,
                                     &kFieldTotal,    &kFieldState,     &kFieldStateReason};
  const KOVString empty;
  const KOVString *const values[] = {&entry.token,    &time,           &entry.productList,
                                     &entry.subtotal, &entry.shipping, &entry.tax,
                                     &entry.total,    &state,          &empty};
  for (uint32_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
    const KOVResult set = database.setText(table, *fields[i], *values[i]);
    if (set != KOVResult::kOK) return set;
  }
  return KOVResult::kOK;
}

KOVResult AddEntry(KOVRequest *request, uint32_t *table, const KOVOrderEntry &entry,
                   KOVString &number) {
  KOVDatabase database(request);
  KOVResult result = database.createRecord(table);
  if (result == KOVResult::kOK) result = SetEntryFields(database, table, entry);
  if (result == KOVResult::kOK) result = database.addRecord(table);
  if (result != KOVResult::kOK) return result;
  int32_t identifier = 0;
  result = database.readSigned(table, kFieldRecordID, &identifier);
  if (result != KOVResult::kOK) return result;
  // A host that gives no identifier gives no number to read out.
  if (identifier < 1) return KOVResult::kGeneral;
  const KOVString made = KOVOrderNumberText(static_cast<uint32_t>(identifier));
  result = database.setText(table, kFieldOrderNumber, made);
  if (result == KOVResult::kOK) result = database.updateRecord(table);
  if (result == KOVResult::kOK) number = made;
  return result;
}

}  // namespace

KOVResult KOVRecordOrder(KOVRequest *request, const KOVOrderEntry &entry, KOVString &number) {
  uint32_t table = 0;
  KOVResult result = KOVOpenOrDefineTable(request, KOVTable::kOrders, &table);
  if (result != KOVResult::kOK) return result;
  result = AddEntry(request, &table, entry, number);
  KOVCloseTable(request, &table);
  return result;
}

KOVResult KOVFindLatestOrder(KOVRequest *request, const KOVString &token, KOVString &number) {
  uint32_t table = 0;
  // No ledger yet is no order yet; it is made by the first order taken.
  if (KOVOpenTable(request, KOVTable::kOrders, &table) != KOVResult::kOK) {
    return KOVResult::kNotFound;
  }
  KOVDatabase database(request);
  // A refused clear shows in the selection that follows.
  (void)database.clearSelection(&table);
  // Selected in the order of the identifiers the rows were given: the
  // newest is the last.
  KOVResult result = database.selectRecords(&table, KOVSelectEquals(kFieldToken, token));
  KOVString found;
  if (result == KOVResult::kOK) {
    for (KOVResult moved = database.moveFirst(&table); moved == KOVResult::kOK;
         moved = database.moveNext(&table)) {
      found = database.getText(&table, kFieldOrderNumber, 32);
    }
    if (found.isEmpty()) result = KOVResult::kNotFound;
  }
  KOVCloseTable(request, &table);
  if (result == KOVResult::kOK) number = found;
  return result;
}

KOVString KOVOrderNumberText(uint32_t recordID) {
  const KOVString digits = KOVUnsignedToText(recordID, 10, 6);
  KOVString grouped;
  for (uint32_t i = 0; i < digits.length(); ++i) {
    if (i > 0 && (digits.length() - i) % 3 == 0) grouped.append('-');
    grouped.append(digits.at(i));
  }
  return grouped;
}

bool KOVIsOrderNumber(const KOVString &text) {
  if (text.isEmpty() || text.length() > kMaximumNumberLength) return false;
  for (uint32_t i = 0; i < text.length(); ++i) {
    const char c = text.at(i);
    if ((c < '0' || c > '9') && c != '-') return false;
  }
  return true;
}

namespace {

KOVString TwoDigits(uint32_t value) { return KOVUnsignedToText(value, 10, 2); }

}  // namespace

KOVString KOVOrderTimeText(const KOVLocalTime &local, int32_t biasMinutes) {
  KOVDateTime time(local.year, local.month, local.day, local.hour, local.minute, local.second);
  if (biasMinutes >= 0) {
    time.addMinutes(static_cast<uint32_t>(biasMinutes));
  } else {
    time.subtractMinutes(static_cast<uint32_t>(-static_cast<int64_t>(biasMinutes)));
  }
  KOVString text = KOVUnsignedToText(time.year(), 10, 4);
  text.append('-').append(TwoDigits(time.month())).append('-').append(TwoDigits(time.dayOfMonth()));
  text.append(' ').append(TwoDigits(time.hour())).append(':').append(TwoDigits(time.minute()));
  text.append(':').append(TwoDigits(time.second()));
  return text;
}
