#include "shop/line_template.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "foundation/memory/allocator.h"
#include "foundation/text/html_escape.h"
#include "foundation/text/text_conversions.h"
#include "shop/rule_segments.h"

namespace {

// Each head is one text, so that the page grows by a single append.
#define KOV_TABLE_OPENING "\r\n<table border=\"1\">\r\n\t<tr>"
#define KOV_HEADING(caption) "\r\n\t\t<th>\r\n\t\t\t" caption "\r\n\t\t</th>"
#define KOV_COLUMN_HEADINGS \
  KOV_HEADING("Quantity")   \
  KOV_HEADING("Product ID") \
  KOV_HEADING("Name") KOV_HEADING("Price (ea.)") KOV_HEADING("Total Price") "\r\n\t</tr>"

const char kBasketTableHead[] = KOV_TABLE_OPENING KOV_HEADING("&nbsp;") KOV_COLUMN_HEADINGS;
const char kOrderConfirmationTableHead[] = KOV_TABLE_OPENING KOV_COLUMN_HEADINGS;

#undef KOV_TABLE_OPENING
#undef KOV_HEADING
#undef KOV_COLUMN_HEADINGS

}  // namespace

void KOVAppendDefaultTableHead(KOVDefaultTable table, KOVString &output) {
  output.append(table == KOVDefaultTable::kBasket ? kBasketTableHead : kOrderConfirmationTableHead);
}

const char kKOVDefaultLineTemplate[] =
    "\r\n\t<tr>"
    "\r\n\t\t<td align=\"center\">&nbsp;"
    "\r\n\t\t\t"
    "&kovSBDeleteTrashcan;"
    "\r\n&nbsp;        </td>"
    "\r\n\t\t<td>&nbsp;"
    "\r\n\t\t\t"
    "&kovSBModifiableQuantity;"
    "\r\n        </td>"
    "\r\n\t\t<td>&nbsp;"
    "\r\n\t\t\t"
    "&kovDBFieldProductID;"
    "\r\n        </td>"
    "\r\n\t\t<td>&nbsp;"
    "\r\n\t\t\t"
    "&kovDBFieldName;"
    "\r\n\t\t</td>"
    "\r\n\t\t<td align=\"right\">&nbsp;"
    "\r\n\t\t\t$"
    "&kovDBFieldPrice;"
    "\r\n\t\t</td>"
    "\r\n\t\t<td align=\"right\">&nbsp;"
    "\r\n\t\t\t$"
    "&kovSBItemPriceTotal;"
    "\r\n\t\t</td>"
    "\r\n\t</tr>";

const char kKOVDefaultTemplateSuffix[] =
    "\r\n\t<tr>"
    "\r\n\t\t<td colspan=\"5\" align=\"right\">"
    "\r\n\t\t\tShipping Total"
    "\r\n\t\t</td>"
    "\r\n\t\t<td align=\"right\">"
    "\r\n\t\t\t$"
    "<kovGet name=\"kovSBShippingTotal\">"
    "\r\n\t\t</td>"
    "\r\n\t</tr>"
    "\r\n\t<tr>"
    "\r\n\t\t<td colspan=\"5\" align=\"right\">"
    "\r\n\t\t\tTotal"
    "\r\n\t\t</td>"
    "\r\n\t\t<td align=\"right\">"
    "\r\n\t\t\t$"
    "<kovGet name=\"kovSBTotal\">"
    "\r\n\t\t</td>"
    "\r\n\t</tr>"
    "\r\n</table>";

