#include "checkout/collect_user_info_tag.h"

#include "checkout/address_selects.h"
#include "checkout/checkout_start.h"
#include "checkout/customer_info_validation.h"
#include "foundation/text/html_escape.h"
#include "host/host_services.h"
#include "host/tag_parameters.h"

namespace {

using Field = BasketConfiguration::Field;

struct CardType {
  const char *value;
  const char *shown;  // with the option tag's end, as one piece
  uint32_t flag;
};

// The order here is the order of the options. The value is what the browser posts; the shown text
// may differ from it, as with "Discover" and "Discover/Novus".
const CardType kCardTypes[] = {
    {"VISA", "\">Visa", Field::kAcceptVisa},
    {"Mastercard", "\">Mastercard", Field::kAcceptMastercard},
    {"Discover", "\">Discover/Novus", Field::kAcceptDiscover},
    {"American Express", "\">American Express", Field::kAcceptAmericanExpress},
    {"Carte Blanche", "\">Carte Blanche", Field::kAcceptCarteBlanche},
    {"Diner's Club", "\">Diner's Club", Field::kAcceptDinersClub},
    {"Bankcard", "\">Bankcard", Field::kAcceptBankcard},
    {"JCB", "\">JCB", Field::kAcceptJCB},
};

enum class Input { kText, kAddress, kState, kCountry };

struct AddressItem {
  const char *caption;
  Input input;
  const char *type;          // of a text input: "text", "tel" or "email"
  const char *maxLength;     // null: none
  const char *autocomplete;  // the token after "billing " or "shipping "; null: none
};

// The longest value each kind of field holds: an address path (RFC 5321),
// a telephone number with its grouping and an extension, a postal code
// (ZIP+4 and the longest of other countries, with room for a space).
const char kEmailMaxLength[] = "254";
const char kPhoneMaxLength[] = "32";
const char kPostalCodeMaxLength[] = "12";

// Billing and shipping items in order; slot, show flag and require flag
// follow from the position.
const AddressItem kAddressItems[] = {
    {"Name:", Input::kText, "text", nullptr, nullptr},
    {"Company:", Input::kText, "text", nullptr, nullptr},
    {"Address:", Input::kAddress, nullptr, nullptr, nullptr},
    {"City:", Input::kText, "text", nullptr, nullptr},
    {"State:", Input::kState, nullptr, nullptr, nullptr},
    {"Province:", Input::kText, "text", nullptr, nullptr},
    {"Zip Code:", Input::kText, "text", kPostalCodeMaxLength, "postal-code"},
    {"Country:", Input::kCountry, nullptr, nullptr, nullptr},
    {"Phone:", Input::kText, "tel", kPhoneMaxLength, "tel"},
    {"Fax:", Input::kText, "tel", kPhoneMaxLength, "fax tel"},
    {"Email:", Input::kText, "email", kEmailMaxLength, "email"},
};
constexpr uint32_t kAddressItemCount = sizeof kAddressItems / sizeof kAddressItems[0];
static_assert(kAddressItemCount == CustomerFieldNames::kAddressSlotCount,
              "one item per address slot");
constexpr uint32_t kStateItem = 4;
constexpr uint32_t kProvinceItem = 5;

// Holds references to the configuration and names, so the KOVCheckoutStart it is built from must
// outlive it.
struct Form {
  const BasketConfiguration &configuration;
  const CustomerFieldNames &names;
  bool showAll;

