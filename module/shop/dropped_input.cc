/*
 * Tells both sides about a posted product input that was refused: the shopper through a page
 * variable, the operator through the log. The report sets the notice first, then asks the kind's
 * throttle whether a line may go out, and hands the count it gets back to the function that words
 * the line. The throttles are the only state kept between calls.
 */
#include "shop/dropped_input.h"

#include "foundation/text/text_conversions.h"
#include "host/host_services.h"

// The statics are built on first use and outlive the request. One throttle per kind keeps a flood
// of one kind from silencing the others.
KOVNoteThrottle &KOVDroppedInputThrottle(KOVDroppedInput kind) {
  static KOVNoteThrottle undecipherable(kKOVDroppedInputLogInterval);
  static KOVNoteThrottle negativeAmount(kKOVDroppedInputLogInterval);
  static KOVNoteThrottle tooLong(kKOVDroppedInputLogInterval);
  switch (kind) {
    case KOVDroppedInput::kUndecipherable:
      return undecipherable;
    case KOVDroppedInput::kNegativeAmount:
      return negativeAmount;
    case KOVDroppedInput::kTooLong:
      break;
  }
  return tooLong;
}

KOVString KOVDroppedInputLine(KOVDroppedInput kind, const KOVString &field, uint64_t heldBack) {
  KOVString line("shopping basket: ");
  if (kind == KOVDroppedInput::kUndecipherable) {
    line.append(
        "a posted product input did not decipher under the shop's cipher key (a page made "
        "under another key, or a damaged or forged input) and was not added");
  } else if (kind == KOVDroppedInput::kNegativeAmount) {
    line.append(
        "a posted product input carried a negative price, shipping charge, multiplier or "
        "weight (an error of its product page) and was not added");
  } else {
    line.append("a posted product input held a text longer than the basket field ");
    line.append(field).append(" holds and was not added");
  }
  if (heldBack > 0) {
    // Capped before the cast, which would otherwise wrap: 4294967297 would be logged as 1.
    line.append("; ").append(
        KOVUnsignedToText(static_cast<uint32_t>(heldBack > UINT32_MAX ? UINT32_MAX : heldBack)));
    line.append(heldBack == 1 ? " more such input was" : " more such inputs were");
    line.append(" dropped since the last line");
  }
  return line;
}

void KOVReportDroppedInput(KOVRequest *request, KOVDroppedInput kind, const KOVString &field) {
  KOVHost host(request);
  // The page says less without it; the basket is right either way.
  (void)host.setPageVariable(KOV_QUANTITY_NOTICE_VARIABLE, KOV_ITEM_NOTICE);
  uint64_t heldBack = 0;
  // The notice is already set here, so a held-back line costs the shopper nothing.
  if (!KOVDroppedInputThrottle(kind).admit(&heldBack)) return;
  // A host without a log loses the line, nothing else.
  (void)host.logNote(KOVDroppedInputLine(kind, field, heldBack));
}
