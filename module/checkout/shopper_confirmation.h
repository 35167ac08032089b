// The shopper's own copy of an order: a mail the send tag adds, when its
// page asks for one, beside the shop's, through the host's kovSendMail and
// so through the same spool, to the address the shopper gave.
//
// The copy goes into a tag attribute and a mail envelope, so only an
// address that no mail server and no host could read another way is
// taken; a shopper who gave none simply gets no copy.
#ifndef KOV_CHECKOUT_SHOPPER_CONFIRMATION_H
#define KOV_CHECKOUT_SHOPPER_CONFIRMATION_H

#include "foundation/text/kov_string.h"
#include "host/kov_result.h"
#include "kov/module.h"
#include "store/customer_field_names.h"

struct KOVShopperConfirmation {
  bool wanted = false;  // the tag has `confirmationFrom`
  KOVString from;
  KOVString mailServer;
  KOVString subject;  // "&kovSBOrderNumber;" in it stands for the order's number
  bool hasReplyTo = false;
  KOVString replyTo;
};

// Reads `confirmationFrom` (its presence asks for the copy),
// `confirmationSubject`, `confirmationReplyTo` and `mailServer`. kOK, or
// after its error page KOVResult::kMissingParameter (no `mailServer`) or
// KOVResult::kInvalidParameter (a sender or reply-to that is not one mail
// address): to be checked before anything is ordered.
KOVResult KOVReadShopperConfirmation(KOVRequest *request, KOVShopperConfirmation &confirmation);

// One plain mail address, local@domain: a local part of letters, digits and
// !#$%&'*+/=?^_`{|}~.- without a leading, trailing or doubled dot, a domain
// of at least two dot-separated labels of letters, digits and inner "-",
// at most 254 characters in all. Quotes, spaces, angle brackets, commas,
// control characters and non-ASCII bytes are never part of one.
bool KOVIsPlainMailAddress(const KOVString &address);

// The address the shopper posted: the billing email, else the shipping
// email, without surrounding blanks; empty when neither is a plain address.
KOVString KOVShopperMailAddress(KOVRequest *request, const CustomerFieldNames &names);

// Appends the kovSendMail tag of the copy of `order` (the order's text as
// the shop's mail has it, never wrapped in PGP and with the card number
// masked) for the order `orderNumber` to `to`.
void KOVAppendConfirmationMail(const KOVShopperConfirmation &confirmation, const KOVString &to,
                               const KOVString &orderNumber, const KOVString &order,
                               KOVString &output);

#endif  // KOV_CHECKOUT_SHOPPER_CONFIRMATION_H
