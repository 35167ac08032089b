#include "app/delivery/mail_sender.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "app/base/ascii.h"
#include "app/base/secure_random.h"

namespace kovhost {
namespace {

struct Upload {
  const std::string *text;
  size_t offset = 0;
};

size_t ReadUpload(char *buffer, size_t size, size_t count, void *userData) {
  Upload *upload = static_cast<Upload *>(userData);
  const size_t room = size * count;
  const size_t left = upload->text->size() - upload->offset;
  const size_t n = left < room ? left : room;
  std::memcpy(buffer, upload->text->data() + upload->offset, n);
  upload->offset += n;
  return n;
}

std::string SmtpUrl(const std::string &mailServer) {
  if (mailServer.find("://") != std::string::npos) return mailServer;
  return "smtp://" + mailServer;
}

std::string NewMessageId() { return HexOf(RandomBytes(12)) + "@kovhost"; }
std::string NewBoundary() { return "kovhost-" + HexOf(RandomBytes(12)); }

}  // namespace

void SmtpMailSender::GlobalInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }

bool SmtpMailSender::send(const std::string &mailServer, const MailMessage &message,
                          std::string *error) {
  if (!ValidateMailMessage(message, error)) return false;
  if (mailServer.empty()) {
    *error = "no mailServer to send the mail to";
    return false;
  }
  const std::string url = SmtpUrl(mailServer);
  if (!StartsWith(url, "smtp://") && !StartsWith(url, "smtps://")) {
    *error = "the mail server must be an smtp:// or smtps:// address";
    return false;
  }
  if (mailServer.find_first_of("\r\n") != std::string::npos) {
    *error = "the mail server address holds a line break";
    return false;
  }
  const std::string text = RenderMailMessage(message, MailDateNow(), NewMessageId(), NewBoundary());
  std::string from;
  ExtractMailAddress(message.from, &from);

  CURL *curl = curl_easy_init();
  if (curl == nullptr) {
    *error = "libcurl could not start";
    return false;
  }
  curl_slist *recipients = nullptr;
  for (const std::string &recipient : EnvelopeRecipients(message)) {
    recipients = curl_slist_append(recipients, ("<" + recipient + ">").c_str());
  }
  Upload upload{&text};
  char curlError[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + from + ">").c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeoutSeconds_);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
  // STARTTLS when the server offers it.
  curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);
  const CURLcode result = curl_easy_perform(curl);
  curl_slist_free_all(recipients);
  curl_easy_cleanup(curl);
  if (result != CURLE_OK) {
    *error = std::string("mail to ") + mailServer +
             " failed: " + (curlError[0] != '\0' ? curlError : curl_easy_strerror(result));
    return false;
  }
  return true;
}

bool OutboxMailSender::prepare(std::string *error) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) {
    *error = "cannot create the outbox " + folder_ + ": " + ec.message();
    return false;
  }
  return true;
}

bool OutboxMailSender::send(const std::string &mailServer, const MailMessage &message,
                            std::string *error) {
  if (!ValidateMailMessage(message, error)) return false;
  std::string text;
  if (mailServer.find_first_of("\r\n") == std::string::npos) {
    text += "X-Kovhost-Mail-Server: " + mailServer + "\r\n";
  }
  for (const std::string &bcc : message.bcc) text += "Bcc: " + bcc + "\r\n";
  text += RenderMailMessage(message, MailDateNow(), NewMessageId(), NewBoundary());

  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string name = std::string(stamp) + "-" + HexOf(RandomBytes(6));
  const std::string temporary = folder_ + "/." + name + ".tmp";
  const std::string final = folder_ + "/" + name + ".eml";
  // Written aside and renamed, so a reader of the outbox never sees half a mail.
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
  if (fd < 0) {
    *error = "cannot write to the outbox: " + std::string(std::strerror(errno));
    return false;
  }
  size_t written = 0;
  bool ok = true;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    written += static_cast<size_t>(n);
  }
  if (close(fd) != 0) ok = false;
  if (!ok || rename(temporary.c_str(), final.c_str()) != 0) {
    *error = "cannot write to the outbox: " + std::string(std::strerror(errno));
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace kovhost
