// The line template: the page author's text that the basket pass expands
// once per basket line, replacing entities by the line's fields, amounts
// and form controls.
//
// Entities are matched without regard to case and replaced in a fixed order,
// each over the whole text as it stands after the ones before; what one
// replacement inserts is not scanned again by that same replacement.
// Values a visitor chose (the qualifiers and the token) are HTML-escaped;
// everything else is inserted as it stands.
#ifndef KOV_SHOP_LINE_TEMPLATE_H
#define KOV_SHOP_LINE_TEMPLATE_H

#include <cstdint>
#include <vector>

#include "foundation/text/kov_string.h"
#include "shop/basket_lines.h"
#include "shop/line_pricing.h"

// The default basket table: the head (KOVAppendDefaultTableHead), the line
// template (one row per line) and the suffix (shipping and total rows,
// through the host's kovGet tag and the page variables).
extern const char kKOVDefaultLineTemplate[];
extern const char kKOVDefaultTemplateSuffix[];

// The default tables of the basket and of the order confirmation begin
// alike: the table, then a heading row over the quantity, product ID, name,
// price and total price columns. The basket's has one more heading first,
// an empty one over the line's remove control.
enum class KOVDefaultTable { kBasket, kOrderConfirmation };
void KOVAppendDefaultTableHead(KOVDefaultTable table, KOVString &output);

// The template with every entity replaced for this record and its amounts.
KOVString KOVExpandLineTemplate(const KOVString &lineTemplate, const KOVBasketRecord &record,
                                const LineAmounts &amounts);

// The line template compiled once per pass: its literal pieces and the
// entities between them (matched without regard to case, as above), so that
// a line computes only the values its template uses and is built in one
// walk. The result is byte for byte that of KOVExpandLineTemplate. Where a
// value or the template could make the replacement order matter (an "&"
// that may begin or complete an entity other than where the template names
// one), that line is expanded by KOVExpandLineTemplate instead.
class KOVLineTemplate {
 public:
  explicit KOVLineTemplate(const KOVString &lineTemplate);

  // The KOVReadBasketRecord fields the entities of the template need.
  uint32_t fieldsUsed() const { return fieldsUsed_; }

  // Appends the expansion of the line to `output` and returns true; or
  // returns false, appending nothing, when this line needs the classic
  // expansion (and with it every field of the record).
  [[nodiscard]] bool append(const KOVBasketRecord &record, const LineAmounts &amounts,
                            KOVString &output) const;

 private:
  struct Piece {
    uint32_t start;
    uint32_t length;
    int32_t entity;  // -1 for literal text
    int32_t first;   // the earlier piece of the same entity, or -1
    // Where an entity's value stands in the output of the current line:
    // a template serves one walk, on one thread, and is not shared.
    mutable uint32_t valueStart = 0;
    mutable uint32_t valueLength = 0;
  };
  KOVString text_;
  std::vector<Piece> pieces_;
  uint32_t fieldsUsed_ = 0;
  bool compiled_ = false;  // false: every line takes the classic expansion
};

// Two entities beyond the classic set: "&kovSBItemUniqueID;" (the line's
// identifier, so that a template can build its own controls with the names
// below) and "&kovSBItemUndiscountedTotal;" (quantity x multiplier x price
// when a price rule changed the line's price total, else the empty text).
KOVString KOVUndiscountedText(const BasketLine &line, const LineAmounts &amounts);

// The form controls of one line; `quantity` is the quantity as shown.
KOVString KOVTrashcanControl(const KOVString &uniqueID);
KOVString KOVKeepRemoveControl(const KOVString &uniqueID);
KOVString KOVQuantityControl(const KOVString &uniqueID, const KOVString &quantity);

// The amount with at least two decimals (longer fractions kept, no
// rounding), as lines and totals show amounts.
KOVString KOVTwoDecimalText(const KOVNumber &amount);
// The same text written into `text`, which has kKOVTwoDecimalTextRoom bytes
// (no terminator); returns its length.
constexpr uint32_t kKOVTwoDecimalTextRoom = KOVNumber::kTextRoom + 3;
uint32_t KOVWriteTwoDecimalText(const KOVNumber &amount, char *text);

#endif  // KOV_SHOP_LINE_TEMPLATE_H
