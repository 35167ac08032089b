// The required customer values: which of the 30 customer inputs a
// configuration requires, and the check the confirmation and send pages make
// before they go on. The same rules make a label bold on the information page.
#ifndef KOV_CHECKOUT_CUSTOMER_INFO_VALIDATION_H
#define KOV_CHECKOUT_CUSTOMER_INFO_VALIDATION_H

#include <cstdint>

#include "foundation/text/kov_string.h"
#include "host/kov_result.h"
#include "kov/module.h"
#include "store/basket_configuration.h"
#include "store/customer_field_names.h"

// The payment method values, as the information page sends them.
extern const char kPaymentCreditCard[];     // "Credit Card"
extern const char kPaymentPurchaseOrder[];  // "Purchase Order"
extern const char kPaymentCheck[];          // "Check"

// Where a value may come from.
enum class KOVCustomerValueSource {
  kForm,        // the posted form field
  kFormOrPage,  // the posted field, or failing that the page argument
};

// Whether the configuration requires the value of this slot (1 to 29) when
// its section applies: card values for "Credit Card", purchase order values
// for "Purchase Order", billing and shipping values always. (A required
// state is asked for only of an address whose country has states; see
// ValidateCustomerInfo.)
bool KOVCustomerValueRequired(const BasketConfiguration &configuration, uint32_t slot);

// The posted value of a slot; a field posted empty and a missing one are
// both the empty text.
KOVString KOVCustomerValue(KOVRequest *request, const KOVString &name,
                           KOVCustomerValueSource source);

// Walks the values in order. At the first required one without a non-empty
// value shows "The <label> was not given a value."; at the first given one
// that cannot be right (a card number that is not 12 to 19 digits passing
// the Luhn check, an expiration month outside 1 to 12, a year that is not
// one, a card expired by the local clock, an email address without one "@"
// and a dot in its domain) shows "The <label> is not ...". Either returns
// KOVResult::kMissingValue; otherwise kOK. The billing or shipping state is
// required only when that address's country is empty or the United States
// (KOVCountryUsesStates). The payment method always comes from the posted
// form.
KOVResult ValidateCustomerInfo(KOVRequest *request, const BasketConfiguration &configuration,
                               const CustomerFieldNames &names,
                               KOVCustomerValueSource source = KOVCustomerValueSource::kForm);

#endif  // KOV_CHECKOUT_CUSTOMER_INFO_VALIDATION_H
