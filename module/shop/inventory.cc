#include "shop/inventory.h"

#include <limits>
#include <map>
#include <string>

#include "foundation/numbers/decimal_number.h"
#include "foundation/text/text_conversions.h"
#include "host/host_services.h"
#include "store/basket_tables.h"
#include "store/selection_writer.h"

const char kKOVInventoryErrorMarker[] = "kovSBInventoryError";

namespace {

enum StockKind : uint32_t { kInteger = 2, kUnsigned = 3, kDouble = 4, kNumber = 5 };

bool TakesPart(const KOVBasketRecord &line) {
  return line.productDB.isNotEmpty() && line.inventoryFieldName.isNotEmpty() &&
         line.productIDFieldName.isNotEmpty();
}

bool IsStockKind(uint32_t kind) {
  return kind == kInteger || kind == kUnsigned || kind == kDouble || kind == kNumber;
}

// One product row's stock, in the kind of its field.
struct Stock {
  uint32_t kind = 0;
  int32_t integer = 0;
  uint32_t unsignedValue = 0;
  double real = 0.0;
  KOVNumber number;

  KOVString text() const {
    switch (kind) {
      case kInteger:
        return KOVSignedToText(integer);
      case kUnsigned:
        return KOVUnsignedToText(unsignedValue);
      case kDouble:
        return KOVNumber(real).toText();
      default:
        return number.toText();
    }
  }
};

// The smallest whole number at or above `quantity`; no value stays so.
KOVNumber RoundedUp(const KOVNumber &quantity) {
  KOVString text = quantity.toText();
  uint32_t point = 0;
  if (!text.find(".", 0, KOVString::kUnlimited, 0, &point)) return quantity;
  KOVNumber whole(quantity.precision(), quantity.scale(), text.substring(0, point));
  if (quantity > whole) whole = whole + KOVNumber(int32_t{1});
  return whole;
}

// The quantity as the stock field's kind counts it: integer kinds count
// every started unit, so 0.5 takes one unit and 2.9 takes three.
KOVNumber CountedQuantity(uint32_t kind, const KOVNumber &quantity) {
  if (kind == kInteger || kind == kUnsigned) return RoundedUp(quantity);
  return quantity;
}

// The stock as an exact number, for the integer kinds.
KOVNumber ExactStock(const Stock &stock) {
  return stock.kind == kInteger ? KOVNumber(stock.integer) : KOVNumber(stock.unsignedValue);
}

// Whether an integer field of the kind can hold the number.
bool FitsKind(uint32_t kind, const KOVNumber &value) {
  if (!value.hasValue()) return false;
  if (kind == kInteger) {
    return value >= KOVNumber(std::numeric_limits<int32_t>::min()) &&
           value <= KOVNumber(std::numeric_limits<int32_t>::max());
  }
  return value >= KOVNumber(uint32_t{0}) &&
         value <= KOVNumber(std::numeric_limits<uint32_t>::max());
}

// A whole number that FitsKind(kUnsigned) said an unsigned field can hold.
uint32_t UnsignedValue(const KOVNumber &value) {
  uint32_t result = 0;
  KOVString text = value.toText();
  for (uint32_t i = 0; i < text.length(); ++i) result = result * 10 + (text.text()[i] - '0');
  return result;
}

// Compared exactly, never through a 32-bit conversion: a demand that the
// field could not even hold is a shortage. A negative stock is a shortage,
// whatever is asked.
bool IsShort(const Stock &stock, const KOVNumber &demand) {
  switch (stock.kind) {
    case kInteger:
    case kUnsigned:
      return !FitsKind(stock.kind, demand) || ExactStock(stock) < demand;
    case kDouble:
      return KOVTextToDouble(demand.toText()) > stock.real;
    default:
      return stock.number < demand;
  }
}

// An open product table positioned on the line's product row, closed when
// the position goes out of scope.
class ProductRow {
 public:
  ProductRow(KOVRequest *request, const KOVBasketRecord &line) : request_(request), line_(line) {}
  ~ProductRow() {
    if (open_) KOVDatabase(request_).closeTable(&table_);
  }
  ProductRow(const ProductRow &) = delete;
  ProductRow &operator=(const ProductRow &) = delete;

  // 0 with `found` telling whether the row exists; a table that cannot be
  // opened has no row. Otherwise the selection's failure.
  KOVResult find(bool *found) {
    KOVDatabase database(request_);
    *found = false;
    if (database.openTable(line_.productDB, &table_, KOV_OPEN_NORMAL) != KOVResult::kOK)
      return KOVResult::kOK;
    open_ = true;
    // A refused clear shows in the selection that follows.
    (void)database.clearSelection(&table_);
    KOVResult result =
        database.selectRecords(&table_, KOVSelectEquals(line_.productIDFieldName, line_.productID));
    if (result != KOVResult::kOK) return result;
    *found = database.moveFirst(&table_) == KOVResult::kOK;
    return KOVResult::kOK;
  }

  // The row's stock in the kind of its field (a field of another kind holds
  // no stock and reads as nothing); the host's code when a read fails, so
  // that a stock the host did not give is never taken for zero.
  KOVResult read(Stock &stock) {
    KOVDatabase database(request_);
    const KOVString &field = line_.inventoryFieldName;
    stock.kind = KOV_FIELD_KIND(database.fieldInfo(&table_, field));
    switch (stock.kind) {
      case kInteger:
        return database.readSigned(&table_, field, &stock.integer);
      case kUnsigned:
        return database.readUnsigned(&table_, field, &stock.unsignedValue);
      case kDouble:
        return database.readDouble(&table_, field, &stock.real);
      case kNumber: {
        KOVString text;
        if (!database.fetchText(&table_, field, 32, text)) return KOVResult::kGeneral;
        stock.number = KOVNumber(75, 25, text);
        return KOVResult::kOK;
      }
      default:
        return KOVResult::kOK;
    }
  }

