#include "shop/buy_me_tag.h"

#include "foundation/text/hashed_string.h"
#include "host/tag_parameters.h"
#include "shop/buy_me_payload.h"

namespace {

const KOVHashedString kProductIDParameter("productID", KOVHashedString::kIgnoreCase);
const KOVHashedString kDefaultValueParameter("defaultValue", KOVHashedString::kIgnoreCase);
const KOVHashedString kModeParameter("mode", KOVHashedString::kIgnoreCase);
const KOVHashedString kSizeParameter("size", KOVHashedString::kIgnoreCase);

// The optional parameters behind payload fields 1 to 17, in reading order.
struct PayloadParameter {
  KOVBuyMePayload::Field field;
  KOVHashedString name;
};
// The five qualifier rows add 0 to 4 to kQualifierArgument1, so qualifierPostArgument3 fills
// kQualifierArgument1 + 2. This holds only while those enum values stay consecutive.
const PayloadParameter kPayloadParameters[] = {
    {KOVBuyMePayload::kName, {"name", KOVHashedString::kIgnoreCase}},
    {KOVBuyMePayload::kDescription, {"description", KOVHashedString::kIgnoreCase}},
    {KOVBuyMePayload::kPrice, {"price", KOVHashedString::kIgnoreCase}},
    {KOVBuyMePayload::kShipping, {"shipping", KOVHashedString::kIgnoreCase}},
    {KOVBuyMePayload::kQuantityMultiplier, {"quantityMultiplier", KOVHashedString::kIgnoreCase}},
    {static_cast<KOVBuyMePayload::Field>(KOVBuyMePayload::kQualifierArgument1 + 0),
     {"qualifierPostArgument1", KOVHashedString::kIgnoreCase}},
    {static_cast<KOVBuyMePayload::Field>(KOVBuyMePayload::kQualifierArgument1 + 1),
     {"qualifierPostArgument2", KOVHashedString::kIgnoreCase}},
    {static_cast<KOVBuyMePayload::Field>(KOVBuyMePayload::kQualifierArgument1 + 2),
     {"qualifierPostArgument3", KOVHashedString::kIgnoreCase}},
    {static_cast<KOVBuyMePayload::Field>(KOVBuyMePayload::kQualifierArgument1 + 3),
     {"qualifierPostArgument4", KOVHashedString::kIgnoreCase}},
    {static_cast<KOVBuyMePayload::Field>(KOVBuyMePayload::kQualifierArgument1 + 4),
     {"qualifierPostArgument5", KOVHashedString::kIgnoreCase}},
    {KOVBuyMePayload::kTaxRule, {"taxRule", KOVHashedString::kIgnoreCase}},
    {KOVBuyMePayload::kProductDB, {"productDB", KOVHashedString::kIgnoreCase}},
    {KOVBuyMePayload::kInventoryFieldName, {"inventoryFieldName", KOVHashedString::kIgnoreCase}},
    {KOVBuyMePayload::kProductIDFieldName, {"productIDFieldName", KOVHashedString::kIgnoreCase}},
    {KOVBuyMePayload::kWeight, {"weight", KOVHashedString::kIgnoreCase}},
    {KOVBuyMePayload::kPriceRule, {"priceRule", KOVHashedString::kIgnoreCase}},
    {KOVBuyMePayload::kShippingRule, {"shippingRule", KOVHashedString::kIgnoreCase}},
};

// Starts with a space, so calls can follow the tag name or one another without a separator of
// their own.
void AppendAttribute(KOVString &output, const char *name, const KOVString &value) {
  output.append(' ').append(name).append("=\"").append(value).append('"');
}

}  // namespace

KOVResult KOVBuyMeTag(KOVRequest *request, KOVString &output) {
  KOVString productID;
  if (!KOVReadRequiredParameter(request, kProductIDParameter, productID)) {
    return KOVResult::kMissingParameter;
  }
  KOVBuyMePayload payload;
  payload.setField(KOVBuyMePayload::kProductID, productID);
  for (const PayloadParameter &parameter : kPayloadParameters) {
    // Each row sets its field even when the tag lacks the parameter; the field then gets what
    // KOVOptionalParameter returns without a default.
    payload.setField(parameter.field, KOVOptionalParameter(request, parameter.name));
  }
  KOVString defaultValue = KOVOptionalParameter(request, kDefaultValueParameter);
  // "visible" is compared nowhere below: it reaches the text input because it is neither "hidden"
  // nor "checkbox", and so does a misspelled mode.
  KOVString mode = KOVOptionalParameter(request, kModeParameter, "visible");
  KOVString size = KOVOptionalParameter(request, kSizeParameter, "3");

  // Hidden and check-box inputs must post something when left alone, or
  // they would never add their product.
  const KOVString quantity = defaultValue.isNotEmpty() ? defaultValue : KOVString("1");
  output.append("<input");
  AppendAttribute(output, "name", payload.inputName());
  if (mode.equalsIgnoringCase("hidden")) {
    AppendAttribute(output, "type", "hidden");
    AppendAttribute(output, "value", quantity);
  } else if (mode.equalsIgnoringCase("checkbox")) {
    AppendAttribute(output, "type", "checkbox");
    AppendAttribute(output, "value", quantity);
  } else {
    AppendAttribute(output, "type", "text");
    // A text input is prefilled only from the tag's own defaultValue: with "2" it shows 2, without
    // one it stays blank instead of showing the fallback 1 that the other two modes post.
    if (defaultValue.isNotEmpty()) AppendAttribute(output, "value", defaultValue);
    AppendAttribute(output, "size", size);
  }
  output.append('>');
  return KOVResult::kOK;
}
