/*
 * Hands a spooled mail to an SMTP server through libcurl, or writes it to a folder as one .eml
 * file. Each SMTP delivery uses a handle of its own and leaves it in lastConnection_, where the
 * next delivery or the destructor closes it; that pointer is the one thing deliveries share, and
 * it changes hands under mutex_. Both transports report failure through the return value and
 * error.
 */
#include "app/delivery/mail_transport.h"

#include <curl/curl.h>

#include <cstring>
#include <filesystem>

#include "app/delivery/durable_file.h"

namespace kovhost {
namespace {

// Where libcurl's reading of the message stands. It only points at the text, so the mail must
// outlive the transfer.
struct Upload {
  const std::string *text;
  size_t offset = 0;
};

// Returning 0 tells libcurl that the message is complete. With room for 16384 bytes, a message of
// 40000 goes out as 16384, 16384 and 7232, then 0.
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

}  // namespace

void SmtpTransport::GlobalInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }

SmtpTransport::~SmtpTransport() {
  if (lastConnection_ != nullptr) curl_easy_cleanup(static_cast<CURL *>(lastConnection_));
}

bool SmtpTransport::deliver(const SpooledMail &mail, const std::string &, std::string *error) {
  void *last = nullptr;
  {
    // Only the pointer is swapped under the lock. Closing the old connection can wait on the
    // network, and doing that outside keeps other deliveries from being held up.
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(last, lastConnection_);
  }
  if (last != nullptr) curl_easy_cleanup(static_cast<CURL *>(last));
  if (mail.mailServer.empty()) {
    *error = "no mailServer to send the mail to";
    return false;
  }
  const std::string url = SmtpUrl(mail.mailServer);
  if (url.rfind("smtp://", 0) != 0 && url.rfind("smtps://", 0) != 0) {
    *error = "the mail server must be an smtp:// or smtps:// address";
    return false;
  }
  CURL *curl = curl_easy_init();
  if (curl == nullptr) {
    *error = "libcurl could not start";
    return false;
  }
  curl_slist *recipients = nullptr;
  // These are the envelope's recipients, Bcc ones included; mail.bcc is not used here, so no Bcc
  // header is added to the message.
  for (const std::string &recipient : mail.recipients) {
    recipients = curl_slist_append(recipients, ("<" + recipient + ">").c_str());
  }
  // An empty envelopeFrom gives "<>", SMTP's null sender.
  const std::string from = "<" + mail.envelopeFrom + ">";
  Upload upload{&mail.text};
  char curlError[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  // Makes libcurl send a message, pulled through ReadUpload; without it no mail would be
  // transferred.
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  // Keeps libcurl from using signals for its timeouts, which do not work well in a process with
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeoutSeconds_);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
  // STARTTLS when the server offers it.
  curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);
  const CURLcode result = curl_easy_perform(curl);
  // Kept past this call: nothing of this call's stack may stay in it.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  // libcurl keeps the list's pointer rather than a copy, so the handle must let go of it before
  // the list is freed.
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
  curl_easy_setopt(curl, CURLOPT_READDATA, nullptr);
  curl_slist_free_all(recipients);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // After the swap curl holds what was stored before: normally null, since this call emptied the
    // slot at its start.
    std::swap(curl, lastConnection_);
  }
  if (curl != nullptr) curl_easy_cleanup(curl);  // one left by a delivery at the same time
  if (result != CURLE_OK) {
    *error = std::string("mail to ") + mail.mailServer +
             " failed: " + (curlError[0] != '\0' ? curlError : curl_easy_strerror(result));
    return false;
  }
  return true;
}

bool OutboxTransport::prepare(std::string *error) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) {
    *error = "cannot create the outbox " + folder_ + ": " + ec.message();
    return false;
  }
  return true;
}

bool OutboxTransport::deliver(const SpooledMail &mail, const std::string &name,
                              std::string *error) {
  std::string text;
  // The added lines go ahead of the message's own headers with no blank line between, so they join
  // the same header block.
  text += "X-Kovhost-Mail-Server: " + mail.mailServer + "\r\n";
  for (const std::string &bcc : mail.bcc) text += "Bcc: " + bcc + "\r\n";
  text += mail.text;
  // Takes off ".mail"; a name without a dot is kept whole.
  const std::string stem = name.substr(0, name.rfind('.'));
  // Made again when gone, so an outbox that comes back needs no restart.
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (!WriteFileDurably(folder_, stem + ".eml", text, error)) {
    *error = "cannot write to the outbox: " + *error;
    return false;
  }
  return true;
}

}  // namespace kovhost