namespace {

// The entities in replacement order.
enum Entity : uint32_t {
  kToken,
  kQuantity,
  kQuantityMultiplier,
  kProductDB,
  kProductID,
  kName,
  kDescription,
  kPrice,
  kShipping,
  kQualifier1,  // through kQualifier1 + 4
  kWeight = kQualifier1 + 5,
  kRecordID,
  kItemPriceTotal,
  kItemShippingTotal,
  kItemTotal,
  kDeleteTrashcan,
  kDeleteRadioButtons,
  kModifiableQuantity,
  // Beyond the classic set: what a template needs to build its own controls
  // and to show what an offer saved.
  kUniqueID,
  kItemUndiscountedTotal,
  kEntityCount,
};

constexpr std::string_view kEntityNames[kEntityCount] = {
    "&kovDBFieldToken;",         "&kovDBFieldQuantity;",   "&kovDBFieldQuantityMultiplier;",
    "&kovDBFieldProductDB;",     "&kovDBFieldProductID;",  "&kovDBFieldName;",
    "&kovDBFieldDescription;",   "&kovDBFieldPrice;",      "&kovDBFieldShipping;",
    "&kovDBFieldQualifier1;",    "&kovDBFieldQualifier2;", "&kovDBFieldQualifier3;",
    "&kovDBFieldQualifier4;",    "&kovDBFieldQualifier5;", "&kovDBFieldWeight;",
    "&kovDBFieldKOVIDFIELD;",    "&kovSBItemPriceTotal;",  "&kovSBItemShippingTotal;",
    "&kovSBItemTotal;",          "&kovSBDeleteTrashcan;",  "&kovSBDeleteRadioButtons;",
    "&kovSBModifiableQuantity;", "&kovSBItemUniqueID;",    "&kovSBItemUndiscountedTotal;",
};

constexpr size_t LongestEntityName() {
  size_t longest = 0;
  for (std::string_view name : kEntityNames)
    longest = name.size() > longest ? name.size() : longest;
  return longest;
}

// Every name ends with its only ";".
constexpr bool NamesEndAtTheirOnlySemicolon() {
  for (std::string_view name : kEntityNames) {
    if (name.find(';') != name.size() - 1) return false;
  }
  return true;
}
static_assert(NamesEndAtTheirOnlySemicolon(), "a name is found by the first \";\" after its \"&\"");

// The names of each length, in table order, so that a "&" is compared with
// the one or two names as long as the text up to its ";".
struct NamesByLength {
  int16_t first[LongestEntityName() + 1];  // the first name of that length, or -1
  int16_t next[kEntityCount];              // the next name of the same length, or -1
};

constexpr NamesByLength MakeNamesByLength() {
  NamesByLength names{};
  for (int16_t &first : names.first) first = -1;
  for (uint32_t i = kEntityCount; i-- > 0;) {
    const size_t size = kEntityNames[i].size();
    names.next[i] = names.first[size];
    names.first[size] = static_cast<int16_t>(i);
  }
  return names;
}

constexpr NamesByLength kNamesByLength = MakeNamesByLength();

// Built once, on first use, so that no line builds its patterns again.
struct EntityPatterns {
  KOVString patterns[kEntityCount];
  EntityPatterns() {
    // Made during the first request that needs them, kept for good.
    KOVModuleHeapScope ownHeap;
    for (uint32_t i = 0; i < kEntityCount; ++i) {
      patterns[i] =
          KOVString(kEntityNames[i].data(), static_cast<uint32_t>(kEntityNames[i].size()));
    }
  }
};

const EntityPatterns &SharedEntityPatterns() {
  static const EntityPatterns patterns;
  return patterns;
}

// Every entity opens with "&": a template without one has nothing to expand.
bool MayHoldEntity(const KOVString &text) { return text.contains("&"); }

void AppendBytes(const KOVString &text, KOVString &out) { out.append(text.text(), text.length()); }

}  // namespace

uint32_t KOVWriteTwoDecimalText(const KOVNumber &amount, char *text) {
  uint32_t n = amount.writeText(text);
  // A text without digits before its point (no value) gets a leading 0.
  if (n == 0) text[n++] = '0';
  const char *point = static_cast<const char *>(std::memchr(text, '.', n));
  uint32_t have = 0;
  if (point == nullptr) {
    text[n++] = '.';
  } else {
    have = n - static_cast<uint32_t>(point - text) - 1;
  }
  for (; have < 2; ++have) text[n++] = '0';
  return n;
}

KOVString KOVTwoDecimalText(const KOVNumber &amount) { return amount.toFixedText(2); }

