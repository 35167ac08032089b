/*
 * Turns a checked message into a spool entry and hands it to the delivery worker. The checks come
 * first, since rendering relies on them.
 */
#include "app/delivery/mail_sender.h"

#include "app/base/secure_random.h"

namespace kovhost {

SpooledMail SpooledMailOf(const std::string &mailServer, const MailMessage &message) {
  SpooledMail mail;
  mail.orderNumber = message.orderNumber;
  mail.mailServer = mailServer;
  // Clears the sender if no address is found, which cannot happen after the validation in send,
  // only for other callers.
  if (!ExtractMailAddress(message.from, &mail.envelopeFrom)) mail.envelopeFrom.clear();
  mail.recipients = EnvelopeRecipients(message);
  // Kept separately because the rendered text does not name these recipients.
  mail.bcc = message.bcc;
  const std::string messageId =
      message.messageId.empty() ? HexOf(RandomBytes(12)) + "@kovhost" : message.messageId;
  mail.text =
      RenderMailMessage(message, MailDateNow(), messageId, "kovhost-" + HexOf(RandomBytes(12)));
  return mail;
}

bool SpoolingMailSender::send(const std::string &mailServer, const MailMessage &message,
                              std::string *error) {
  if (!ValidateMailMessage(message, error)) return false;
  if (mailServer.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
    *error = "the mail server address holds a line break";
    return false;
  }
  // On false the worker still holds the mail, so a caller that sends it again may cause a second
  // copy.
  if (!worker_.accept(SpooledMailOf(mailServer, message), error)) {
    *error = "the mail could not be spooled: " + *error;
    return false;
  }
  return true;
}

}  // namespace kovhost