  bool shows(uint32_t flag) const { return showAll || configuration.field(flag).isNotEmpty(); }
  // Ignores showAll, for choices where the configured flag itself matters, such as the accepted
  // cards and the preselected payment method. Any non-empty text counts as set, even "No".
  bool set(uint32_t flag) const { return configuration.field(flag).isNotEmpty(); }
};

// The element id of a control, for its label: the input names are plain
// words of the two fixed sets, unique within a form.
KOVString ControlId(const KOVString &name) {
  KOVString id("kov-");
  return id.append(name);
}

// `<label for="id">caption</label>`.
void AppendLabel(KOVString &text, const KOVString &id, const char *caption) {
  text.append("<label for=\"").append(id).append("\">").append(caption).append("</label>");
}

// ` name="name" id="kov-name"`, the attributes every control starts with.
void AppendNameAndId(KOVString &text, const KOVString &name) {
  text.append(" name=\"").append(name).append("\" id=\"").append(ControlId(name)).append('"');
}

void AppendCardTypes(const Form &form, KOVString &text) {
  bool anyAccepted = false;
  for (const CardType &card : kCardTypes) anyAccepted = anyAccepted || form.set(card.flag);
  text.append("\r\n<tr><td>");
  AppendLabel(text, ControlId(form.names.cardType), "Type:");
  text.append("</td><td><select");
  AppendNameAndId(text, form.names.cardType);
  text.append(" autocomplete=\"cc-type\">\r\n<option value=\"\">Select a Credit Card");
  for (const CardType &card : kCardTypes) {
    if (anyAccepted && !form.set(card.flag)) continue;
    text.append("\r\n<option value=\"").append(card.value).append(card.shown);
  }
  text.append("\r\n</select>\r\n</td></tr>");
}

// A payment radio button labelled by its own text; `key` tells the three
// buttons' ids apart.
void AppendPaymentRadio(KOVString &text, const KOVString &method, const char *value,
                        const char *key, const KOVString &checked) {
  KOVString id = ControlId(method);
  id.append('-').append(key);
  text.append("<input type=\"radio\" name=\"").append(method);
  text.append("\" value=\"").append(value).append("\" id=\"").append(id).append('"');
  text.append(checked).append('>');
  AppendLabel(text, id, value);
  text.append("</td><td>&nbsp;</td></tr>");
}

// A payment text input's row: "\r\n<tr><td>", the label, `between`, the
// input with `attributes` after its size, and the row's end.
void AppendPaymentInput(KOVString &text, const char *caption, const char *between,
                        const KOVString &name, const char *attributes) {
  text.append("\r\n<tr><td>");
  AppendLabel(text, ControlId(name), caption);
  text.append(between).append("<input type=\"text\"");
  AppendNameAndId(text, name);
  text.append(" size=\"30\"").append(attributes).append("></td></tr>");
}

void AppendExpiration(const Form &form, KOVString &text) {
  const KOVString &month = form.names.expirationMonth;
  text.append("\r\n<tr><td>");
  AppendLabel(text, ControlId(month), "Expiration:");
  text.append("</td>\r\n<td><input type=\"text\"");
  AppendNameAndId(text, month);
  // One caption for two inputs: each says which part it holds.
  text.append(
      " size=\"2\" maxlength=\"2\" inputmode=\"numeric\" autocomplete=\"cc-exp-month\""
      " aria-label=\"Expiration month\">&nbsp;/&nbsp;<input type=\"text\"");
  AppendNameAndId(text, form.names.expirationYear);
  text.append(
      " size=\"4\" maxlength=\"4\" inputmode=\"numeric\" autocomplete=\"cc-exp-year\""
      " aria-label=\"Expiration year\"></td></tr>");
}

void AppendCardRows(const Form &form, const KOVString &checked, KOVString &text) {
  text.append("\r\n<tr><td>\r\n");
  AppendPaymentRadio(text, form.names.paymentMethod, kPaymentCreditCard, "card", checked);
  text.append("\r\n<tr><td>&nbsp;</td><td><table>");
  if (form.shows(Field::kShowCardType)) AppendCardTypes(form, text);
  if (form.shows(Field::kShowCardNumber)) {
    // Up to 19 digits with a separator between groups of four.
    AppendPaymentInput(text, "Number:", "</td>\r\n<td>", form.names.cardNumber,
                       " maxlength=\"23\" inputmode=\"numeric\" autocomplete=\"cc-number\"");
  }
  if (form.shows(Field::kShowExpirationMonth) || form.set(Field::kShowExpirationYear)) {
    AppendExpiration(form, text);
  }
  if (form.shows(Field::kShowCardName)) {
    // The name as embossed: at most 26 characters.
    AppendPaymentInput(text, "Name:", "</td>\r\n<td>", form.names.cardName,
                       " maxlength=\"26\" autocomplete=\"cc-name\"");
  }
  text.append("\r\n</table></td></tr>");
}

KOVString PaymentText(const Form &form) {
  KOVString cc;
  KOVString po;
  KOVString ck;
  if (form.set(Field::kShowCheck)) ck = " checked";
  if (form.set(Field::kShowPurchaseOrder)) {
    ck.clear();
    po = " checked";
  }
  if (form.set(Field::kShowCreditCard)) {
    ck.clear();
    po.clear();
    cc = " checked";
  }
  if (form.showAll) cc = " checked";
  const KOVString &method = form.names.paymentMethod;

  KOVString text;
  if (form.shows(Field::kShowCreditCard)) AppendCardRows(form, cc, text);
  if (form.shows(Field::kShowPurchaseOrder)) {
    text.append("\r\n<tr><td>");
    AppendPaymentRadio(text, method, kPaymentPurchaseOrder, "order", po);
    text.append("\r\n<tr><td>&nbsp;</td><td><table>");
    if (form.shows(Field::kShowPONumber)) {
      AppendPaymentInput(text, "Number:", "</td><td>", form.names.poNumber, "");
    }
    if (form.shows(Field::kShowPOCompany)) {
      AppendPaymentInput(text, "Company:", "</td><td>", form.names.poCompany, "");
    }
    text.append("\r\n</table></td></tr>");
  }
  if (form.shows(Field::kShowCheck)) {
    text.append("\r\n<tr><td>");
    AppendPaymentRadio(text, method, kPaymentCheck, "check", ck);
  }
  return text;
}

// The text input of an address item, with the kind, length and autofill
// token of what it holds.
void AppendAddressInput(KOVString &text, const AddressItem &item, const KOVString &name,
                        const char *section, const KOVString &value) {
  text.append("<input type=\"").append(item.type).append('"');
  AppendNameAndId(text, name);
  text.append(" size=\"30\"");
  if (item.maxLength != nullptr) text.append(" maxlength=\"").append(item.maxLength).append('"');
  if (item.autocomplete != nullptr) {
    text.append(" autocomplete=\"").append(section).append(' ').append(item.autocomplete);
    text.append('"');
  }
  text.append(" value=\"").append(KOVEscapeHTML(value)).append("\"></td></tr>");
}

// Whether an address item has its row. Where a state is asked, so is a
// province: an address outside the United States has one instead.
bool ShowsAddressItem(const Form &form, uint32_t firstShowFlag, uint32_t item) {
  if (form.shows(firstShowFlag + item)) return true;
  return item == kProvinceItem && form.shows(firstShowFlag + kStateItem);
}

// The billing or the shipping rows, from the address's first slot; a visitor
// sent back to the page finds what was typed before.
KOVString AddressText(KOVRequest *request, const Form &form, uint32_t firstSlot,
                      uint32_t firstShowFlag) {
  KOVHost host(request);
  const char *section = firstSlot == CustomerFieldNames::kFirstBillingSlot ? "billing" : "shipping";
  KOVString text;
  for (uint32_t i = 0; i < kAddressItemCount; ++i) {
    if (!ShowsAddressItem(form, firstShowFlag, i)) continue;
    const uint32_t slot = firstSlot + i;
    const KOVString &name = form.names.slot(slot);
    const KOVString id = ControlId(name);
    KOVString value;
    (void)host.formArgument(name, value, KOVString());  // nothing typed yet: empty
    const AddressItem &item = kAddressItems[i];
    text.append("\r\n<tr><td align=\"right\"><label for=\"").append(id).append("\">");
    if (KOVCustomerValueRequired(form.configuration, slot)) {
      text.append("<b>").append(item.caption).append("</b>");
    } else {
      text.append(item.caption);
    }
    text.append("</label></td><td>");
    switch (item.input) {
      case Input::kText:
        AppendAddressInput(text, item, name, section, value);
        break;
      case Input::kAddress:
        text.append("<textarea");
        AppendNameAndId(text, name);
        text.append(" rows=\"3\" cols=\"25\">");
        text.append(KOVEscapeHTML(value)).append("</textarea></td></tr>");
        break;
      case Input::kState:
        text.append(KOVStateSelect(name, id, value)).append("</td></tr>");
        break;
      case Input::kCountry:
        text.append(KOVCountrySelect(name, id, value)).append("</td></tr>");
        break;
    }
  }
  return text;
}

void AppendSection(KOVString &output, const char *title, const KOVString &rows,
                   const char *closing) {
  if (rows.isEmpty()) return;
  output.append("\r\n<font size=\"+2\">").append(title).append("</font>");
  output.append("\r\n<p><table cellpadding=\"3\" cellspacing=\"3\">").append(rows).append(closing);
}

}  // namespace

KOVResult KOVCollectUserInfoTag(KOVRequest *request, KOVString &output) {
  KOVCheckoutStart start;
  KOVResult result =
      KOVBeginCheckout(request, KOVConfigurationAnswer::kDefaultsWhenUnanswered, start);
  if (result != KOVResult::kOK) return result;
  if (KOVIsManualGathering(start.configuration)) return KOVResult::kOK;
  const Form form{start.configuration, start.names, KOVShowsEveryItem(start.configuration)};
  AppendSection(output, "Payment Information", PaymentText(form), "\r\n</table><p>");
  AppendSection(
      output, "Billing Information",
      AddressText(request, form, CustomerFieldNames::kFirstBillingSlot, Field::kShowBillingName),
      "\r\n</table><p>");
  AppendSection(
      output, "Shipping Information",
      AddressText(request, form, CustomerFieldNames::kFirstShippingSlot, Field::kShowShippingName),
      "\r\n</table>");
  return KOVResult::kOK;
}
