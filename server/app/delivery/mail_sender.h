// Delivery of the kovSendMail tag's mails: over SMTP to the server the tag
// names (through libcurl), or into an outbox folder, one file per mail, for
// a demo or a test without a mail server.
//
// Thread-safe: every send is independent.
#ifndef KOVHOST_APP_MAIL_SENDER_H
#define KOVHOST_APP_MAIL_SENDER_H

#include <string>

#include "app/delivery/mail_message.h"

namespace kovhost {

class MailSender {
 public:
  virtual ~MailSender() = default;
  // `mailServer` is the tag's attribute: "host", "host:port" or an
  // smtp:// URL. False with the reason on failure.
  virtual bool send(const std::string &mailServer, const MailMessage &message,
                    std::string *error) = 0;
};

class SmtpMailSender final : public MailSender {
 public:
  // Call once before threads start (libcurl's global setup).
  static void GlobalInit();
  explicit SmtpMailSender(long timeoutSeconds = 30) : timeoutSeconds_(timeoutSeconds) {}
  bool send(const std::string &mailServer, const MailMessage &message, std::string *error) override;

 private:
  long timeoutSeconds_;
};

class OutboxMailSender final : public MailSender {
 public:
  explicit OutboxMailSender(std::string folder) : folder_(std::move(folder)) {}
  // Creates the folder. False with the reason when it cannot.
  bool prepare(std::string *error);
  // Writes the message (with the envelope's Bcc and the mail server as
  // extra headers) to a new file "<time>-<random>.eml".
  bool send(const std::string &mailServer, const MailMessage &message, std::string *error) override;

 private:
  std::string folder_;
};

}  // namespace kovhost

#endif  // KOVHOST_APP_MAIL_SENDER_H
