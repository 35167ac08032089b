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
};

// Billing and shipping items in order; slot, show flag and require flag
// follow from the position.
const AddressItem kAddressItems[] = {
    {"Name:", Input::kText},     {"Company:", Input::kText},    {"Address:", Input::kAddress},
    {"City:", Input::kText},     {"State:", Input::kState},     {"Province:", Input::kText},
    {"Zip Code:", Input::kText}, {"Country:", Input::kCountry}, {"Phone:", Input::kText},
    {"Fax:", Input::kText},      {"Email:", Input::kText},
};
constexpr uint32_t kAddressItemCount = sizeof kAddressItems / sizeof kAddressItems[0];
static_assert(kAddressItemCount == CustomerFieldNames::kAddressSlotCount,
              "one item per address slot");

struct Form {
  const BasketConfiguration &configuration;
  const CustomerFieldNames &names;
  bool showAll;

  bool shows(uint32_t flag) const { return showAll || configuration.field(flag).isNotEmpty(); }
  bool set(uint32_t flag) const { return configuration.field(flag).isNotEmpty(); }
};

void AppendCardTypes(const Form &form, KOVString &text) {
  bool anyAccepted = false;
  for (const CardType &card : kCardTypes) anyAccepted = anyAccepted || form.set(card.flag);
  text.append("\r\n<tr><td>Type:</td><td><select name=\"")
      .append(form.names.cardType)
      .append("\">\r\n<option value=\"\">Select a Credit Card");
  for (const CardType &card : kCardTypes) {
    if (anyAccepted && !form.set(card.flag)) continue;
    text.append("\r\n<option value=\"").append(card.value).append(card.shown);
  }
  text.append("\r\n</select>\r\n</td></tr>");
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
  if (form.shows(Field::kShowCreditCard)) {
    text.append("\r\n<tr><td>").append("\r\n<input type=\"radio\" name=\"").append(method);
    text.append("\" value=\"").append(kPaymentCreditCard).append("\"").append(cc);
    text.append(">Credit Card</td><td>&nbsp;</td></tr>")
        .append("\r\n<tr><td>&nbsp;</td><td><table>");
    if (form.shows(Field::kShowCardType)) AppendCardTypes(form, text);
    if (form.shows(Field::kShowCardNumber)) {
      text.append("\r\n<tr><td>Number:</td>\r\n<td><input type=\"text\" name=\"")
          .append(form.names.cardNumber)
          .append("\" size=\"30\"></td></tr>");
    }
    if (form.shows(Field::kShowExpirationMonth) || form.set(Field::kShowExpirationYear)) {
      text.append("\r\n<tr><td>Expiration:</td>\r\n<td><input type=\"text\" name=\"")
          .append(form.names.expirationMonth)
          .append("\" size=\"2\" maxlength=\"2\">&nbsp;/&nbsp;<input type=\"text\" name=\"")
          .append(form.names.expirationYear)
          .append("\" size=\"4\" maxlength=\"4\"></td></tr>");
    }
    if (form.shows(Field::kShowCardName)) {
      text.append("\r\n<tr><td>Name:</td>\r\n<td><input type=\"text\" name=\"")
          .append(form.names.cardName)
          .append("\" size=\"30\"></td></tr>");
    }
    text.append("\r\n</table></td></tr>");
  }
  if (form.shows(Field::kShowPurchaseOrder)) {
    text.append("\r\n<tr><td><input type=\"radio\" name=\"").append(method);
    text.append("\" value=\"").append(kPaymentPurchaseOrder).append("\"").append(po);
    text.append(">Purchase Order</td><td>&nbsp;</td></tr>")
        .append("\r\n<tr><td>&nbsp;</td><td><table>");
    if (form.shows(Field::kShowPONumber)) {
      text.append("\r\n<tr><td>Number:</td><td><input type=\"text\" name=\"")
          .append(form.names.poNumber)
          .append("\" size=\"30\"></td></tr>");
    }
    if (form.shows(Field::kShowPOCompany)) {
      text.append("\r\n<tr><td>Company:</td><td><input type=\"text\" name=\"")
          .append(form.names.poCompany)
          .append("\" size=\"30\"></td></tr>");
    }
    text.append("\r\n</table></td></tr>");
  }
  if (form.shows(Field::kShowCheck)) {
    text.append("\r\n<tr><td><input type=\"radio\" name=\"").append(method);
    text.append("\" value=\"").append(kPaymentCheck).append("\"").append(ck);
    text.append(">Check</td><td>&nbsp;</td></tr>");
  }
  return text;
}

// The billing or the shipping rows, from the address's first slot; a visitor
// sent back to the page finds what was typed before.
KOVString AddressText(KOVRequest *request, const Form &form, uint32_t firstSlot,
                      uint32_t firstShowFlag) {
  KOVHost host(request);
  KOVString text;
  for (uint32_t i = 0; i < kAddressItemCount; ++i) {
    if (!form.shows(firstShowFlag + i)) continue;
    const uint32_t slot = firstSlot + i;
    const KOVString &name = form.names.slot(slot);
    KOVString value;
    (void)host.formArgument(name, value, KOVString());  // nothing typed yet: empty
    const AddressItem &item = kAddressItems[i];
    text.append("\r\n<tr><td align=\"right\">");
    if (KOVCustomerValueRequired(form.configuration, slot)) {
      text.append("<b>").append(item.caption).append("</b>");
    } else {
      text.append(item.caption);
    }
    text.append("</td><td>");
    switch (item.input) {
      case Input::kText:
        text.append("<input type=\"text\" name=\"").append(name).append("\" size=\"30\" value=\"");
        text.append(KOVEscapeHTML(value)).append("\"></td></tr>");
        break;
      case Input::kAddress:
        text.append("<textarea name=\"").append(name).append("\" rows=\"3\" cols=\"25\">");
        text.append(KOVEscapeHTML(value)).append("</textarea></td></tr>");
        break;
      case Input::kState:
        text.append(KOVStateSelect(name, value)).append("</td></tr>");
        break;
      case Input::kCountry:
        text.append(KOVCountrySelect(name, value)).append("</td></tr>");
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
