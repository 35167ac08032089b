// The mail message builder: any addresses, subject, body and attachments
// are refused by the checks or rendered into a message whose header block
// is only header lines and folds, so no text can add a header or a
// recipient of its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/delivery/mail_message.h"
#include "fuzz_input.h"

namespace {

bool IsHeaderBlock(const std::string &head) {
  size_t pos = 0;
  while (pos < head.size()) {
    size_t end = head.find("\r\n", pos);
    if (end == std::string::npos) end = head.size();
    const std::string line = head.substr(pos, end - pos);
    if (line.find_first_of("\r\n") != std::string::npos) return false;
    const bool fold = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    const size_t colon = line.find(':');
    if (!fold && (colon == std::string::npos || colon == 0 || line.find_first_of(" \t") < colon)) {
      return false;
    }
    pos = end + 2;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 16384) return 0;
  const std::vector<std::string> p = kovfuzz::Pieces(data, size, 10);
  kovhost::MailMessage message;
  message.from = p[0];
  message.to = kovhost::SplitAddressList(p[1]);
  message.cc = kovhost::SplitAddressList(p[2]);
  message.bcc = {p[3]};
  message.replyTo = p[4];
  message.subject = p[5];
  message.body = p[6];
  if (!p[7].empty() || !p[8].empty()) message.attachments.push_back({p[7], p[8]});
  std::string address;
  if (kovhost::ExtractMailAddress(p[9], &address)) {
    // An address taken is one that cannot end a header line or a list.
    kovfuzz::Require(address.find('@') != std::string::npos &&
                     address.find_first_of("\r\n <>,\"") == std::string::npos);
  }

  std::string error;
  if (!kovhost::ValidateMailMessage(message, &error)) {
    kovfuzz::Require(!error.empty());
    return 0;
  }
  for (const std::string &recipient : kovhost::EnvelopeRecipients(message)) {
    kovfuzz::Require(recipient.find_first_of("\r\n<> ") == std::string::npos);
  }
  const std::string text =
      kovhost::RenderMailMessage(message, "Tue, 04 Mar 2025 09:07:02 +0100", "1@kovhost", "=_b");
  const size_t blank = text.find("\r\n\r\n");
  kovfuzz::Require(blank != std::string::npos);
  kovfuzz::Require(IsHeaderBlock(text.substr(0, blank)));
  // Bcc recipients stay off the message.
  kovfuzz::Require(text.substr(0, blank).find("\r\nBcc:") == std::string::npos);
  return 0;
}
