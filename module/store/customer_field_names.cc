#include "store/customer_field_names.h"

#include "store/basket_configuration.h"

// Position is the only link to a member: index 2 is "CCNUMBER" here, "x_Card_Num" in the other
// set, and lands in cardNumber. A new slot needs a name at the same place in both arrays; a
// missing one compiles and leaves a null pointer at the end.
const char *const kAccessPointFieldNames[CustomerFieldNames::kSlotCount] = {
    "PAYMENTMETHOD", "CardType",  "CCNUMBER", "EXPMO",     "EXPYE",     "CCNAME",
    "PONUMBER",      "POCOMPANY", "bNAME",    "bCOMPANY",  "bADDRESS1", "bCITY",
    "bSTATE",        "bPROVINCE", "bZIPCODE", "bCOUNTRY",  "bPHONE",    "bFAX",
    "bEMAIL",        "sNAME",     "sCOMPANY", "sADDRESS1", "sCITY",     "sSTATE",
    "sPROVINCE",     "sZIPCODE",  "sCOUNTRY", "sPHONE",    "sFAX",      "sEMAIL",
};

const char *const kAuthorizeNetFieldNames[CustomerFieldNames::kSlotCount] = {
    "x_PaymentMethod",
    "x_Card_Type",
    "x_Card_Num",
    "x_Exp_Month",
    "x_Exp_Year",
    "x_Card_Name",
    "x_PO_Number",
    "x_PO_Company",
    "x_Name",
    "x_Company",
    "x_Address",
    "x_City",
    "x_State",
    "x_Province",
    "x_Zip",
    "x_Country",
    "x_Phone",
    "x_Fax",
    "x_Email",
    "x_Ship_To_Name",
    "x_Ship_To_Company",
    "x_Ship_To_Address",
    "x_Ship_To_City",
    "x_Ship_To_State",
    "x_Ship_To_Province",
    "x_Ship_To_Zip",
    "x_Ship_To_Country",
    "x_Ship_To_Phone",
    "x_Ship_To_Fax",
    "x_Ship_To_Email",
};

namespace {

// Each slot adds one to the sum; a parenthesised (+1) would not add.
#define KOV_CUSTOMER_FIELD_COUNT(member) +1  // NOLINT(bugprone-macro-parentheses)
// The list expands to 0 +1 +1 and so on, so a slot added without raising kSlotCount stops the
// build.
static_assert(0 KOV_CUSTOMER_FIELD_SLOTS(KOV_CUSTOMER_FIELD_COUNT) ==
                  CustomerFieldNames::kSlotCount,
              "the slot list and the slot count agree");
#undef KOV_CUSTOMER_FIELD_COUNT

using Slot = KOVString CustomerFieldNames::*;

constexpr Slot kSlots[CustomerFieldNames::kSlotCount] = {
#define KOV_CUSTOMER_FIELD_POINTER(member) &CustomerFieldNames::member,
    KOV_CUSTOMER_FIELD_SLOTS(KOV_CUSTOMER_FIELD_POINTER)
#undef KOV_CUSTOMER_FIELD_POINTER
};

static_assert(kSlots[CustomerFieldNames::kFirstBillingSlot] == &CustomerFieldNames::billingName &&
                  kSlots[CustomerFieldNames::kFirstShippingSlot] ==
                      &CustomerFieldNames::shippingName &&
                  CustomerFieldNames::kFirstShippingSlot + CustomerFieldNames::kAddressSlotCount ==
                      CustomerFieldNames::kSlotCount,
              "the address slots are where the slot list has them");

// Keeps the lookup inside kSlots: 30 becomes 29, and so does a negative value, which turns into a
// large unsigned one. A write through such an index therefore changes shippingEmail.
uint32_t Clamp(uint32_t index) {
  return index < CustomerFieldNames::kSlotCount ? index : CustomerFieldNames::kSlotCount - 1;
}

}  // namespace

const KOVString &CustomerFieldNames::slot(uint32_t index) const {
  return this->*kSlots[Clamp(index)];
}

KOVString &CustomerFieldNames::slot(uint32_t index) { return this->*kSlots[Clamp(index)]; }

void SelectCustomerFieldNames(const BasketConfiguration &configuration, CustomerFieldNames &names) {
  const char *const *set = configuration.postArgumentSet.equalsIgnoringCase("Authorize.Net")
                               ? kAuthorizeNetFieldNames
                               : kAccessPointFieldNames;
  for (uint32_t i = 0; i < CustomerFieldNames::kSlotCount; ++i) names.slot(i) = set[i];
}
