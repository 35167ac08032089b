// The host-database tables the module keeps its state in: their names,
// their fields (in creation order, with the host's type words), and the
// open / define operations every caller uses.
//
// Field-name constants are named kField followed by the field's name with
// spaces removed (`SB Handle` is kFieldSBHandle). A name that occurs in
// several tables (`Name`, `Scope`, `SpareField1`, ...) is one constant used
// for all of them. The constants are module-wide and built when the library
// loads; do not use them from another file's static initialisers.
//
// Handles: every operation names the table by a pointer to the caller's
// handle variable. A handle lives within one request only.
#ifndef KOV_STORE_BASKET_TABLES_H
#define KOV_STORE_BASKET_TABLES_H

#include <cstdint>

#include "foundation/numbers/decimal_number.h"
#include "foundation/text/kov_string.h"
#include "host/kov_result.h"
#include "host/record_reader.h"
#include "kov/module.h"

enum class KOVTable { kBasket, kConfigs, kPriceRules, kShipRules, kTaxRules, kOrders };

// "__KOVDB__SB_Data__", "__KOVDB__SB_Configs__", "__KOVDB__SB_Price_Rules__",
// "__KOVDB__SB_Ship_Rules__", "__KOVDB__SB_Tax_Rules__", "__KOVDB__SB_Orders__".
const KOVString &KOVTableName(KOVTable table);

// Field type words: (flags << 24) | (kind << 16) | size.
constexpr uint32_t kKOVTypeKeyText25 = 0x02060019;   // key text of at most 25 bytes
constexpr uint32_t kKOVTypeKeyText50 = 0x02060032;   // key text of at most 50 bytes
constexpr uint32_t kKOVTypeNameText50 = 0x06060032;  // rule name, text of at most 50 bytes
constexpr uint32_t kKOVTypeKeyInteger = 0x02020000;  // key 32-bit integer
constexpr uint32_t kKOVTypeInteger = 0x00020000;     // 32-bit integer
constexpr uint32_t kKOVTypeDecimal = 0x00050004;     // decimal number, exchanged as text
constexpr uint32_t kKOVTypeText250 = 0x00060000 | 250;
constexpr uint32_t kKOVTypeMemo = 0x00070000;          // long text
constexpr uint32_t kKOVTypeUniqueText25 = 0x06060019;  // order number, unique
constexpr uint32_t kKOVTypeText25 = 0x00060019;

struct KOVFieldDefinition {
  const KOVString *name;
  uint32_t typeWord;
};

// The table's fields in creation order; `count` receives their number.
const KOVFieldDefinition *KOVTableFields(KOVTable table, uint32_t *count);

// ---- __KOVDB__SB_Data__ (basket lines) ----
extern const KOVString kFieldToken;
extern const KOVString kFieldUniqueID;
extern const KOVString kFieldQuantity;
extern const KOVString kFieldQuantityMultiplier;
extern const KOVString kFieldProductID;
extern const KOVString kFieldName;  // also configs (field number) and the three rule tables
extern const KOVString kFieldDescription;
extern const KOVString kFieldPrice;
extern const KOVString kFieldShipping;
extern const KOVString kFieldQualifier1;
extern const KOVString kFieldQualifier2;
extern const KOVString kFieldQualifier3;
extern const KOVString kFieldQualifier4;
extern const KOVString kFieldQualifier5;
extern const KOVString kFieldTaxRule;
extern const KOVString kFieldProductDB;
extern const KOVString kFieldInventoryFieldName;
extern const KOVString kFieldProductIDFieldName;
extern const KOVString kFieldWeight;
extern const KOVString kFieldPriceRule;
extern const KOVString kFieldShippingRule;

// ---- __KOVDB__SB_Configs__ ----
extern const KOVString kFieldSBHandle;  // "SB Handle"
// kFieldName: the field number (7000 to 7073), a 32-bit integer.
extern const KOVString kFieldValue;