namespace {

void AppendTwoDecimalText(const KOVNumber &amount, KOVString &out) {
  char text[kKOVTwoDecimalTextRoom];
  out.append(text, KOVWriteTwoDecimalText(amount, text));
}

const char kImageOpen[] = "<input type=\"image\" name=\"";
const char kImageClose[] =
    "\" src=\"ImageServer.kovmodule?name=ShoppingBasketTrashcan\" border=\"0\">";
const char kRadioOpen[] = "<input type=\"radio\" name=\"";
const char kRadioKeep[] = "\" value=\"keep\" checked>Keep<input type=\"radio\" name=\"";
const char kRadioRemove[] = "\" value=\"remove\">Remove&nbsp;";
const char kTextOpen[] = "<input type=\"text\" name=\"";
const char kTextValue[] = "\" value=\"";
const char kTextClose[] = "\" size=\"3\">";

// The fixed text of the form controls between their variable parts, joined
// once so that a line writes each control in a few pieces.
struct ControlPieces {
  KOVString trashcanOpen;  // before the identifier
  KOVString trashcanClose;
  KOVString radioOpen;
  KOVString radioKeep;  // between the two identifiers
  KOVString radioRemove;
  KOVString textOpen;
  KOVString separator;  // between the identifier and the quantity
  KOVString textValue;  // between the two quantities
  KOVString textClose;

  ControlPieces() {
    KOVModuleHeapScope ownHeap;
    trashcanOpen.append(kImageOpen).append(kKOVDeleteItemControl).append(kKOVControlSeparator);
    trashcanClose.append(kKOVControlSeparator).append(kImageClose);
    radioOpen.append(kRadioOpen).append(kKOVDeleteRadioItemControl).append(kKOVControlSeparator);
    radioKeep.append(kRadioKeep).append(kKOVDeleteRadioItemControl).append(kKOVControlSeparator);
    radioRemove = kRadioRemove;
    textOpen.append(kTextOpen).append(kKOVModifiableQuantityControl).append(kKOVControlSeparator);
    separator = kKOVControlSeparator;
    textValue = kTextValue;
    textClose = kTextClose;
  }
};

const ControlPieces &SharedControlPieces() {
  static const ControlPieces pieces;
  return pieces;
}

void AppendTrashcanControl(const KOVString &uniqueID, KOVString &out) {
  const ControlPieces &p = SharedControlPieces();
  AppendBytes(p.trashcanOpen, out);
  AppendBytes(uniqueID, out);
  AppendBytes(p.trashcanClose, out);
}

void AppendKeepRemoveControl(const KOVString &uniqueID, KOVString &out) {
  const ControlPieces &p = SharedControlPieces();
  AppendBytes(p.radioOpen, out);
  AppendBytes(uniqueID, out);
  AppendBytes(p.radioKeep, out);
  AppendBytes(uniqueID, out);
  AppendBytes(p.radioRemove, out);
}

void AppendQuantityControl(const KOVString &uniqueID, const char *quantity, uint32_t length,
                           KOVString &out) {
  const ControlPieces &p = SharedControlPieces();
  AppendBytes(p.textOpen, out);
  AppendBytes(uniqueID, out);
  AppendBytes(p.separator, out);
  out.append(quantity, length);
  AppendBytes(p.textValue, out);
  out.append(quantity, length);
  AppendBytes(p.textClose, out);
}

// A control in a string of its own, sized once for all its pieces.
template <typename Write>
KOVString ControlText(uint32_t length, Write write) {
  KOVString control;
  control.reserve(length);
  write(control);
  return control;
}

}  // namespace

KOVString KOVTrashcanControl(const KOVString &uniqueID) {
  const ControlPieces &p = SharedControlPieces();
  return ControlText(p.trashcanOpen.length() + uniqueID.length() + p.trashcanClose.length(),
                     [&](KOVString &out) { AppendTrashcanControl(uniqueID, out); });
}

KOVString KOVKeepRemoveControl(const KOVString &uniqueID) {
  const ControlPieces &p = SharedControlPieces();
  return ControlText(
      p.radioOpen.length() + p.radioKeep.length() + p.radioRemove.length() + 2 * uniqueID.length(),
      [&](KOVString &out) { AppendKeepRemoveControl(uniqueID, out); });
}

KOVString KOVQuantityControl(const KOVString &uniqueID, const KOVString &quantity) {
  const ControlPieces &p = SharedControlPieces();
  return ControlText(p.textOpen.length() + p.separator.length() + p.textValue.length() +
                         p.textClose.length() + uniqueID.length() + 2 * quantity.length(),
                     [&](KOVString &out) {
                       AppendQuantityControl(uniqueID, quantity.text(), quantity.length(), out);
                     });
}

