// Where an order is filed: its folder inside the host's files folder and a
// file name no other order has taken.
#ifndef KOV_CHECKOUT_ORDER_FILE_H
#define KOV_CHECKOUT_ORDER_FILE_H

#include "foundation/text/kov_string.h"
#include "foundation/time/local_clock.h"
#include "store/basket_configuration.h"

// `outputFolderName` without trailing separators, or "Orders" when it is
// empty, absolute or holds a ".." component ("/" and "\" both count as
// separators): the folder never leaves the files folder.
KOVString KOVOrderFolder(const KOVString &outputFolderName);

// The file name without extension: for the "Token" scheme the token's ASCII
// letters and digits; otherwise (and for a token without any) month-day-year
// and hour, minute and second of `now`, without leading zeros
// ("3-5-2003 972").
KOVString KOVOrderFileName(const BasketConfiguration &configuration, const KOVString &token,
                           const KOVLocalTime &now);

// Creates the order folder below `filesFolder` when missing and reserves the
// first free location of folder/name.txt, folder/name.1.txt, ... by creating
// it empty, so that two orders in the same second never share a file. The
// location is relative to the files folder. False only when no name could
// be had.
[[nodiscard]] bool KOVReserveOrderFile(const KOVString &filesFolder,
                                       const BasketConfiguration &configuration,
                                       const KOVString &token, const KOVLocalTime &now,
                                       KOVString &location);

#endif  // KOV_CHECKOUT_ORDER_FILE_H