  KOVResult lower(const Stock &stock, const KOVNumber &quantity) {
    KOVDatabase database(request_);
    const KOVString &field = line_.inventoryFieldName;
    KOVResult result;
    switch (stock.kind) {
      case kInteger:
      case kUnsigned: {
        // The check made sure of this; a stock changed since is not wrapped.
        const KOVNumber counted = CountedQuantity(stock.kind, quantity);
        const KOVNumber left = ExactStock(stock) - counted;
        if (!FitsKind(stock.kind, counted) || !FitsKind(stock.kind, left)) {
          return KOVResult::kGeneral;
        }
        result = stock.kind == kInteger ? database.setSigned(&table_, field, left.toInteger())
                                        : database.setUnsigned(&table_, field, UnsignedValue(left));
        break;
      }
      case kDouble:
        result =
            database.setDouble(&table_, field, stock.real - KOVTextToDouble(quantity.toText()));
        break;
      default:
        result = KOVWriteDecimalField(request_, &table_, field, stock.number - quantity);
    }
    return result != KOVResult::kOK ? result : database.updateRecord(&table_);
  }

 private:
  KOVRequest *request_;
  const KOVBasketRecord &line_;
  uint32_t table_ = 0;
  bool open_ = false;
};

// Identifies a product across lines: its table, fields and identifier.
std::string ProductKey(const KOVBasketRecord &line) {
  std::string key;
  for (const KOVString *part :
       {&line.productDB, &line.productIDFieldName, &line.inventoryFieldName, &line.productID}) {
    key.append(part->text(), part->length());
    key.push_back('\0');
  }
  return key;
}

// The units the lines of one product ask for together. A line whose
// quantity is no number or a negative one, or a sum too large to hold,
// cannot be served.
struct Demand {
  KOVNumber total;
  bool countable = true;

  void add(const KOVNumber &quantity) {
    if (!quantity.hasValue() || quantity < KOVNumber(int32_t{0})) {
      countable = false;
      return;
    }
    const KOVNumber before = total;
    total.add(quantity);
    // An addition that overflows leaves the sum as it was, or without a value.
    if (!total.hasValue() || (!quantity.isZeroOrEmpty() && total == before)) countable = false;
  }
};

void AppendError(KOVString &errors, const KOVBasketRecord &line, const Stock &stock) {
  if (errors.isNotEmpty()) errors.append("\r\n");
  errors.append(kKOVInventoryErrorMarker).append('\t').append(line.productID).append('\t');
  errors.append(line.line.quantity.toText()).append('\t').append(stock.text());
}

// `checkedKinds` receives, for every line, the kind of the stock field the
// check compared (0 for a line that does not take part).
KOVResult CheckStock(KOVRequest *request, const std::vector<KOVBasketRecord> &lines,
                     KOVString &errors, std::vector<uint32_t> &checkedKinds) {
  // What earlier lines of the same product already ask for: two lines of
  // one product must not both be served from the same unit.
  std::map<std::string, Demand> claimed;
  checkedKinds.assign(lines.size(), 0);
  for (size_t i = 0; i < lines.size(); ++i) {
    const KOVBasketRecord &line = lines[i];
    if (!TakesPart(line)) continue;
    ProductRow row(request, line);
    bool found;
    KOVResult result = row.find(&found);
    if (result != KOVResult::kOK) return result;
    if (!found) continue;
    Stock stock;
    result = row.read(stock);
    if (result != KOVResult::kOK) return result;
    if (!IsStockKind(stock.kind)) continue;
    checkedKinds[i] = stock.kind;
    Demand &demand = claimed[ProductKey(line)];
    demand.add(CountedQuantity(stock.kind, line.line.quantity));
    if (!demand.countable || IsShort(stock, demand.total)) AppendError(errors, line, stock);
  }
  return KOVResult::kOK;
}

// Lowers the stock of every line the check compared. A product the check
// found but the update cannot find, read or lower again is a failure, never
// skipped: the order would go out with part of its stock kept.
KOVResult LowerStock(KOVRequest *request, const std::vector<KOVBasketRecord> &lines,
                     const std::vector<uint32_t> &checkedKinds) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (checkedKinds[i] == 0) continue;
    ProductRow row(request, lines[i]);
    bool found;
    KOVResult result = row.find(&found);
    if (result != KOVResult::kOK) return result;
    if (!found) return KOVResult::kGeneral;
    Stock stock;
    result = row.read(stock);
    if (result != KOVResult::kOK) return result;
    if (stock.kind != checkedKinds[i]) return KOVResult::kGeneral;
    result = row.lower(stock, lines[i].line.quantity);
    if (result != KOVResult::kOK) return result;
  }
  return KOVResult::kOK;
}

}  // namespace

KOVResult KOVCheckAndUpdateInventory(KOVRequest *request, const std::vector<KOVBasketRecord> &lines,
                                     KOVString &errors) {
  std::vector<uint32_t> checkedKinds;
  KOVResult result = CheckStock(request, lines, errors, checkedKinds);
  if (result != KOVResult::kOK || errors.isNotEmpty()) return result;
  return LowerStock(request, lines, checkedKinds);
}
