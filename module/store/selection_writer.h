// Selection texts for the host's SelectRecords service. This is the only
// place they are built: every value goes between single quotes with each
// single quote inside it doubled, so that a value can never end its quotes.
// Field names are written as they are (they are the module's own constants).
// Numbers are written as their decimal text, quoted like any other value.
#ifndef KOV_STORE_SELECTION_WRITER_H
#define KOV_STORE_SELECTION_WRITER_H

#include "foundation/text/kov_string.h"

// F='v'
KOVString KOVSelectEquals(const KOVString &field, const KOVString &value);
// F='v' AND G='w'
KOVString KOVSelectBoth(const KOVString &field, const KOVString &value, const KOVString &second,
                        const KOVString &secondValue);
// F='v' ORDER BY G
KOVString KOVSelectEqualsOrdered(const KOVString &field, const KOVString &value,
                                 const KOVString &orderField);
// ORDER BY G
KOVString KOVSelectOrdered(const KOVString &orderField);
// All records in the host's order is the empty text: KOVString().

#endif  // KOV_STORE_SELECTION_WRITER_H
