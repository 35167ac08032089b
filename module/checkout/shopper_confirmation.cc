#include "checkout/shopper_confirmation.h"

#include "host/host_services.h"
#include "host/tag_parameters.h"

namespace {

const KOVHashedString kConfirmationFromParameter("confirmationFrom", KOVHashedString::kIgnoreCase);
const KOVHashedString kConfirmationSubjectParameter("confirmationSubject",
                                                    KOVHashedString::kIgnoreCase);
const KOVHashedString kConfirmationReplyToParameter("confirmationReplyTo",
                                                    KOVHashedString::kIgnoreCase);
const KOVHashedString kMailServerParameter("mailServer", KOVHashedString::kIgnoreCase);

const char kNumberEntity[] = "&kovSBOrderNumber;";
const char kDefaultSubject[] = "Your order &kovSBOrderNumber;";
constexpr uint32_t kMaxAddressLength = 254;
constexpr uint32_t kMaxLocalPartLength = 64;
constexpr uint32_t kMaxLabelLength = 63;

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsLocalPartCharacter(char c) {
  if (IsLetterOrDigit(c)) return true;
  for (const char *allowed = "!#$%&'*+/=?^_`{|}~.-"; *allowed != '\0'; ++allowed) {
    if (c == *allowed) return true;
  }
  return false;
}

bool IsLocalPart(const KOVString &address, uint32_t end) {
  if (end == 0 || end > kMaxLocalPartLength) return false;
  if (address.at(0) == '.' || address.at(end - 1) == '.') return false;
  for (uint32_t i = 0; i < end; ++i) {
    const char c = address.at(i);
    if (!IsLocalPartCharacter(c)) return false;
    if (c == '.' && address.at(i + 1) == '.') return false;
  }
  return true;
}

// Labels of letters, digits and "-" (not at either end), at least two.
bool IsDomain(const KOVString &address, uint32_t begin) {
  uint32_t labels = 0;
  uint32_t labelStart = begin;
  for (uint32_t i = begin; i <= address.length(); ++i) {
    if (i < address.length() && address.at(i) != '.') {
      if (!IsLetterOrDigit(address.at(i)) && address.at(i) != '-') return false;
      continue;
    }
    const uint32_t length = i - labelStart;
    if (length == 0 || length > kMaxLabelLength || address.at(labelStart) == '-' ||
        address.at(i - 1) == '-') {
      return false;
    }
    ++labels;
    labelStart = i + 1;
  }
  return labels >= 2;
}

bool ReadAddressParameter(KOVRequest *request, const KOVHashedString &name, KOVString &value) {
  if (KOVIsPlainMailAddress(value)) return true;
  KOVString message("The &lt;kovSendOrder&gt; tag's &quot;");
  message.append(name.string()).append("&quot; parameter is not one mail address.");
  KOVShowErrorPage(request, message, "Please give it a plain address such as shop@example.com.");
  return false;
}

}  // namespace

KOVResult KOVReadShopperConfirmation(KOVRequest *request, KOVShopperConfirmation &confirmation) {
  confirmation.wanted =
      KOVReadOptionalParameter(request, kConfirmationFromParameter, confirmation.from, KOVString());
  if (!confirmation.wanted) return KOVResult::kOK;
  // The shop's mail may be file-only; the copy needs its server all the same.
  if (!KOVReadRequiredParameter(request, kMailServerParameter, confirmation.mailServer)) {
    return KOVResult::kMissingParameter;
  }
  confirmation.from.trim(" \t");
  if (!ReadAddressParameter(request, kConfirmationFromParameter, confirmation.from)) {
    return KOVResult::kInvalidParameter;
  }
  confirmation.hasReplyTo = KOVReadOptionalParameter(request, kConfirmationReplyToParameter,
                                                     confirmation.replyTo, KOVString()) &&
                            confirmation.replyTo.isNotEmpty();
  if (confirmation.hasReplyTo) {
    confirmation.replyTo.trim(" \t");
    if (!ReadAddressParameter(request, kConfirmationReplyToParameter, confirmation.replyTo)) {
      return KOVResult::kInvalidParameter;
    }
  }
  // No subject given: the default's.
  (void)KOVReadOptionalParameter(request, kConfirmationSubjectParameter, confirmation.subject,
                                 KOVString(kDefaultSubject));
  // A subject of the page's own that would end the attribute or the header.
  confirmation.subject.replaceAll("\"", KOVString("'"), 0);
  confirmation.subject.replaceAll("\r", KOVString(" "), 0);
  confirmation.subject.replaceAll("\n", KOVString(" "), 0);
  return KOVResult::kOK;
}

bool KOVIsPlainMailAddress(const KOVString &address) {
  if (address.isEmpty() || address.length() > kMaxAddressLength) return false;
  uint32_t at = 0;
  uint32_t ats = 0;
  for (uint32_t i = 0; i < address.length(); ++i) {
    if (address.at(i) == '@') {
      at = i;
      ++ats;
    }
  }
  return ats == 1 && IsLocalPart(address, at) && IsDomain(address, at + 1);
}

KOVString KOVShopperMailAddress(KOVRequest *request, const CustomerFieldNames &names) {
  KOVHost host(request);
  const KOVString *const fields[] = {&names.billingEmail, &names.shippingEmail};
  for (const KOVString *name : fields) {
    KOVString address;
    // A field not posted is no address.
    if (!host.formArgument(*name, address, KOVString())) continue;
    address.trim(" \t");
    if (KOVIsPlainMailAddress(address)) return address;
  }
  return KOVString();
}

void KOVAppendConfirmationMail(const KOVShopperConfirmation &confirmation, const KOVString &to,
                               const KOVString &orderNumber, const KOVString &order,
                               KOVString &output) {
  KOVString subject(confirmation.subject);
  subject.replaceAll(kNumberEntity, orderNumber, KOVString::kIgnoreCase);
  output.append("\r\n<kovSendMail to=\"").append(to).append('"');
  output.append(" from=\"").append(confirmation.from).append('"');
  output.append(" mailServer=\"").append(confirmation.mailServer).append('"');
  output.append(" subject=\"").append(subject).append('"');
  if (confirmation.hasReplyTo)
    output.append(" replyTo=\"").append(confirmation.replyTo).append('"');
  output.append(">\r\nThank you for your order.");
  if (orderNumber.isNotEmpty()) {
    output.append(" Its number is ").append(orderNumber);
    output.append("; please give it when you write to us about the order.");
  }
  output.append("\r\nThis is your copy of what we received.\r\n\r\n");
  output.append(order).append("\r\n</kovSendMail>");
}
