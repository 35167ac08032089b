#include "checkout/send_order_tag.h"

#include "checkout/checkout_start.h"
#include "checkout/customer_info_validation.h"
#include "checkout/hidden_inputs.h"
#include "checkout/order_file.h"
#include "checkout/order_page_lines.h"
#include "checkout/order_text.h"
#include "checkout/product_list_request.h"
#include "checkout/shopper_confirmation.h"
#include "foundation/net/url_encoding.h"
#include "foundation/text/html_escape.h"
#include "foundation/text/string_list.h"
#include "foundation/text/text_conversions.h"
#include "foundation/time/local_clock.h"
#include "host/host_services.h"
#include "host/tag_parameters.h"
#include "store/basket_server_request.h"
#include "store/visitor_token.h"

namespace {

const KOVHashedString kToParameter("to", KOVHashedString::kIgnoreCase);
const KOVHashedString kFromParameter("from", KOVHashedString::kIgnoreCase);
const KOVHashedString kMailServerParameter("mailServer", KOVHashedString::kIgnoreCase);
const KOVHashedString kReplyToParameter("replyTo", KOVHashedString::kIgnoreCase);
const KOVHashedString kSubjectParameter("subject", KOVHashedString::kIgnoreCase);
const KOVHashedString kReviewPageParameter("reviewPage", KOVHashedString::kIgnoreCase);
const KOVHashedString kRepeatedMailParameters[] = {
    {"cc", KOVHashedString::kIgnoreCase},
    {"bcc", KOVHashedString::kIgnoreCase},
    {"attachmentData", KOVHashedString::kIgnoreCase},
    {"attachmentFileLocation", KOVHashedString::kIgnoreCase},
};

const char kBeginMarker[] = "<!-- Begin Template -->";
const char kEndMarker[] = "<!-- End Template -->";
const char kInventoryErrorMarker[] = "kovSBInventoryError";
const char kOrderOutcomeVariable[] = "kovOrderOutcome";
const char kOrderNumberVariable[] = "kovOrderNumber";
const char kConfirmationToVariable[] = "kovConfirmationTo";

// The mail settings as read from the tag. An empty `to` means that no mail is sent, and the other
// fields then stay unread.
struct Mail {
  KOVString to;
  KOVString from;
  KOVString mailServer;
  bool hasReplyTo = false;
  KOVString replyTo;
  KOVString subject;
  KOVString repeated;  // the cc, bcc and attachment attributes, in order
};

// The order template in three pieces. With the default template the prefix and suffix stay empty
// and the surrounding text comes from KOVOrderText.
struct Frame {
  bool defaultTemplate = true;
  KOVString itemTemplate;
  KOVString prefix;
  KOVString suffix;
};

bool IsYes(const KOVString &value) { return value.equalsIgnoringCase("yes"); }

KOVResult ReadMail(KOVRequest *request, Mail &mail) {
  (void)KOVReadOptionalParameter(request, kToParameter, mail.to, KOVString());  // none: no mail
  if (mail.to.isEmpty()) return KOVResult::kOK;
  if (!KOVReadRequiredParameter(request, kFromParameter, mail.from) ||
      !KOVReadRequiredParameter(request, kMailServerParameter, mail.mailServer)) {
    return KOVResult::kMissingParameter;
  }
  mail.hasReplyTo = KOVReadOptionalParameter(request, kReplyToParameter, mail.replyTo, KOVString());
  // No subject given: the default's.
  (void)KOVReadOptionalParameter(request, kSubjectParameter, mail.subject, KOVString("SB Order"));
  for (const KOVHashedString &parameter : kRepeatedMailParameters) {
    KOVString value;
    for (uint32_t occurrence = 0;; ++occurrence) {
      if (!KOVReadOptionalParameter(request, parameter, value, KOVString(), occurrence) ||
          value.isEmpty()) {
        break;
      }
      mail.repeated.append(' ').append(parameter.string()).append("=\"").append(value).append('"');
    }
  }
  return KOVResult::kOK;
}

// The tag body with its item template marked off; a body without both
// markers, in order, would send an order without products.
KOVResult ReadFrame(KOVRequest *request, Frame &frame) {
  const KOVString body = KOVHost(request).tagBody();
  if (body.isEmpty()) {
    frame.itemTemplate = kKOVOrderItemTemplate;
    return KOVResult::kOK;
  }
  frame.defaultTemplate = false;
  uint32_t begin = 0;
  uint32_t end = 0;
  // sizeof counts the closing null character, which is not part of the marker.
  const uint32_t beginLength = sizeof kBeginMarker - 1;
  // Both searches start at 0 and find the first occurrence. The begin marker is 23 characters
  // long, so with it at 10 the end marker must be at 33 or later. At 33 the item template is
  // empty; an earlier position would make the unsigned length below wrap around.
  if (!body.find(kBeginMarker, 0, KOVString::kUnlimited, KOVString::kIgnoreCase, &begin) ||
      !body.find(kEndMarker, 0, KOVString::kUnlimited, KOVString::kIgnoreCase, &end) ||
      end < begin + beginLength) {
    KOVShowErrorPage(request,
                     "The &lt;kovSendOrder&gt; tag's order template lacks its &quot;&lt;!-- Begin "
                     "Template --&gt;&quot; or &quot;&lt;!-- End Template --&gt;&quot; marker.",
                     "Please put &lt;!-- Begin Template --&gt; before the item template and "
                     "&lt;!-- End Template --&gt; after it.");
    return KOVResult::kMissingValue;
  }
  // The markers themselves belong to none of the three pieces and so do not reach the order.
  frame.prefix = body.substring(0, begin);
  frame.itemTemplate = body.substring(begin + beginLength, end - begin - beginLength);
  frame.suffix = body.substring(end + sizeof kEndMarker - 1);
  return KOVResult::kOK;
}

// The passphrase check, the card number masking and the wrapping all go by this answer. They must
// agree, or a full card number could end up in an order that is not encrypted.
bool WrapsInPGP(const BasketConfiguration &configuration) {
  return IsYes(configuration.pgpEncryptOrder) && configuration.pgpPassphrase.isNotEmpty();
}

// Only trailing blanks and line breaks are removed; leading ones remain part of the passphrase.
KOVString Passphrase(const BasketConfiguration &configuration) {
  KOVString passphrase(configuration.pgpPassphrase);
  passphrase.trimRight(" \t\r\n");
  return passphrase;
}

// What must hold before the basket server is asked for the list, which ends
// the basket: somewhere to send the order, and a passphrase the PGP tag can
// carry.
KOVResult CheckDelivery(KOVRequest *request, const BasketConfiguration &configuration,
                        const Mail &mail) {
  // Filing alone is enough, and so is mail alone; only the lack of both is refused.
  if (mail.to.isEmpty() && !IsYes(configuration.generateTextFile)) {
    KOVShowErrorPage(request,
                     "The &lt;kovSendOrder&gt; tag has nowhere to send the order: it has no "
                     "&quot;to&quot; parameter and the shop does not file orders.",
                     "Please give the tag a &quot;to&quot; parameter or turn on the order file in "
                     "the shop's configuration.");
    return KOVResult::kMissingParameter;
  }
  // The passphrase is written between double quotes in the kovPGP tag, so a quote inside it would
  // end the attribute early.
  if (WrapsInPGP(configuration) && configuration.pgpPassphrase.contains("\"")) {
    KOVShowErrorPage(request, "The shop's PGP passphrase holds a &quot; character.",
                     "Please choose a PGP passphrase without &quot; in the shop's configuration.");
    return KOVResult::kInvalidParameter;
  }
  return KOVResult::kOK;
}

KOVResult ReportFailedList(KOVRequest *request) {
  KOVShowErrorPage(request,
                   "The order could not be completed: the shopping basket server gave no product "
                   "list.",
                   kKOVBasketKeptAdvice);
  return KOVResult::kGeneral;
}

// Encodes a copy, because KOVPercentEncode changes its argument in place.
KOVString Encoded(const KOVString &value) {
  KOVString encoded(value);
  KOVPercentEncode(encoded, true);
  return encoded;
}

// The inventory error page's address with the token and, per short line,
// its product, quantity and stock.
KOVString InventoryRedirect(const KOVString &errorURL, const KOVString &token,
                            const KOVString &errorList) {
  KOVString url(errorURL);
  // An error page address that already has a query is continued with "&" instead of starting a
  // second one.
  url.append(errorURL.contains("?") ? '&' : '?').append(kTokenName).append('=').append(token);
  KOVStringList lines(errorList, "\r\n");
  for (uint32_t i = 0; i < lines.count(); ++i) {
    // Item 0 of a line is not used. If the first line holds x, P7, 3 and 1 between tabs, it adds
    // "&productID1=P7&quantity1=3&inventory1=1"; the numbers count lines from 1.
    KOVStringList items(lines.item(i), "\t");
    const KOVString number = KOVUnsignedToText(i + 1);
    url.append("&productID").append(number).append('=').append(Encoded(items.item(1)));
    url.append("&quantity").append(number).append('=').append(Encoded(items.item(2)));
    url.append("&inventory").append(number).append('=').append(Encoded(items.item(3)));
  }
  KOVString tag("<kovRedirect url=\"");
  return tag.append(url).append("\">");
}

// In the author's own text only: the rendered lines may hold what a
// visitor typed (a qualifier), and that stays as typed.
void ReplaceEntities(KOVString &text, const KOVProductList &list, const KOVString &orderNumber) {
  text.replaceAll("&kovSBSubtotal;", list.subtotal, KOVString::kIgnoreCase);
  text.replaceAll("&kovSBShippingTotal;", list.shippingTotal, KOVString::kIgnoreCase);
  text.replaceAll("&kovSBTax;", list.tax, KOVString::kIgnoreCase);
  text.replaceAll("&kovSBTotal;", list.total, KOVString::kIgnoreCase);
  text.replaceAll("&kovSBOrderNumber;", orderNumber, KOVString::kIgnoreCase);
}

void AppendMailTag(const Mail &mail, const KOVString &order, KOVString &output) {
  output.append("<kovSendMail to=\"").append(mail.to).append('"');
  output.append(" from=\"").append(mail.from).append('"');
  output.append(" mailServer=\"").append(mail.mailServer).append('"');
  output.append(" subject=\"").append(mail.subject).append('"');
  if (mail.hasReplyTo) output.append(" replyTo=\"").append(mail.replyTo).append('"');
  // The repeated attributes bring their own leading space, so they can follow the last attribute
  // directly.
  output.append(mail.repeated).append(">\r\n").append(order).append("\r\n</kovSendMail>");
}

KOVResult AppendFileTag(KOVRequest *request, const KOVCheckoutStart &start, const KOVString &order,
                        KOVString &output) {
  KOVString location;
  // The reservation creates the file empty, and the host fills it when it evaluates the
  // kovModifyFile tag. The tag gets the location relative to the files folder, not the full path.
  if (!KOVReserveOrderFile(KOVHost(request).filesFolder(), start.configuration, start.token,
                           KOVReadLocalClock(), location)) {
    KOVShowErrorPage(request, "The order file could not be named.",
                     "Please contact the webmaster to report this problem.");
    return KOVResult::kGeneral;
  }
  output.append("\r\n<kovModifyFile mode=\"write\" fileLocation=\"").append(location);
  output.append("\">\r\n").append(order).append("\r\n</kovModifyFile>");
  return KOVResult::kOK;
}

enum class Outcome { kPlaced, kAlreadyPlaced, kEmpty, kChanged, kRedirected };

// The page variable kovOrderOutcome's text; a redirect sets none.
const char *OutcomeText(Outcome outcome) {
  switch (outcome) {
    case Outcome::kPlaced:
      return "placed";
    case Outcome::kAlreadyPlaced:
      return "already placed";
    case Outcome::kEmpty:
      return "empty";
    case Outcome::kChanged:
      return "changed";
    case Outcome::kRedirected:
      break;
  }
  return nullptr;
}

struct Sent {
  Outcome outcome = Outcome::kPlaced;
  KOVString orderNumber;
  KOVString confirmationTo;  // where the shopper's copy went, if anywhere
};

// The way back to the review of the changed basket: the posted details as
// hidden inputs, in a form to the tag's `reviewPage` when it has one, so
// that one click shows the new review with nothing typed again.
KOVString ReviewAgain(KOVRequest *request) {
  KOVString inputs = KOVPostedValuesAsHiddenInputs(request);
  KOVString page;
  if (!KOVReadOptionalParameter(request, kReviewPageParameter, page, KOVString()) ||
      page.isEmpty()) {
    return inputs;
  }
  KOVString form("<form method=\"post\" action=\"");
  form.append(KOVEscapeHTML(page)).append("\" class=\"kov-review-again\">").append(inputs);
  return form.append("<button type=\"submit\">Review the updated order</button></form>");
}

// What the tag was asked to do, read and checked before anything is ordered.
struct Asked {
  Mail mail;
  Frame frame;
  KOVShopperConfirmation confirmation;
};

KOVResult ReadAsked(KOVRequest *request, const BasketConfiguration &configuration, Asked &asked) {
  KOVResult result = ReadMail(request, asked.mail);
  if (result != KOVResult::kOK) return result;
  result = ReadFrame(request, asked.frame);
  if (result != KOVResult::kOK) return result;
  result = CheckDelivery(request, configuration, asked.mail);
  if (result != KOVResult::kOK) return result;
  return KOVReadShopperConfirmation(request, asked.confirmation);
}

// The order's text and the host tags that deliver it: the shop's mail, the
// order file, and the shopper's copy when the page asks for one and the
// shopper gave an address.
KOVResult DeliverOrder(KOVRequest *request, const KOVCheckoutStart &start, Asked &asked,
                       const KOVProductList &list, KOVString &output, Sent &sent) {
  const BasketConfiguration &configuration = start.configuration;
  Frame &frame = asked.frame;
  const bool pgp = WrapsInPGP(configuration);
  KOVString order;
  if (frame.defaultTemplate) {
    order = KOVOrderText(request, start.names, list,
                         pgp ? KOVCardNumberShown::kInFull : KOVCardNumberShown::kMasked,
                         sent.orderNumber);
  } else {
    ReplaceEntities(frame.prefix, list, sent.orderNumber);
    ReplaceEntities(frame.suffix, list, sent.orderNumber);
    order = frame.prefix;
    order.append(list.lines).append(frame.suffix);
  }
  // The shopper's copy is never wrapped for the shop's key, and never
  // holds the card number in full.
  KOVString shopperCopy = order;
  if (pgp && frame.defaultTemplate) {
    shopperCopy =
        KOVOrderText(request, start.names, list, KOVCardNumberShown::kMasked, sent.orderNumber);
  }
  if (pgp) {
    KOVString wrapped("<kovPGP passphrase=\"");
    wrapped.append(Passphrase(configuration)).append("\" suppressErrorMessages=\"yes\">");
    order = wrapped.append(order).append("</kovPGP>");
  }

  if (asked.mail.to.isNotEmpty()) AppendMailTag(asked.mail, order, output);
  if (IsYes(configuration.generateTextFile)) {
    const KOVResult result = AppendFileTag(request, start, order, output);
    if (result != KOVResult::kOK) {
      output.clear();
      return result;
    }
  }
  if (asked.confirmation.wanted) {
    sent.confirmationTo = KOVShopperMailAddress(request, start.names);
    if (sent.confirmationTo.isNotEmpty()) {
      KOVAppendConfirmationMail(asked.confirmation, sent.confirmationTo, sent.orderNumber,
                                shopperCopy, output);
    }
  }
  return KOVResult::kOK;
}

KOVResult SendOrder(KOVRequest *request, const KOVCheckoutStart &start, KOVString &output,
                    Sent &sent) {
  const BasketConfiguration &configuration = start.configuration;
  Asked asked;
  KOVResult result = ReadAsked(request, configuration, asked);
  if (result != KOVResult::kOK) return result;

  KOVOrderPageLines pageLines;
  result = KOVFetchOrderPageLines(request, start, pageLines);
  if (result != KOVResult::kOK) return result;
  KOVString digest;
  // Without a digest from the review (a review page of an older kind) the
  // basket the page's rows show is the one ordered.
  (void)KOVHost(request).formArgument(kKOVBasketDigestField, digest, KOVString());
  if (digest.isEmpty()) digest = pageLines.digest;
  KOVProductListAnswer answer;
  result = FetchProductList(request, KOVAction::kSendOrderProductList, start.shoppingBasketURL,
                            start.token, start.names, asked.frame.itemTemplate,
                            &configuration.performInventory, &digest, answer);
  if (result != KOVResult::kOK) return result;
  if (answer.status != kKOVHTTPStatusOK) return ReportFailedList(request);
  if (answer.basketChanged) {
    output = ReviewAgain(request);
    sent.outcome = Outcome::kChanged;
    return KOVResult::kOK;
  }

  if (answer.body.startsWith(kInventoryErrorMarker, KOVString::kIgnoreCase)) {
    // A shortage is never an order; the basket is kept, and so is the
    // cookie that names it.
    if (IsYes(configuration.performInventory) && configuration.inventoryErrorURL.isNotEmpty()) {
      output = InventoryRedirect(configuration.inventoryErrorURL, start.token, answer.body);
      sent.outcome = Outcome::kRedirected;
      return KOVResult::kOK;
    }
    KOVShowErrorPage(request, "Some of the products in the basket are out of stock.",
                     "Please return to the basket, lower the quantities and try again.");
    return KOVResult::kGeneral;
  }
  KOVProductList list = KOVSplitProductList(answer.body);
  if (!list.hasTotals) return ReportFailedList(request);
  sent.orderNumber = answer.orderNumber;
  // An empty basket is no order; when this visitor's order emptied it (the
  // page posted twice), that order is named and nothing goes out again.
  if (list.lines.isEmpty()) {
    sent.outcome = answer.earlierOrder ? Outcome::kAlreadyPlaced : Outcome::kEmpty;
    if (!answer.earlierOrder) sent.orderNumber.clear();
    return KOVResult::kOK;
  }
  result = DeliverOrder(request, start, asked, list, output, sent);
  if (result != KOVResult::kOK) return result;
  KOVPublishPlacedOrder(
      request, KOVRowsShowOrderedBasket(pageLines, digest) ? pageLines.rows : KOVString(), list);
  return KOVResult::kOK;
}

}  // namespace

