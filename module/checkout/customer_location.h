// The customer's location as the tax rules see it: the checkout tag's
// `customerLocation` text, in which the page author may name parts of the
// address the shopper posted.
//
//   &kovSBCountry;  &kovSBState;  &kovSBProvince;  &kovSBCity;  &kovSBZipCode;
//
// (letter case ignored) stand for those values of the shipping address, or
// of the billing address when the shipping one gives none of them. The
// state stands only for an address whose country has states (empty or the
// United States, KOVCountryUsesStates): a state picked with a German address
// is no location of the customer's, and a rule kept for a US state does not
// apply to it. A "," in a value becomes a space, so that a value is one
// location and cannot shift the others. Other text stays as it is, so a
// fixed location ("US,CA") works as before.
#ifndef KOV_CHECKOUT_CUSTOMER_LOCATION_H
#define KOV_CHECKOUT_CUSTOMER_LOCATION_H

#include "checkout/customer_info_validation.h"
#include "foundation/text/kov_string.h"
#include "kov/module.h"
#include "store/customer_field_names.h"

KOVString KOVCustomerLocation(KOVRequest *request, const KOVString &pattern,
                              const CustomerFieldNames &names,
                              KOVCustomerValueSource source = KOVCustomerValueSource::kFormOrPage);

#endif  // KOV_CHECKOUT_CUSTOMER_LOCATION_H
