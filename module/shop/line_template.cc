#include "shop/line_template.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "foundation/allocator.h"
#include "foundation/html_escape.h"
#include "foundation/text_conversions.h"
#include "shop/rule_segments.h"

const char kKOVDefaultTemplatePrefix[] =
    "\r\n<table border=\"1\">"
    "\r\n\t<tr>"
    "\r\n\t\t<th>\r\n\t\t\t&nbsp;\r\n\t\t</th>"
    "\r\n\t\t<th>\r\n\t\t\tQuantity\r\n\t\t</th>"
    "\r\n\t\t<th>\r\n\t\t\tProduct ID\r\n\t\t</th>"
    "\r\n\t\t<th>\r\n\t\t\tName\r\n\t\t</th>"
    "\r\n\t\t<th>\r\n\t\t\tPrice (ea.)\r\n\t\t</th>"
    "\r\n\t\t<th>\r\n\t\t\tTotal Price\r\n\t\t</th>"
    "\r\n\t</tr>";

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

const char *const kEntityNames[kEntityCount] = {
    "&kovDBFieldToken;",         "&kovDBFieldQuantity;",   "&kovDBFieldQuantityMultiplier;",
    "&kovDBFieldProductDB;",     "&kovDBFieldProductID;",  "&kovDBFieldName;",
    "&kovDBFieldDescription;",   "&kovDBFieldPrice;",      "&kovDBFieldShipping;",
    "&kovDBFieldQualifier1;",    "&kovDBFieldQualifier2;", "&kovDBFieldQualifier3;",
    "&kovDBFieldQualifier4;",    "&kovDBFieldQualifier5;", "&kovDBFieldWeight;",
    "&kovDBFieldKOVIDFIELD;",    "&kovSBItemPriceTotal;",  "&kovSBItemShippingTotal;",
    "&kovSBItemTotal;",          "&kovSBDeleteTrashcan;",  "&kovSBDeleteRadioButtons;",
    "&kovSBModifiableQuantity;", "&kovSBItemUniqueID;",    "&kovSBItemUndiscountedTotal;",
};

// Built once, on first use, so that no line builds its patterns again.
struct EntityPatterns {
  KOVString patterns[kEntityCount];
  EntityPatterns() {
    // Made during the first request that needs them, kept for good.
    KOVModuleHeapScope ownHeap;
    for (uint32_t i = 0; i < kEntityCount; ++i) patterns[i] = kEntityNames[i];
  }
};

const EntityPatterns &SharedEntityPatterns() {
  static const EntityPatterns patterns;
  return patterns;
}

// Every entity opens with "&": a template without one has nothing to expand.
bool MayHoldEntity(const KOVString &text) { return text.contains("&"); }

}  // namespace

KOVString KOVTwoDecimalText(const KOVNumber &amount) { return amount.toFixedText(2); }

namespace {

// Builds a control from its pieces in the caller's string, sized once for
// all of them: a control is made for every line, and growing it piece by
// piece would cost a store for each step. A string kept from an earlier
// line keeps its store.
class ControlText {
 public:
  ControlText(KOVString &text, std::initializer_list<const char *> fixed, uint32_t variable)
      : text_(text) {
    uint32_t length = variable;
    for (const char *piece : fixed) length += static_cast<uint32_t>(std::strlen(piece));
    // Reserved before it is emptied: a shared or too small store is
    // replaced once, a private one of the size needed is kept.
    text_.reserve(length);
    text_.setLength(0);
  }
  ControlText &operator<<(const char *piece) {
    text_.append(piece);
    return *this;
  }
  ControlText &operator<<(const KOVString &piece) {
    text_.append(piece.text(), piece.length());
    return *this;
  }

 private:
  KOVString &text_;
};

const char kImageOpen[] = "<input type=\"image\" name=\"";
const char kImageClose[] =
    "\" src=\"ImageServer.kovmodule?name=ShoppingBasketTrashcan\" border=\"0\">";
const char kRadioOpen[] = "<input type=\"radio\" name=\"";
const char kRadioKeep[] = "\" value=\"keep\" checked>Keep<input type=\"radio\" name=\"";
const char kRadioRemove[] = "\" value=\"remove\">Remove&nbsp;";
const char kTextOpen[] = "<input type=\"text\" name=\"";
const char kTextValue[] = "\" value=\"";
const char kTextClose[] = "\" size=\"3\">";

void WriteTrashcanControl(const KOVString &uniqueID, KOVString &control) {
  ControlText(
      control,
      {kImageOpen, kKOVDeleteItemControl, kKOVControlSeparator, kKOVControlSeparator, kImageClose},
      uniqueID.length())
      << kImageOpen << kKOVDeleteItemControl << kKOVControlSeparator << uniqueID
      << kKOVControlSeparator << kImageClose;
}

void WriteKeepRemoveControl(const KOVString &uniqueID, KOVString &control) {
  ControlText(control,
              {kRadioOpen, kKOVDeleteRadioItemControl, kKOVControlSeparator, kRadioKeep,
               kKOVDeleteRadioItemControl, kKOVControlSeparator, kRadioRemove},
              2 * uniqueID.length())
      << kRadioOpen << kKOVDeleteRadioItemControl << kKOVControlSeparator << uniqueID << kRadioKeep
      << kKOVDeleteRadioItemControl << kKOVControlSeparator << uniqueID << kRadioRemove;
}

void WriteQuantityControl(const KOVString &uniqueID, const KOVString &quantity,
                          KOVString &control) {
  ControlText(control,
              {kTextOpen, kKOVModifiableQuantityControl, kKOVControlSeparator, kKOVControlSeparator,
               kTextValue, kTextClose},
              uniqueID.length() + 2 * quantity.length())
      << kTextOpen << kKOVModifiableQuantityControl << kKOVControlSeparator << uniqueID
      << kKOVControlSeparator << quantity << kTextValue << quantity << kTextClose;
}

}  // namespace