namespace {

// quantity x multiplier x price, or false when it is the line's price total
// (no price rule changed it).
[[nodiscard]] bool Undiscounted(const BasketLine &line, const LineAmounts &amounts,
                                KOVNumber &undiscounted) {
  undiscounted =
      KOVRuleNumber(line.quantity) * KOVRuleNumber(line.multiplier) * KOVRuleNumber(line.price);
  return !(undiscounted == amounts.priceTotal);
}

}  // namespace

KOVString KOVUndiscountedText(const BasketLine &line, const LineAmounts &amounts) {
  KOVNumber undiscounted;
  if (!Undiscounted(line, amounts, undiscounted)) return KOVString();
  return KOVTwoDecimalText(undiscounted);
}

namespace {

// The value of one entity for the line.
KOVString EntityValue(uint32_t entity, const KOVBasketRecord &record, const LineAmounts &amounts) {
  const BasketLine &line = record.line;
  switch (entity) {
    case kToken:
      return KOVEscapeHTML(record.token);
    case kQuantity:
      return line.quantity.toText();
    case kQuantityMultiplier:
      return KOVTwoDecimalText(line.multiplier);
    case kProductDB:
      return record.productDB;
    case kProductID:
      return record.productID;
    case kName:
      return record.name;
    case kDescription:
      return record.description;
    case kPrice:
      return KOVTwoDecimalText(line.price);
    case kShipping:
      return KOVTwoDecimalText(line.shipping);
    case kWeight:
      return KOVTwoDecimalText(line.weight);
    case kRecordID:
      return KOVSignedToText(record.recordID);
    case kItemPriceTotal:
      return KOVTwoDecimalText(amounts.priceTotal);
    case kItemShippingTotal:
      return KOVTwoDecimalText(amounts.shippingTotal);
    case kItemTotal:
      return KOVTwoDecimalText(amounts.total);
    case kDeleteTrashcan:
      return KOVTrashcanControl(record.uniqueID);
    case kDeleteRadioButtons:
      return KOVKeepRemoveControl(record.uniqueID);
    case kModifiableQuantity:
      return KOVQuantityControl(record.uniqueID, line.quantity.toText());
    case kUniqueID:
      return KOVEscapeHTML(record.uniqueID);
    case kItemUndiscountedTotal:
      return KOVUndiscountedText(line, amounts);
    default:
      break;
  }
  return KOVEscapeHTML(record.qualifiers[entity - kQualifier1]);
}

// One line's values as the compiled template writes them: straight into the
// page, numbers through a buffer on the stack, the quantity's text made once
// for however many entities show it.
class LineWriter {
 public:
  LineWriter(const KOVBasketRecord &record, const LineAmounts &amounts, KOVString &out)
      : record_(record), amounts_(amounts), out_(out) {}

  void appendEntity(uint32_t entity);

 private:
  // The quantity's text, written on first use.
  uint32_t quantityLength() {
    if (quantityLength_ == kNotWritten)
      quantityLength_ = record_.line.quantity.writeText(quantity_);
    return quantityLength_;
  }
  [[nodiscard]] bool appendNumber(uint32_t entity);
  void appendRecordID();
  void appendUndiscounted();

