// The host tags with their attributes and bodies from the input, and a
// mail service that renders what kovSendMail would send: no tag crashes the
// evaluator, and a page stops exactly when it redirects.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/delivery/mail_message.h"
#include "app/delivery/mail_sender.h"
#include "app/pages/host_tags.h"
#include "app/pages/page_processor.h"
#include "fuzz_input.h"

namespace {

class RenderingMailSender final : public kovhost::MailSender {
 public:
  // As the real senders do: the checks first.
  bool send(const std::string &, const kovhost::MailMessage &message, std::string *error) override {
    if (!kovhost::ValidateMailMessage(message, error)) return false;
    kovhost::RenderMailMessage(message, "Tue, 04 Mar 2025 09:07:02 +0100", "id@kovhost", "b");
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 16384) return 0;
  const std::vector<std::string> pieces = kovfuzz::Pieces(data, size, 3);
  std::map<std::string, std::string> variables = {{"a", pieces[1]}, {"b", pieces[2]}, {"e", ""}};
  RenderingMailSender mail;
  kovhost::HostTagServices services;
  services.mail = &mail;
  kovhost::HostTagEvaluator evaluator(variables, services);
  kovhost::PageProcessorCallbacks callbacks;
  callbacks.moduleTags = [](std::string_view) { return kovhost::TagShape::kUnknown; };
  callbacks.moduleTag = [](const kovhost::PageTag &, std::string *) {
    return kovhost::TagVerdict::kContinue;
  };
  callbacks.hostTags = kovhost::HostTagEvaluator::Shape;
  callbacks.hostTag = [&](const kovhost::PageTag &tag, std::string *replacement) {
    return evaluator.evaluate(tag, replacement);
  };
  bool stopped = false;
  const std::string page = kovhost::ProcessPage(pieces[0], callbacks, &stopped);
  kovfuzz::Require(stopped == evaluator.redirected());
  evaluator.withoutFailureMarks(page);
  kovhost::UnframedBody(pieces[0]);
  return 0;
}