KOVString KOVTrashcanControl(const KOVString &uniqueID) {
  KOVString control;
  WriteTrashcanControl(uniqueID, control);
  return control;
}

KOVString KOVKeepRemoveControl(const KOVString &uniqueID) {
  KOVString control;
  WriteKeepRemoveControl(uniqueID, control);
  return control;
}

KOVString KOVQuantityControl(const KOVString &uniqueID, const KOVString &quantity) {
  KOVString control;
  WriteQuantityControl(uniqueID, quantity, control);
  return control;
}

KOVString KOVUndiscountedText(const BasketLine &line, const LineAmounts &amounts) {
  const KOVNumber undiscounted =
      KOVRuleNumber(line.quantity) * KOVRuleNumber(line.multiplier) * KOVRuleNumber(line.price);
  if (undiscounted == amounts.priceTotal) return KOVString();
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

// As EntityValue, written into `value`: the controls are built in the
// string's own store, which a string kept from line to line keeps.
void WriteEntityValue(uint32_t entity, const KOVBasketRecord &record, const LineAmounts &amounts,
                      KOVString &value) {
  switch (entity) {
    case kDeleteTrashcan:
      WriteTrashcanControl(record.uniqueID, value);
      return;
    case kDeleteRadioButtons:
      WriteKeepRemoveControl(record.uniqueID, value);
      return;
    case kModifiableQuantity:
      WriteQuantityControl(record.uniqueID, record.line.quantity.toText(), value);
      return;
    case kProductDB:
    case kProductID:
    case kName:
    case kDescription: {
      // A copy of the bytes, not a share of the record's store: the record
      // is read again for the next line, and a shared store would be copied
      // there instead.
      const KOVString &field = EntityValue(entity, record, amounts);
      value.assign(field.text(), field.length());
      return;
    }
    default:
      value = EntityValue(entity, record, amounts);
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

// The entity whose name stands at `at` (letter case ignored), or -1.
int32_t EntityAt(const KOVString &text, uint32_t at) {
  const uint32_t left = text.length() - at;
  for (uint32_t i = 0; i < kEntityCount; ++i) {
    const char *name = kEntityNames[i];
    const uint32_t length = static_cast<uint32_t>(std::strlen(name));
    if (length > left) continue;
    uint32_t k = 0;
    while (k < length && KOVUpperByte(static_cast<unsigned char>(text.at(at + k))) ==
                             KOVUpperByte(static_cast<unsigned char>(name[k]))) {
      ++k;
    }
    if (k == length) return static_cast<int32_t>(i);
  }
  return -1;
}

// An inserted value could take part in a later entity's match only through
// an "&" that begins one ("&k") or that the text after the value could
// complete (an "&" at its end).
bool MayJoinAnEntity(const KOVString &value) {
  const char *bytes = value.text();
  const uint32_t length = value.length();
  for (uint32_t i = 0; i < length; ++i) {
    if (bytes[i] != '&') continue;
    if (i + 1 == length || IsEntityLetterK(bytes[i + 1])) return true;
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
  const uint32_t length = text_.length();
  uint32_t literal = 0;
  for (uint32_t at = 0; at < length; ++at) {
    if (text_.at(at) != '&') continue;
    const int32_t entity = EntityAt(text_, at);
    if (entity < 0) {
      // An "&" that names no entity here could become part of one once the
      // values around it are in place; such a template keeps the classic
      // expansion.
      if (at + 1 < length && (IsEntityLetterK(text_.at(at + 1)) || text_.at(at + 1) == '&')) {
        pieces_.clear();
        fieldsUsed_ = kKOVReadEveryField;
        return;
      }
      continue;
    }
    if (at > literal) pieces_.push_back(Piece{literal, at - literal, -1});
    const uint32_t nameLength = static_cast<uint32_t>(std::strlen(kEntityNames[entity]));
    pieces_.push_back(Piece{at, nameLength, entity});
    fieldsUsed_ |= FieldsOf(static_cast<uint32_t>(entity));
    at += nameLength - 1;
    literal = at + 1;
  }
  if (literal < length) pieces_.push_back(Piece{literal, length - literal, -1});
  values_.resize(kEntityCount);
  compiled_ = true;
}

bool KOVLineTemplate::append(const KOVBasketRecord &record, const LineAmounts &amounts,
                             KOVString &output) const {
  if (!compiled_) return false;
  // Each entity's value once, however often the template names it.
  std::vector<KOVString> &values = values_;
  bool computed[kEntityCount] = {};
  for (const Piece &piece : pieces_) {
    if (piece.entity < 0) continue;
    const uint32_t entity = static_cast<uint32_t>(piece.entity);
    if (computed[entity]) continue;
    WriteEntityValue(entity, record, amounts, values[entity]);
    computed[entity] = true;
    if (MayJoinAnEntity(values[entity])) return false;
  }
  for (const Piece &piece : pieces_) {
    if (piece.entity < 0) {
      output.append(text_.text() + piece.start, piece.length);
    } else {
      output.append(values[piece.entity]);
    }
  }
  return true;
}