  static constexpr uint32_t kNotWritten = 0xFFFFFFFFu;
  const KOVBasketRecord &record_;
  const LineAmounts &amounts_;
  KOVString &out_;
  uint32_t quantityLength_ = kNotWritten;
  char quantity_[KOVNumber::kTextRoom];
};

// The amounts shown with two decimals; false for any other entity.
bool LineWriter::appendNumber(uint32_t entity) {
  const BasketLine &line = record_.line;
  const KOVNumber *number = nullptr;
  switch (entity) {
    case kQuantityMultiplier:
      number = &line.multiplier;
      break;
    case kPrice:
      number = &line.price;
      break;
    case kShipping:
      number = &line.shipping;
      break;
    case kWeight:
      number = &line.weight;
      break;
    case kItemPriceTotal:
      number = &amounts_.priceTotal;
      break;
    case kItemShippingTotal:
      number = &amounts_.shippingTotal;
      break;
    case kItemTotal:
      number = &amounts_.total;
      break;
    default:
      return false;
  }
  AppendTwoDecimalText(*number, out_);
  return true;
}

void LineWriter::appendRecordID() {
  char digits[16];
  const std::to_chars_result written =
      std::to_chars(digits, digits + sizeof digits, record_.recordID);
  out_.append(digits, static_cast<uint32_t>(written.ptr - digits));
}

void LineWriter::appendUndiscounted() {
  KOVNumber undiscounted;
  if (Undiscounted(record_.line, amounts_, undiscounted)) AppendTwoDecimalText(undiscounted, out_);
}

void LineWriter::appendEntity(uint32_t entity) {
  if (appendNumber(entity)) return;
  const KOVBasketRecord &record = record_;
  switch (entity) {
    case kToken:
      KOVAppendEscapedHTML(record.token, out_);
      return;
    case kQuantity: {
      const uint32_t length = quantityLength();
      out_.append(quantity_, length);
      return;
    }
    case kProductDB:
      AppendBytes(record.productDB, out_);
      return;
    case kProductID:
      AppendBytes(record.productID, out_);
      return;
    case kName:
      AppendBytes(record.name, out_);
      return;
    case kDescription:
      AppendBytes(record.description, out_);
      return;
    case kRecordID:
      appendRecordID();
      return;
    case kDeleteTrashcan:
      AppendTrashcanControl(record.uniqueID, out_);
      return;
    case kDeleteRadioButtons:
      AppendKeepRemoveControl(record.uniqueID, out_);
      return;
    case kModifiableQuantity: {
      const uint32_t length = quantityLength();
      AppendQuantityControl(record.uniqueID, quantity_, length, out_);
      return;
    }
    case kUniqueID:
      KOVAppendEscapedHTML(record.uniqueID, out_);
      return;
    case kItemUndiscountedTotal:
      appendUndiscounted();
      return;
    default:
      KOVAppendEscapedHTML(record.qualifiers[entity - kQualifier1], out_);
      return;
  }
}

// The record fields an entity's value reads, beyond those pricing reads.
uint32_t FieldsOf(uint32_t entity) {
  switch (entity) {
    case kToken:
      return kKOVReadToken;
    case kProductDB:
      return kKOVReadProductDB;
    case kProductID:
      return kKOVReadProductID;
    case kName:
      return kKOVReadName;
    case kDescription:
      return kKOVReadDescription;
    case kRecordID:
      return kKOVReadRecordID;
    case kDeleteTrashcan:
    case kDeleteRadioButtons:
    case kModifiableQuantity:
    case kUniqueID:
      return kKOVReadUniqueID;
    default:
      break;
  }
  if (entity >= kQualifier1 && entity < kQualifier1 + 5) return kKOVReadQualifiers;
  return 0;
}

bool IsEntityLetterK(char c) { return c == 'k' || c == 'K'; }

// The entity whose name stands at `at` (letter case ignored), or -1. Since
// a name ends at its only ";", only the names as long as the text up to the
// first ";" can stand there.
int32_t EntityAt(const char *text, uint32_t length, uint32_t at) {
  const uint32_t left = length - at;
  const size_t reach = left < LongestEntityName() ? left : LongestEntityName();
  const void *semicolon = std::memchr(text + at, ';', reach);
  if (semicolon == nullptr) return -1;
  const size_t size = static_cast<size_t>(static_cast<const char *>(semicolon) - (text + at)) + 1;
  for (int32_t i = kNamesByLength.first[size]; i >= 0; i = kNamesByLength.next[i]) {
    const std::string_view name = kEntityNames[i];
    // Templates mostly spell a name as the table does.
    if (std::memcmp(text + at, name.data(), size) == 0) return i;
    size_t k = 0;
    while (k < size && KOVUpperByte(static_cast<unsigned char>(text[at + k])) ==
                           KOVUpperByte(static_cast<unsigned char>(name[k]))) {
      ++k;
    }
    if (k == size) return i;
  }
  return -1;
}

// An inserted value could take part in a later entity's match only through
// an "&" that begins one ("&k") or that the text after the value could
// complete (an "&" at its end).
bool MayJoinAnEntity(const char *bytes, uint32_t length) {
  const char *const end = bytes + length;
  for (const char *at = bytes; at != end; ++at) {
    at = static_cast<const char *>(std::memchr(at, '&', static_cast<size_t>(end - at)));
    if (at == nullptr) return false;
    if (at + 1 == end || IsEntityLetterK(at[1])) return true;
  }
  return false;
}

}  // namespace