KOVResult KOVSendOrderTag(KOVRequest *request, KOVString &output) {
  KOVCheckoutStart start;
  KOVResult result = KOVBeginCheckout(request, KOVConfigurationAnswer::kAnswerRequired, start);
  if (result != KOVResult::kOK) return result;
  if (!KOVIsManualGathering(start.configuration)) {
    result = ValidateCustomerInfo(request, start.configuration, start.names,
                                  KOVCustomerValueSource::kFormOrPage);
    if (result != KOVResult::kOK) return result;
  }
  KOVString text;
  Sent sent;
  result = SendOrder(request, start, text, sent);
  if (result != KOVResult::kOK) return result;
  output.append(text);
  KOVHost host(request);
  if (const char *outcome = OutcomeText(sent.outcome)) {
    // The page says what happened; a failure to tell it is a page without
    // the notice, not a lost order.
    (void)host.setPageVariable(kOrderOutcomeVariable, outcome);
    if (sent.orderNumber.isNotEmpty()) {
      (void)host.setPageVariable(kOrderNumberVariable, sent.orderNumber);
    }
    if (sent.confirmationTo.isNotEmpty()) {
      (void)host.setPageVariable(kConfirmationToVariable, KOVEscapeHTML(sent.confirmationTo));
    }
  }
  // The basket this cookie names is done with; a basket still to order keeps it.
  if (sent.outcome == Outcome::kPlaced || sent.outcome == Outcome::kAlreadyPlaced) {
    KOVClearTokenCookie(request);
  }
  return KOVResult::kOK;
}
