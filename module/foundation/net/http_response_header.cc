#include "foundation/net/http_response_header.h"

#include "foundation/text/text_conversions.h"
#include "foundation/time/date_time.h"

namespace {

const char kLineEnd[] = "\r\n";

void AppendLine(KOVString &text, const char *name, const KOVString &value) {
  text.append(name);
  text.append(value);
  text.append(kLineEnd);
}

}  // namespace

KOVHTTPResponseHeader::KOVHTTPResponseHeader() : status_("200 OK"), contentType_("text/html") {}

void KOVHTTPResponseHeader::setStatus(uint32_t code, const KOVString &reason) {
  const char *standard = nullptr;
  switch (code) {
    case 200:
      standard = "OK";
      break;
    case 401:
      standard = "Unauthorized";
      break;
    case 404:
      standard = "Not Found";
      break;
    default:
      status_ = KOVUnsignedToText(code);
      return;
  }
  status_ = KOVUnsignedToText(code);
  status_.append(' ');
  status_.append(reason.isNotEmpty() ? reason : KOVString(standard));
}

void KOVHTTPResponseHeader::addField(const KOVString &name, const KOVString &value) {
  fieldNames_.append(name);
  fieldValues_.append(value);
}

KOVString KOVHTTPResponseHeader::text(uint32_t bodyLength) const {
  KOVString now = KOVDateTime().format(KOVDateTime::kHTTPDateTemplate);
  KOVString text;
  AppendLine(text, "HTTP/1.0 ", status_);
  AppendLine(text, "Server: ", server_.isNotEmpty() ? server_ : KOVString("unknown"));
  AppendLine(text, "Date: ", now);
  AppendLine(text, "Last-Modified: ", lastModified_.isNotEmpty() ? lastModified_ : now);
  if (expires_.isNotEmpty()) AppendLine(text, "Expires: ", expires_);
  if (contentEncoding_.isNotEmpty()) AppendLine(text, "Content-Encoding: ", contentEncoding_);
  AppendLine(text, "MIME-Version: ", "1.0");
  AppendLine(text, "Content-Type: ", contentType_);
  if (location_.isNotEmpty()) {
    AppendLine(text, "URI: ", location_);
    if (!text.contains("Location: ", KOVString::kIgnoreCase)) {
      AppendLine(text, "Location: ", location_);
    }
  }
  AppendLine(text, "Content-Length: ", KOVUnsignedToText(bodyLength));
  for (uint32_t i = 0; i < fieldNames_.count(); ++i) {
    if (fieldNames_[i].isEmpty()) continue;
    text.append(fieldNames_[i]);
    text.append(": ");
    text.append(fieldValues_[i]);
    text.append(kLineEnd);
  }
  text.append(extraText_);
  text.append(kLineEnd);
  return text;
}

KOVString KOVPlainTextAnswerHeader(uint32_t bodyLength) {
  KOVHTTPResponseHeader header;
  header.setContentType("text/plain");
  return header.text(bodyLength);
}
