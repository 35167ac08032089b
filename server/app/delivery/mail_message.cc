/*
 * Checks the addresses and header texts of a mail, picks out the bare addresses and builds the
 * text that is sent. ValidateMailMessage belongs before RenderMailMessage, because rendering
 * copies addresses and file names into headers without looking at them again. Validation and the
 * envelope list share ExtractMailAddress, so a recipient that passes the one is not dropped by the
 * other. The functions keep no state between calls.
 */
#include "app/delivery/mail_message.h"

#include <cstdio>
#include <ctime>

#include "app/base/ascii.h"

namespace kovhost {
namespace {

bool HasLineBreak(const std::string &text) {
  // The length 3 is needed to get the zero byte into the set; without it the string would end
  // before that byte. A CR or LF in a header value would let the rest of the value start a header
  // line of its own.
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

bool IsAscii(const std::string &text) {
  // Read as unsigned char, because where char is signed the bytes from 0x80 up are negative and
  // would pass as ASCII.
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

std::string Base64(const std::string &bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Takes three bytes as one 24-bit number and writes it as four groups of 6 bits: "Man" becomes
  // "TWFu".
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes may be left over; they are filled up with zero bits, and "=" pads the group
  // to four characters. "M" (0x4D) gives the groups 19 and 16, so "TQ==".
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Base64 in lines of 76 characters.
std::string Base64Lines(const std::string &bytes) {
  const std::string encoded = Base64(bytes);
  std::string out;
  // Each line ends in CR LF, the last one too, so a boundary can follow directly. 100 bytes encode
  // to 136 characters, in lines of 76 and 60; empty content gives no line.
  for (size_t i = 0; i < encoded.size(); i += 76) out += encoded.substr(i, 76) + "\r\n";
  return out;
}

// An RFC 2047 encoded word for texts beyond ASCII, the text itself otherwise.
std::string HeaderText(const std::string &text) {
  if (IsAscii(text)) return text;
  return "=?UTF-8?B?" + Base64(text) + "?=";
}

// Line ends as CR LF, whatever the page used.
std::string CrLf(const std::string &text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += "\r\n";
      // Skips the LF of a CR LF pair, which would otherwise become a second line end.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string JoinAddresses(const std::vector<std::string> &addresses) {
  std::string out;
  for (const std::string &address : addresses) {
    if (!out.empty()) out += ", ";
    out += address;
  }
  return out;
}

}  // namespace

bool ExtractMailAddress(const std::string &text, std::string *address) {
  std::string candidate = text;
  // Searches from the right, since the address stands in the last pair of angle brackets, after
  // any display name. Text behind the closing bracket is ignored.
  const size_t open = text.rfind('<');
  if (open != std::string::npos) {
    const size_t close = text.find('>', open);
    if (close == std::string::npos) return false;
    candidate = text.substr(open + 1, close - open - 1);
  }
  const size_t begin = candidate.find_first_not_of(' ');
  const size_t end = candidate.find_last_not_of(' ');
  if (begin == std::string::npos) return false;
  candidate = candidate.substr(begin, end - begin + 1);
  const size_t at = candidate.find('@');
  // There must be something on both sides of the first "@", so "@b" and "a@" are refused.
  if (at == std::string::npos || at == 0 || at + 1 == candidate.size()) return false;
  for (unsigned char c : candidate) {
    // Only blanks at the ends were trimmed, so a tab or an inner blank ends up here and is
    // refused. The comma matters because lists of addresses are joined with it. Bytes above 0x7F
    // pass.
    if (c <= ' ' || c == 0x7F || c == '<' || c == '>' || c == ',' || c == '"') return false;
  }
  *address = candidate;
  return true;
}

std::vector<std::string> SplitAddressList(const std::string &text) {
  std::vector<std::string> list;
  size_t pos = 0;
  // The "<=" lets the loop see the empty piece after a final comma, and pos then moves past the
  // size and ends it. "a@b, ,c@d" gives two entries.
  while (pos <= text.size()) {
    size_t end = text.find(',', pos);
    if (end == std::string::npos) end = text.size();
    const std::string_view address = TrimBlanks(std::string_view(text).substr(pos, end - pos));
    if (!address.empty()) list.emplace_back(address);
    pos = end + 1;
  }
  return list;
}

bool ValidateMailMessage(const MailMessage &message, std::string *error) {
  std::string address;
  // The line break test looks at the whole text, because ExtractMailAddress checks only the part
  // in angle brackets and would miss a break in the display name.
  if (!ExtractMailAddress(message.from, &address) || HasLineBreak(message.from)) {
    *error = "the sender address is not valid";
    return false;
  }
  if (message.to.empty()) {
    *error = "the mail has no recipient";
    return false;
  }
  // bcc is checked as well: it is left out of the headers, but its addresses go into the envelope.
  for (const auto *list : {&message.to, &message.cc, &message.bcc}) {
    for (const std::string &recipient : *list) {
      if (HasLineBreak(recipient) || !ExtractMailAddress(recipient, &address)) {
        *error = "the recipient address is not valid";
        return false;
      }
    }
  }
  if (!message.replyTo.empty() &&
      (HasLineBreak(message.replyTo) || !ExtractMailAddress(message.replyTo, &address))) {
    *error = "the reply-to address is not valid";
    return false;
  }
  if (HasLineBreak(message.subject)) {
    *error = "the subject holds a line break";
    return false;
  }
  for (const MailAttachment &attachment : message.attachments) {
    // The name is written between double quotes in Content-Disposition, so a quote inside it would
    // end it early.
    if (HasLineBreak(attachment.fileName) || attachment.fileName.find('"') != std::string::npos) {
      *error = "an attachment's file name is not valid";
      return false;
    }
  }
  return true;
}

std::vector<std::string> EnvelopeRecipients(const MailMessage &message) {
  std::vector<std::string> recipients;
  // Keeps the order to, cc, bcc and does not remove repeats: an address in both to and cc is
  // listed twice. Entries without a usable address are left out silently.
  for (const auto *list : {&message.to, &message.cc, &message.bcc}) {
    for (const std::string &recipient : *list) {
      std::string address;
      if (ExtractMailAddress(recipient, &address)) recipients.push_back(address);
    }
  }
  return recipients;
}

std::string RenderMailMessage(const MailMessage &message, const std::string &date,
                              const std::string &messageId, const std::string &boundary) {
  std::string text;
  text += "Date: " + date + "\r\n";
  text += "From: " + message.from + "\r\n";
  text += "To: " + JoinAddresses(message.to) + "\r\n";
  if (!message.cc.empty()) text += "Cc: " + JoinAddresses(message.cc) + "\r\n";
  if (!message.replyTo.empty()) text += "Reply-To: " + message.replyTo + "\r\n";
  text += "Subject: " + HeaderText(message.subject) + "\r\n";
  text += "Message-ID: <" + messageId + ">\r\n";
  text += "MIME-Version: 1.0\r\n";
  // The body is not validated, as it stands after the empty line that ends the headers; only its
  // line ends are made uniform.
  const std::string body = CrLf(message.body);
  const std::string bodyHeaders = std::string("Content-Type: text/plain; charset=utf-8\r\n") +
                                  "Content-Transfer-Encoding: 8bit\r\n";
  if (message.attachments.empty()) {
    text += bodyHeaders + "\r\n" + body;
    return text;
  }
  text += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  // The CR LF after the body belongs to the next boundary, which must start on a line of its own.
  // The boundary must not occur as a line in the body, or the part would end there.
  text += "--" + boundary + "\r\n" + bodyHeaders + "\r\n" + body + "\r\n";
  for (const MailAttachment &attachment : message.attachments) {
    text += "--" + boundary + "\r\n";
    text += "Content-Type: application/octet-stream\r\n";
    text +=
        "Content-Disposition: attachment; filename=\"" + HeaderText(attachment.fileName) + "\"\r\n";
    text += "Content-Transfer-Encoding: base64\r\n\r\n";
    text += Base64Lines(attachment.content);
  }
  // The two dashes at the end mark the last boundary; without them a reader would expect another
  // part.
  text += "--" + boundary + "--\r\n";
  return text;
}

std::string MailDateNow() {
  // Fixed English names, because the date format requires them whatever the locale is.
  static const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_gmtoff counts seconds east of UTC. The sign is written separately and hours and minutes
  // come from the absolute value: -12600 seconds are -210 minutes, written as -0330.
  const long offset = local.tm_gmtoff / 60;
  const long hours = (offset < 0 ? -offset : offset) / 60;
  const long minutes = (offset < 0 ? -offset : offset) % 60;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                kDays[local.tm_wday], local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900,
                local.tm_hour, local.tm_min, local.tm_sec, offset < 0 ? '-' : '+', hours, minutes);
  return buffer;
}

}  // namespace kovhost