// ---- the three rule tables ----
extern const KOVString kFieldSegmentCount;
extern const KOVString kFieldScope;
extern const KOVString kFieldStartValue;
extern const KOVString kFieldEndValue;
extern const KOVString kFieldScale;
extern const KOVString kFieldStep;
extern const KOVString kFieldScheme;
extern const KOVString kFieldPriceBreak;  // price rules
extern const KOVString kFieldBaseCharge;  // shipping rules
extern const KOVString kFieldBaseChargeScale;
extern const KOVString kFieldItemBaseCharge;
extern const KOVString kFieldItemBaseChargeScale;
extern const KOVString kFieldCharge;
extern const KOVString kFieldPercent;  // tax rules
extern const KOVString kFieldLocation;
extern const KOVString kFieldNextRule;
extern const KOVString kFieldSpareField1;  // created, never read or written
extern const KOVString kFieldSpareField2;
extern const KOVString kFieldSpareField3;
extern const KOVString kFieldSpareField4;
extern const KOVString kFieldSpareField5;

// ---- __KOVDB__SB_Orders__ (the order ledger, one row per order taken) ----
extern const KOVString kFieldOrderNumber;  // unique; see store/order_ledger.h
// kFieldToken
extern const KOVString kFieldOrderTime;    // "YYYY-MM-DD HH:MM:SS", UTC
extern const KOVString kFieldProductList;  // the list as the send-order action answered it
extern const KOVString kFieldSubtotal;
// kFieldShipping
extern const KOVString kFieldTax;
extern const KOVString kFieldTotal;
extern const KOVString kFieldState;        // "taken", "delivered", "delivery failed"
extern const KOVString kFieldStateReason;  // empty unless the delivery failed

// The host's record identifier, present in every table, never defined here.
extern const KOVString kFieldRecordID;  // "KOVIDFIELD"

// Opens the table with mode 2. The host's result code; on kOK the handle is
// written, otherwise it is left unchanged and nothing is open.
KOVResult KOVOpenTable(KOVRequest *request, KOVTable table, uint32_t *handle);
void KOVCloseTable(KOVRequest *request, uint32_t *handle);

// Gives an open table its fields (and the price rule table its six default
// rules), reopening it with mode 3 for the work. The handle must be open.
//  - 0: the handle is open again with mode 2. (When the host refuses the
//    mode-3 open this is the result of the plain reopen, and the table still
//    has no fields.)
//  - a host result code: the final reopen failed; nothing is open.
//  - KOVResult::kGeneral: a field could not be added; the error page "The
//    database could not be created." has been shown and nothing is open.
KOVResult KOVDefineTable(KOVRequest *request, KOVTable table, uint32_t *handle);

// The open-or-define rule that every caller follows: open with mode 2 and,
// when the table has no fields, define it.
//  - 0: the handle is open with mode 2; the caller closes it.
//  - the open's host result code: nothing is open, no error page shown (the
//    caller decides whether to report it, see KOVReportTableNotOpened).
//  - otherwise the define's result as above (nothing is open).
// A table that already has fields gets nothing added, even when it is empty.
KOVResult KOVOpenOrDefineTable(KOVRequest *request, KOVTable table, uint32_t *handle);

// Shows "The database could not be opened." / "Please contact the webmaster
// to report this problem." and returns KOVResult::kGeneral.
KOVResult KOVReportTableNotOpened(KOVRequest *request);

// Reads a decimal field of the current record, parsed with precision 75 and
// scale 25. When the host call fails: a number of precision 38, scale 8 and
// no value (parsed from the empty text).
KOVNumber KOVReadDecimalField(KOVRequest *request, uint32_t *handle, const KOVString &field);
// The same for the field at `index` of the record the reader holds.
KOVNumber KOVReadDecimalField(const KOVRecordReader &reader, uint32_t index);
// As above, the field's text read into `scratch`: a walk over many records
// passes the same string every time and keeps its store.
KOVNumber KOVReadDecimalField(const KOVRecordReader &reader, uint32_t index, KOVString &scratch);
// Writes the number's plain decimal text; the host's result code.
KOVResult KOVWriteDecimalField(KOVRequest *request, uint32_t *handle, const KOVString &field,
                               const KOVNumber &value);

#endif  // KOV_STORE_BASKET_TABLES_H
