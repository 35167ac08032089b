/*
 * Turns one host tag at a time into the text that takes its place, and keeps the page's outcome:
 * redirect, failures and deliveries. Shape tells the page processor which names to look for;
 * evaluate then picks the branch for a found tag. Inner tags must be evaluated before the tag
 * around them, because a failed kovPGP leaves a random mark that an enclosing kovSendMail or
 * kovModifyFile looks for before acting. The marks stay in the text until withoutFailureMarks
 * takes them out, so it has to run after the last tag.
 */
#include "app/pages/host_tags.h"

#include "app/base/ascii.h"
#include "app/base/secure_random.h"
#include "app/http/action_response.h"
#include "app/http/error_page.h"
#include "app/pages/post_redirect.h"
#include "app/pages/token_links.h"

namespace kovhost {

const char kOrderNumberVariable[] = "kovOrderNumber";

namespace {

// A missing attribute and an empty one look alike here; where the difference matters, as with
// lhsVariable, FindAttribute is asked directly.
std::string Attribute(const PageTag &tag, std::string_view name) {
  const std::string *value = FindAttribute(tag, name);
  return value != nullptr ? *value : std::string();
}

// Every value of a repeatable attribute, in order.
std::vector<std::string> Attributes(const PageTag &tag, std::string_view name) {
  std::vector<std::string> values;
  for (const NameValue &attribute : tag.attributes) {
    if (EqualsIgnoringAsciiCase(attribute.name, name)) values.push_back(attribute.value);
  }
  return values;
}

bool IsYes(const std::string &value) { return EqualsIgnoringAsciiCase(value, "yes"); }

bool IsSafeRedirect(const std::string &url) {
  if (url.empty()) return false;
  // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, pass; as negative chars they would
  // fall below 0x20 and be refused.
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::string BaseName(const std::string &location) {
  const size_t slash = location.find_last_of("/\\");
  return slash == std::string::npos ? location : location.substr(slash + 1);
}

}  // namespace

// Takes off at most one break at each end: "\r\n\r\nHi\n" becomes "\r\nHi". The result points into
// the caller's text, which must outlive it.
std::string_view UnframedBody(std::string_view body) {
  if (body.substr(0, 2) == "\r\n") {
    body.remove_prefix(2);
  } else if (body.substr(0, 1) == "\n") {
    body.remove_prefix(1);
  }
  // The size is tested first because size() - 2 would wrap round on a shorter body and make substr
  // throw.
  if (body.size() >= 2 && body.substr(body.size() - 2) == "\r\n") {
    body.remove_suffix(2);
  } else if (!body.empty() && body.back() == '\n') {
    body.remove_suffix(1);
  }
  return body;
}

// Both arguments are kept by reference, so the map and the services must outlive the evaluator.
HostTagEvaluator::HostTagEvaluator(const std::map<std::string, std::string> &pageVariables,
                                   const HostTagServices &services)
    : pageVariables_(pageVariables), services_(services) {}

const std::string &HostTagEvaluator::failureMark() {
  // Drawn when a kovPGP first fails: most pages never need one.
  if (failureMark_.empty()) failureMark_ = "\x1F" + HexOf(RandomBytes(16)) + "\x1F";
  return failureMark_;
}

bool HostTagEvaluator::holdsFailureMark(std::string_view text) const {
  // An empty mark is found in any text, so without the first test every body would count as failed
  // before a kovPGP ever did.
  return !failureMark_.empty() && text.find(failureMark_) != std::string_view::npos;
}

std::string HostTagEvaluator::withoutFailureMarks(std::string text) const {
  // With an empty mark the loop below would find it at 0, erase nothing and never end.
  if (failureMark_.empty()) return text;
  for (size_t at = text.find(failureMark_); at != std::string::npos;
       at = text.find(failureMark_, at)) {
    text.erase(at, failureMark_.size());
  }
  return text;
}

// Expects the name already in lower case. A name listed here needs its branch in evaluate too, or
// the tag would vanish from the page without doing anything.
TagShape HostTagEvaluator::Shape(std::string_view lowerName) {
  // Asked about every tag of a page; all of ours begin with "kov".
  if (lowerName.size() < 6 || !StartsWith(lowerName, "kov")) return TagShape::kUnknown;
  if (lowerName == "kovget" || lowerName == "kovinlineif" || lowerName == "kovredirect" ||
      lowerName == kTokenizeTag || lowerName == kPostRedirectTag) {
    return TagShape::kEmpty;
  }
  if (lowerName == "kovsendmail" || lowerName == "kovpgp" || lowerName == "kovmodifyfile") {
    return TagShape::kWithBody;
  }
  return TagShape::kUnknown;
}

std::string HostTagEvaluator::pageVariable(const std::string &name) const {
  auto exact = pageVariables_.find(name);
  if (exact != pageVariables_.end()) return exact->second;
  // Runs only when the exact spelling is missing. Of names that differ in case alone, the first in
  // map order wins: "total" finds "TOTAL" before "Total".
  for (const auto &entry : pageVariables_) {
    if (EqualsIgnoringAsciiCase(entry.first, name)) return entry.second;
  }
  return std::string();
}

// The failure is recorded even when suppressErrorMessages hides the note; the replacement then
// stays as it came in. The note is escaped because a reason may quote an attribute.
TagVerdict HostTagEvaluator::fail(const PageTag &tag, const std::string &reason,
                                  std::string *replacement) {
  const std::string text = tag.name + ": " + reason;
  failures_.push_back(text);
  if (services_.logError) services_.logError(text);
  if (!IsYes(Attribute(tag, "suppressErrorMessages"))) {
    *replacement = "<span class=\"kovHostError\">" + EscapeHtml(text) + "</span>";
  }
  return TagVerdict::kContinue;
}

TagVerdict HostTagEvaluator::failDelivery(const PageTag &tag, const std::string &reason,
                                          std::string *replacement) {
  deliveryFailures_.push_back(tag.name + ": " + reason);
  return fail(tag, reason, replacement);
}

// The first mail of an order is "order-N@DOMAIN", a second one (the
// shopper's copy) "order-N.2@DOMAIN": the same on every try of one mail,
// and different between two mails.
std::string HostTagEvaluator::nextMessageId() {
  std::string number;
  for (char c : pageVariable(kOrderNumberVariable)) {
    // Other characters are dropped so that they cannot break the Message-ID: "A 17/b" becomes
    // "A17b". If nothing is left, the id is empty.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') {
      number += c;
    }
  }
  if (number.empty()) return std::string();
  // With nothing spooled and no delivery failed the index is 1 and no suffix is written; after one
  // mail it is 2 and gives ".2". A failed mail counts too, so the next one does not take over its
  // id.
  const int index = mailsSpooled_ + static_cast<int>(deliveryFailures_.size()) + 1;
  return "order-" + number + (index > 1 ? "." + std::to_string(index) : "") + "@" +
         services_.siteDomain;
}

TagVerdict HostTagEvaluator::inlineIf(const PageTag &tag, std::string *replacement) {
  // lhsVariable names a page variable to compare (a page's own kovInlineIf
  // cannot hold a kovGet in an attribute).
  const std::string *variable = FindAttribute(tag, "lhsVariable");
  // lhsVariable wins over lhs whenever it is present, even if the variable is unset and so
  // compares as empty.
  const std::string lhs = variable != nullptr ? pageVariable(*variable) : Attribute(tag, "lhs");
  const std::string relationship = Attribute(tag, "relationship");
  bool holds;
  if (EqualsIgnoringAsciiCase(relationship, "isEmpty")) {
    holds = lhs.empty();
  } else if (EqualsIgnoringAsciiCase(relationship, "isNotEmpty")) {
    holds = !lhs.empty();
  } else if (EqualsIgnoringAsciiCase(relationship, "equals")) {
    holds = lhs == Attribute(tag, "rhs");
  } else if (EqualsIgnoringAsciiCase(relationship, "notEquals")) {
    holds = lhs != Attribute(tag, "rhs");
  } else {
    return fail(tag, "unknown relationship \"" + relationship + "\"", replacement);
  }
  *replacement = Attribute(tag, holds ? "then" : "else");
  return TagVerdict::kContinue;
}

TagVerdict HostTagEvaluator::modifyFile(const PageTag &tag, std::string *replacement) {
  const std::string mode = Attribute(tag, "mode");
  const bool append = EqualsIgnoringAsciiCase(mode, "append");
  if (!append && !mode.empty() && !EqualsIgnoringAsciiCase(mode, "write")) {
    return fail(tag, "the mode is write or append, not \"" + mode + "\"", replacement);
  }
  if (services_.files == nullptr) {
    return failDelivery(tag, "there is no files folder", replacement);
  }
  // Checked before the write, so that an existing file is neither overwritten with the error note
  // nor has it appended.
  if (holdsFailureMark(tag.body)) {
    return failDelivery(tag, "the kovPGP tag inside it failed; nothing was written", replacement);
  }
  std::string reason;
  if (!services_.files->write(Attribute(tag, "fileLocation"), std::string(UnframedBody(tag.body)),
                              append, &reason)) {
    return failDelivery(tag, reason, replacement);
  }
  ++filesWritten_;
  return TagVerdict::kContinue;
}

TagVerdict HostTagEvaluator::encrypt(const PageTag &tag, std::string *replacement) {
  if (services_.pgp == nullptr) {
    // fail may assign the replacement, so the mark has to be appended after it. With the note
    // suppressed, the mark alone tells the enclosing tag.
    const TagVerdict verdict = fail(tag, "PGP is not available", replacement);
    *replacement += failureMark();
    return verdict;
  }
  std::string reason;
  if (!services_.pgp->encrypt(std::string(UnframedBody(tag.body)), Attribute(tag, "passphrase"),
                              replacement, &reason)) {
    // Drops whatever the encryptor may have written: with messages suppressed, fail would leave it
    // in the page.
    replacement->clear();
    const TagVerdict verdict = fail(tag, reason, replacement);
    *replacement += failureMark();
    return verdict;
  }
  return TagVerdict::kContinue;
}

// The replacement is expected to come in empty: a branch that does not write to it, such as a
// successful kovSendMail, makes the tag disappear.
TagVerdict HostTagEvaluator::evaluate(const PageTag &tag, std::string *replacement) {
  const std::string &name = tag.name;
  if (EqualsIgnoringAsciiCase(name, "kovGet")) {
    *replacement = pageVariable(Attribute(tag, "name"));
    return TagVerdict::kContinue;
  }
  if (EqualsIgnoringAsciiCase(name, kTokenizeTag)) return TagVerdict::kContinue;
  // The server acts on it before the page is evaluated.
  if (EqualsIgnoringAsciiCase(name, kPostRedirectTag)) return TagVerdict::kContinue;
  if (EqualsIgnoringAsciiCase(name, "kovInlineIf")) return inlineIf(tag, replacement);
  if (EqualsIgnoringAsciiCase(name, "kovRedirect")) {
    const std::string url = Attribute(tag, "url");
    if (!IsSafeRedirect(url)) {
      return fail(tag, "the url is empty or holds control characters (such as CR or LF)",
                  replacement);
    }
    // Reached only with an accepted url; a refused one leaves its note and the page goes on. kStop
    // then ends the evaluation, so no later redirect can replace this one.
    redirected_ = true;
    redirectUrl_ = url;
    return TagVerdict::kStop;
  }
  if (EqualsIgnoringAsciiCase(name, "kovModifyFile")) return modifyFile(tag, replacement);
  if (EqualsIgnoringAsciiCase(name, "kovPGP")) return encrypt(tag, replacement);
  if (EqualsIgnoringAsciiCase(name, "kovSendMail")) {
    if (holdsFailureMark(tag.body)) {
      return failDelivery(tag, "the kovPGP tag inside it failed; nothing was sent", replacement);
    }
    std::string reason;
    if (!sendMail(tag, &reason)) return failDelivery(tag, reason, replacement);
    ++mailsSpooled_;
    return TagVerdict::kContinue;
  }
  return TagVerdict::kContinue;
}

// Builds the whole message before handing it over, so an attachment that cannot be read stops the
// mail instead of going missing from it.
bool HostTagEvaluator::sendMail(const PageTag &tag, std::string *reason) {
  if (services_.mail == nullptr) {
    *reason = "mail is not available";
    return false;
  }
  MailMessage message;
  message.from = Attribute(tag, "from");
  message.to = SplitAddressList(Attribute(tag, "to"));
  for (const std::string &cc : Attributes(tag, "cc")) {
    for (std::string &address : SplitAddressList(cc)) message.cc.push_back(address);
  }
  for (const std::string &bcc : Attributes(tag, "bcc")) {
    for (std::string &address : SplitAddressList(bcc)) message.bcc.push_back(address);
  }
  message.replyTo = Attribute(tag, "replyTo");
  message.subject = Attribute(tag, "subject");
  message.body = std::string(UnframedBody(tag.body));
  message.orderNumber = pageVariable(kOrderNumberVariable);
  message.messageId = nextMessageId();
  int number = 0;
  for (const std::string &data : Attributes(tag, "attachmentData")) {
    message.attachments.push_back({"attachment" + std::to_string(++number) + ".txt", data});
  }
  for (const std::string &location : Attributes(tag, "attachmentFileLocation")) {
    // Asked inside the loop, so that a mail without file attachments does not need a files folder.
    if (services_.files == nullptr) {
      *reason = "there is no files folder for the attachment";
      return false;
    }
    MailAttachment attachment;
    attachment.fileName = BaseName(location);
    if (!services_.files->read(location, &attachment.content, reason)) return false;
    message.attachments.push_back(std::move(attachment));
  }
  return services_.mail->send(Attribute(tag, "mailServer"), message, reason);
}

}  // namespace kovhost
