// Where the kovSendMail tag's mails go: into the spool, durably, before the
// page is answered; the delivery worker sends them on (over SMTP, or into
// the outbox folder).
//
// Thread-safe: every send is independent.
#ifndef KOVHOST_APP_MAIL_SENDER_H
#define KOVHOST_APP_MAIL_SENDER_H

#include <string>

#include "app/delivery/delivery_worker.h"
#include "app/delivery/mail_message.h"

namespace kovhost {

class MailSender {
 public:
  virtual ~MailSender() = default;
  // `mailServer` is the tag's attribute: "host", "host:port" or an
  // smtp:// URL. False with the reason on failure.
  [[nodiscard]] virtual bool send(const std::string &mailServer, const MailMessage &message,
                                  std::string *error) = 0;
};

// The message as the spool keeps it: rendered, with its envelope.
SpooledMail SpooledMailOf(const std::string &mailServer, const MailMessage &message);

class SpoolingMailSender final : public MailSender {
 public:
  explicit SpoolingMailSender(DeliveryWorker &worker) : worker_(worker) {}
  // False with the reason for a message that is not valid, or that could
  // not be spooled (then the worker holds it and spools it later).
  [[nodiscard]] bool send(const std::string &mailServer, const MailMessage &message,
                          std::string *error) override;

 private:
  DeliveryWorker &worker_;
};

}  // namespace kovhost

#endif  // KOVHOST_APP_MAIL_SENDER_H
