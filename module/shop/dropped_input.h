// What the basket says when it drops a posted product input it cannot add:
// the shopper gets the item notice in the page variable the quantity notice
// uses (KOV_QUANTITY_NOTICE_VARIABLE = KOV_ITEM_NOTICE), and the operator
// one log line, at most one a minute for each kind of drop, counting the
// drops of that kind held back since the line before.
//
// The line names no posted value: neither the input's name nor what the
// visitor typed goes into the log.
#ifndef KOV_SHOP_DROPPED_INPUT_H
#define KOV_SHOP_DROPPED_INPUT_H

#include <cstdint>

#include "foundation/text/kov_string.h"
#include "host/note_throttle.h"
#include "kov/module.h"

enum class KOVDroppedInput : uint32_t {
  // A buy-me name that does not decipher under the shop's key: a page made
  // under another key, or a damaged or forged input.
  kUndecipherable,
  // A negative price, shipping charge, multiplier or weight: an error of the
  // product page.
  kNegativeAmount,
  // A text (an option the visitor chose or typed, or a product value of the
  // page) longer than its basket field holds.
  kTooLong,
};

// The interval of the operator's lines for one kind, in seconds.
constexpr int64_t kKOVDroppedInputLogInterval = 60;

// Sets the notice and writes the operator's line when the kind's throttle
// lets it through. `field` names the basket field for kTooLong (empty
// otherwise). A host that refuses either loses only that; the basket is
// right either way.
void KOVReportDroppedInput(KOVRequest *request, KOVDroppedInput kind,
                           const KOVString &field = KOVString());

// The kind's throttle, shared by every request of the process.
KOVNoteThrottle &KOVDroppedInputThrottle(KOVDroppedInput kind);

// The operator's line for the kind, with `heldBack` drops left out before it.
KOVString KOVDroppedInputLine(KOVDroppedInput kind, const KOVString &field, uint64_t heldBack);

#endif  // KOV_SHOP_DROPPED_INPUT_H