KOVString KOVExpandLineTemplate(const KOVString &lineTemplate, const KOVBasketRecord &record,
                                const LineAmounts &amounts) {
  KOVString text(lineTemplate);
  if (!MayHoldEntity(text)) return text;
  KOVString values[kEntityCount];
  for (uint32_t i = 0; i < kEntityCount; ++i) values[i] = EntityValue(i, record, amounts);
  const EntityPatterns &entities = SharedEntityPatterns();
  for (uint32_t i = 0; i < kEntityCount; ++i) {
    text.replaceAll(entities.patterns[i], values[i], KOVString::kIgnoreCase);
  }
  return text;
}

KOVLineTemplate::KOVLineTemplate(const KOVString &lineTemplate) : text_(lineTemplate) {
  const char *const text = text_.text();
  const uint32_t length = text_.length();
  uint32_t literal = 0;
  int32_t firstPiece[kEntityCount];
  for (int32_t &piece : firstPiece) piece = -1;
  // At most a name and the text before it per "&", and the text after the last.
  size_t ampersands = 0;
  for (const char *at = text, *end = text + length; at != end; ++at) {
    at = static_cast<const char *>(std::memchr(at, '&', static_cast<size_t>(end - at)));
    if (at == nullptr) break;
    ++ampersands;
  }
  pieces_.reserve(2 * ampersands + 1);
  for (uint32_t at = 0; at < length; ++at) {
    const void *amp = std::memchr(text + at, '&', length - at);
    if (amp == nullptr) break;
    at = static_cast<uint32_t>(static_cast<const char *>(amp) - text);
    const int32_t entity = EntityAt(text, length, at);
    if (entity < 0) {
      // An "&" that names no entity here could become part of one once the
      // values around it are in place; such a template keeps the classic
      // expansion.
      if (at + 1 < length && (IsEntityLetterK(text[at + 1]) || text[at + 1] == '&')) {
        pieces_.clear();
        fieldsUsed_ = kKOVReadEveryField;
        return;
      }
      continue;
    }
    if (at > literal) pieces_.push_back(Piece{literal, at - literal, -1, -1});
    const uint32_t nameLength = static_cast<uint32_t>(kEntityNames[entity].size());
    int32_t &first = firstPiece[entity];
    pieces_.push_back(Piece{at, nameLength, entity, first});
    if (first < 0) first = static_cast<int32_t>(pieces_.size() - 1);
    fieldsUsed_ |= FieldsOf(static_cast<uint32_t>(entity));
    at += nameLength - 1;
    literal = at + 1;
  }
  if (literal < length) pieces_.push_back(Piece{literal, length - literal, -1, -1});
  compiled_ = true;
}

bool KOVLineTemplate::append(const KOVBasketRecord &record, const LineAmounts &amounts,
                             KOVString &output) const {
  if (!compiled_) return false;
  const uint32_t lineStart = output.length();
  LineWriter writer(record, amounts, output);
  const char *text = text_.text();
  for (const Piece &piece : pieces_) {
    if (piece.entity < 0) {
      output.append(text + piece.start, piece.length);
      continue;
    }
    if (piece.first >= 0) {
      // Each entity's value once, however often the template names it: a
      // later mention copies the first from the page.
      const Piece &first = pieces_[static_cast<size_t>(piece.first)];
      output.reserve(output.length() + first.valueLength);
      output.append(output.text() + first.valueStart, first.valueLength);
      continue;
    }
    const uint32_t at = output.length();
    writer.appendEntity(static_cast<uint32_t>(piece.entity));
    piece.valueStart = at;
    piece.valueLength = output.length() - at;
    if (MayJoinAnEntity(output.text() + at, output.length() - at)) {
      // Where the replacement order could matter the classic expansion
      // makes the line: nothing of it stays.
      output.setLength(lineStart);
      return false;
    }
  }
  return true;
}
