// A visitor's basket lines in __KOVDB__SB_Data__: the record and reading it,
// the lines' identifiers, the basket form's control names and the quantity
// bound. Adding and changing lines from a posted form: shop/posted_lines.h.
//
// Every function works on the basket table the caller has open and names the
// visitor by a non-empty token.
#ifndef KOV_SHOP_BASKET_LINES_H
#define KOV_SHOP_BASKET_LINES_H

#include <cstdint>

#include "foundation/numbers/decimal_number.h"
#include "foundation/text/kov_string.h"
#include "host/kov_result.h"
#include "host/record_reader.h"
#include "kov/module.h"
#include "shop/line_pricing.h"

// Names of the basket form's controls; each is followed by "---" and the
// line's `UniqueID` (and, for the quantity field, "---" and the quantity shown).
extern const char kKOVDeleteItemControl[];          // "kovSBDeleteItem"
extern const char kKOVDeleteRadioItemControl[];     // "kovSBDeleteRadioItem"
extern const char kKOVModifiableQuantityControl[];  // "kovSBModifiableQuantity"
// Separates the pieces of a control name.
extern const char kKOVControlSeparator[];  // "---"

// One basket record, as the templates and the inventory read it.
struct KOVBasketRecord {
  BasketLine line;  // the numbers and rule names pricing reads
  KOVString token;
  KOVString uniqueID;
  KOVString productID;
  KOVString name;
  KOVString description;
  KOVString qualifiers[5];
  KOVString productDB;
  KOVString inventoryFieldName;
  KOVString productIDFieldName;
  int32_t recordID = 0;  // KOVIDFIELD
};

// The record's fields beyond those pricing reads, for reading only some.
enum KOVBasketFieldSet : uint32_t {
  kKOVReadToken = 1,
  kKOVReadUniqueID = 2,
  kKOVReadProductID = 4,
  kKOVReadName = 8,
  kKOVReadDescription = 16,
  kKOVReadQualifiers = 32,
  kKOVReadProductDB = 64,
  kKOVReadInventoryFields = 128,  // InventoryFieldName, ProductIDFieldName
  kKOVReadRecordID = 256,
  kKOVReadEveryField = 511,
};

// Reads basket records, each in one host call where the host offers it
// (host/record_reader.h). Made once for a walk over the lines.
class KOVBasketRecordReader {
 public:
  explicit KOVBasketRecordReader(KOVRequest *request);
  // Takes the current record of the open basket table.
  void read(uint32_t *table);
  // Fills the fields pricing reads and those of `fields` from the record
  // read last; the others are left as they are. Fields the host does not
  // give read as empty (numbers without a value). The texts are written
  // into the record's own strings, so a record filled again and again keeps
  // their stores unless something else shares them.
  void fill(KOVBasketRecord &record, uint32_t fields = kKOVReadEveryField) const;

 private:
  KOVRecordReader reader_;
  mutable KOVString number_;  // a decimal field's text on its way to a KOVNumber
};

// Reads the current record of the open basket table: read() and fill() once.
void KOVReadBasketRecord(KOVRequest *request, uint32_t *table, KOVBasketRecord &record,
                         uint32_t fields = kKOVReadEveryField);

// The stamp of the lines one request adds: the local date and time as a day
// number with its full fraction, then ".". A line's `UniqueID` is the stamp
// and the index of the posted argument that added it, or the next index
// that the visitor's basket does not hold yet.
KOVString KOVLineStamp();

// The most a `UniqueID` may hold: the size of its field.
constexpr uint32_t kKOVUniqueIDSize = 25;

// `stamp` + `index`, fitted into kKOVUniqueIDSize bytes: when it is longer,
// the stamp's last fraction digits make room (the identifier stays unique
// because the caller checks the basket for it).
KOVString KOVLineIdentifier(const KOVString &stamp, uint32_t index);

// The most units one line may hold, and the most a quantity field may ask for.
constexpr uint32_t kKOVMaximumQuantity = 1000000;

// True when the number is greater than zero and at most kKOVMaximumQuantity:
// the only quantities a visitor may put into a basket.
bool KOVIsAcceptableQuantity(const KOVNumber &quantity);

#endif  // KOV_SHOP_BASKET_LINES_H
