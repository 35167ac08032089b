// One mail as the kovSendMail tag describes it, and its text as it travels
// (RFC 5322 headers, CR LF line ends, a MIME multipart body when it has
// attachments). Pure functions.
#ifndef KOVHOST_APP_MAIL_MESSAGE_H
#define KOVHOST_APP_MAIL_MESSAGE_H

#include <string>
#include <vector>

namespace kovhost {

struct MailAttachment {
  std::string fileName;
  std::string content;
};

struct MailMessage {
  std::string from;
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::vector<std::string> bcc;
  std::string replyTo;  // empty: no Reply-To header
  std::string subject;
  std::string body;
  std::vector<MailAttachment> attachments;
  // The order the mail confirms (empty: none), and its Message-ID without
  // angle brackets (empty: a random one), the same on every try, so that a
  // receiving server can drop a repeat.
  std::string orderNumber;
  std::string messageId;
};

// The bare address of "Name <a@b>" or "a@b"; false when it is not one
// address (no "@", white space, control characters or angle brackets left).
[[nodiscard]] bool ExtractMailAddress(const std::string &text, std::string *address);

// Splits a comma-separated list of addresses; empty entries are dropped.
std::vector<std::string> SplitAddressList(const std::string &text);

// Checks every header text and address; false with the reason for the
// first one that would break the message (a CR or LF in a header, say).
[[nodiscard]] bool ValidateMailMessage(const MailMessage &message, std::string *error);

// Every recipient (to, cc, bcc) as bare addresses, for the SMTP envelope.
std::vector<std::string> EnvelopeRecipients(const MailMessage &message);

// The message text. `date` is an RFC 5322 date, `messageId` without angle
// brackets, `boundary` separates the parts when there are attachments. Bcc
// recipients are not written.
std::string RenderMailMessage(const MailMessage &message, const std::string &date,
                              const std::string &messageId, const std::string &boundary);

// The current local time as an RFC 5322 date ("Tue, 04 Mar 2025 09:07:02 +0100").
std::string MailDateNow();

}  // namespace kovhost

#endif  // KOVHOST_APP_MAIL_MESSAGE_H
