// How a spooled mail leaves: over SMTP to the server the tag named (through
// libcurl), or into an outbox folder, one file per mail, for a demo or a
// test without a mail server.
//
// Thread-safe: every delivery is independent.
#ifndef KOVHOST_APP_MAIL_TRANSPORT_H
#define KOVHOST_APP_MAIL_TRANSPORT_H

#include <mutex>
#include <string>

#include "app/delivery/mail_spool.h"

namespace kovhost {

class MailTransport {
 public:
  virtual ~MailTransport() = default;
  // `name` is the mail's spool name, the same on every try. False with the
  // reason when the mail did not go (it is tried again later).
  [[nodiscard]] virtual bool deliver(const SpooledMail &mail, const std::string &name,
                                     std::string *error) = 0;
};

class SmtpTransport final : public MailTransport {
 public:
  // Call once before threads start (libcurl's global setup).
  static void GlobalInit();
  explicit SmtpTransport(long timeoutSeconds = 30) : timeoutSeconds_(timeoutSeconds) {}
  ~SmtpTransport() override;
  SmtpTransport(const SmtpTransport &) = delete;
  SmtpTransport &operator=(const SmtpTransport &) = delete;
  // The mail server is "host", "host:port" or an smtp:// or smtps:// URL.
  [[nodiscard]] bool deliver(const SpooledMail &mail, const std::string &name,
                             std::string *error) override;

 private:
  long timeoutSeconds_;
  // The last delivery's connection, closed (QUIT and its answer) at the
  // start of the next: closed at once, it would keep the worker a round
  // trip longer between the server's acceptance and the spool's record of
  // it, where a crash sends the mail twice.
  std::mutex mutex_;
  void *lastConnection_ = nullptr;  // a CURL handle, under mutex_
};

class OutboxTransport final : public MailTransport {
 public:
  explicit OutboxTransport(std::string folder) : folder_(std::move(folder)) {}
  // Creates the folder. False with the reason when it cannot.
  [[nodiscard]] bool prepare(std::string *error);
  // Writes the message durably (with the mail server and the Bcc
  // recipients as extra headers) to NAME.eml: a second delivery of the same
  // mail replaces the first, so the outbox never holds it twice.
  [[nodiscard]] bool deliver(const SpooledMail &mail, const std::string &name,
                             std::string *error) override;

 private:
  std::string folder_;
};

}  // namespace kovhost

#endif  // KOVHOST_APP_MAIL_TRANSPORT_H
