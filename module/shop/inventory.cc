#include "shop/inventory.h"

#include <map>
#include <string>

#include "foundation/decimal_number.h"
#include "foundation/text_conversions.h"
#include "host/host_services.h"
#include "store/basket_tables.h"
#include "store/selection_text.h"

const char kKOVInventoryErrorMarker[] = "kovSBInventoryError";

namespace {

enum StockKind : uint32_t { kInteger = 2, kUnsigned = 3, kDouble = 4, kNumber = 5 };

bool takesPart(const KOVBasketRecord &line) {
  return line.productDB.isNotEmpty() && line.inventoryFieldName.isNotEmpty() &&
         line.productIDFieldName.isNotEmpty();
}

bool isStockKind(uint32_t kind) {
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

// The quantity as the stock field's kind counts it: integer kinds take the
// whole part.
KOVNumber countedQuantity(uint32_t kind, const KOVNumber &quantity) {
  if (kind == kInteger || kind == kUnsigned) return KOVNumber(quantity.toInteger());
  return quantity;
}

bool isShort(const Stock &stock, const KOVNumber &demand) {
  switch (stock.kind) {
    // A negative stock is a shortage, whatever is asked.
    case kInteger:
      return static_cast<int64_t>(stock.integer) < demand.toInteger();
    case kUnsigned:
      return stock.unsignedValue < static_cast<uint32_t>(demand.toInteger());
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

  Stock read() {
    KOVDatabase database(request_);
    Stock stock;
    stock.kind = KOV_FIELD_KIND(database.fieldInfo(&table_, line_.inventoryFieldName));
    const KOVString &field = line_.inventoryFieldName;
    switch (stock.kind) {
      case kInteger:
        stock.integer = database.getSigned(&table_, field);
        break;
      case kUnsigned:
        stock.unsignedValue = database.getUnsigned(&table_, field);
        break;
      case kDouble:
        stock.real = database.getDouble(&table_, field);
        break;
      case kNumber:
        stock.number = KOVReadDecimalField(request_, &table_, field);
        break;
      default:
        break;
    }
    return stock;
  }

  KOVResult lower(const Stock &stock, const KOVNumber &quantity) {
    KOVDatabase database(request_);
    const KOVString &field = line_.inventoryFieldName;
    KOVResult result;
    switch (stock.kind) {
      case kInteger:
        result = database.setSigned(&table_, field, stock.integer - quantity.toInteger());
        break;
      case kUnsigned:
        result = database.setUnsigned(
            &table_, field, stock.unsignedValue - static_cast<uint32_t>(quantity.toInteger()));
        break;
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
std::string productKey(const KOVBasketRecord &line) {
  std::string key;
  for (const KOVString *part :
       {&line.productDB, &line.productIDFieldName, &line.inventoryFieldName, &line.productID}) {
    key.append(part->text(), part->length());
    key.push_back('\0');
  }
  return key;
}

void appendError(KOVString &errors, const KOVBasketRecord &line, const Stock &stock) {
  if (errors.isNotEmpty()) errors.append("\r\n");
  errors.append(kKOVInventoryErrorMarker).append('\t').append(line.productID).append('\t');
  errors.append(line.line.quantity.toText()).append('\t').append(stock.text());
}

KOVResult checkStock(KOVRequest *request, const std::vector<KOVBasketRecord> &lines,
                     KOVString &errors) {
  // What earlier lines of the same product already ask for: two lines of
  // one product must not both be served from the same unit.
  std::map<std::string, KOVNumber> claimed;
  for (const KOVBasketRecord &line : lines) {
    if (!takesPart(line)) continue;
    ProductRow row(request, line);
    bool found;
    KOVResult result = row.find(&found);
    if (result != KOVResult::kOK) return result;
    if (!found) continue;
    Stock stock = row.read();
    if (!isStockKind(stock.kind)) continue;
    KOVNumber &demand = claimed[productKey(line)];
    demand = demand + countedQuantity(stock.kind, line.line.quantity);
    if (isShort(stock, demand)) appendError(errors, line, stock);
  }
  return KOVResult::kOK;
}

KOVResult lowerStock(KOVRequest *request, const std::vector<KOVBasketRecord> &lines) {
  for (const KOVBasketRecord &line : lines) {
    if (!takesPart(line)) continue;
    ProductRow row(request, line);
    bool found;
    KOVResult result = row.find(&found);
    if (result != KOVResult::kOK) return result;
    if (!found) continue;
    Stock stock = row.read();
    if (!isStockKind(stock.kind)) continue;
    result = row.lower(stock, line.line.quantity);
    if (result != KOVResult::kOK) return result;
  }
  return KOVResult::kOK;
}

}  // namespace

KOVResult KOVCheckAndUpdateInventory(KOVRequest *request, const std::vector<KOVBasketRecord> &lines,
                                     KOVString &errors) {
  KOVResult result = checkStock(request, lines, errors);
  if (result != KOVResult::kOK || errors.isNotEmpty()) return result;
  return lowerStock(request, lines);
}
