// The host tags: the server's own tags, which page authors write and the
// module emits, evaluated after the module tags of a page.
//
//   <kovGet name="V">                      the page variable V (empty if unset)
//   <kovInlineIf lhs="A" relationship="R" rhs="B" then="T" else="E">
//                                          T or E; R is isEmpty, isNotEmpty,
//                                          equals or notEquals (any case);
//                                          lhsVariable="V" compares the page
//                                          variable V instead of lhs
//   <kovRedirect url="U">                  a 302 to U; the rest of the page is
//                                          not evaluated
//   <kovModifyFile mode="write|append" fileLocation="L">text</kovModifyFile>
//                                          writes the text to L in the files
//                                          folder
//   <kovSendMail to= from= mailServer= subject= replyTo= cc= bcc=
//                attachmentData= attachmentFileLocation=>text</kovSendMail>
//                                          mails the text (cc, bcc and the
//                                          attachments may repeat)
//   <kovPGP passphrase="P">text</kovPGP>   the text encrypted (ASCII armor)
//   <kovTokenize>                          marks a page for the Token method
//   <kovRedirectAfterPost url="U">         a POST is answered with a 303 to U
//                                          (post_redirect.h)
//
// Bodies have their inner host tags evaluated first (so a kovPGP inside a
// kovSendMail mails the cipher text). One line break right after the opening
// tag and one right before the closing tag are framing, not content.
// A tag that fails is replaced by a short error note (or by nothing with
// suppressErrorMessages="yes") and reported to the error log; the page goes
// on. A kovSendMail or kovModifyFile whose body held a failed kovPGP fails
// too: what was meant to go out encrypted never goes out empty or in clear.
//
// One evaluator serves one page on one thread.
#ifndef KOVHOST_APP_HOST_TAGS_H
#define KOVHOST_APP_HOST_TAGS_H

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/delivery/files_folder.h"
#include "app/delivery/mail_sender.h"
#include "app/delivery/pgp_encryptor.h"
#include "app/pages/page_processor.h"

namespace kovhost {

struct HostTagServices {
  MailSender *mail = nullptr;                         // null: kovSendMail fails
  PgpEncryptor *pgp = nullptr;                        // null: kovPGP fails
  const FilesFolder *files = nullptr;                 // null: kovModifyFile fails
  std::function<void(const std::string &)> logError;  // may be empty
  // The domain of the order mails' Message-IDs ("order-N@DOMAIN").
  std::string siteDomain = "kovhost";
};

// The page variable the send-order tag sets on a page that placed an order.
extern const char kOrderNumberVariable[];  // "kovOrderNumber"

class HostTagEvaluator {
 public:
  HostTagEvaluator(const std::map<std::string, std::string> &pageVariables,
                   const HostTagServices &services);

  static TagShape Shape(std::string_view lowerName);

  // A TagReplacer for the page processor.
  TagVerdict evaluate(const PageTag &tag, std::string *replacement);

  bool redirected() const { return redirected_; }
  const std::string &redirectUrl() const { return redirectUrl_; }
  // What failed, one text per failed tag, in page order.
  const std::vector<std::string> &failures() const { return failures_; }
  // The failures of the tags that deliver an order (kovSendMail,
  // kovModifyFile), and how many of them succeeded.
  const std::vector<std::string> &deliveryFailures() const { return deliveryFailures_; }
  int mailsSpooled() const { return mailsSpooled_; }
  int filesWritten() const { return filesWritten_; }

  // The evaluated text without the marks a failed kovPGP leaves for the tag
  // around it.
  std::string withoutFailureMarks(std::string text) const;

 private:
  TagVerdict fail(const PageTag &tag, const std::string &reason, std::string *replacement);
  TagVerdict failDelivery(const PageTag &tag, const std::string &reason, std::string *replacement);
  std::string nextMessageId();
  std::string pageVariable(const std::string &name) const;
  [[nodiscard]] bool sendMail(const PageTag &tag, std::string *reason);
  TagVerdict inlineIf(const PageTag &tag, std::string *replacement);
  TagVerdict modifyFile(const PageTag &tag, std::string *replacement);
  TagVerdict encrypt(const PageTag &tag, std::string *replacement);
  const std::string &failureMark();
  bool holdsFailureMark(std::string_view text) const;

  const std::map<std::string, std::string> &pageVariables_;
  const HostTagServices &services_;
  bool redirected_ = false;
  std::string redirectUrl_;
  std::vector<std::string> failures_;
  std::vector<std::string> deliveryFailures_;
  int mailsSpooled_ = 0;
  int filesWritten_ = 0;
  // Left where a kovPGP failed; random per page, so no page text or posted
  // value can hold it. Empty until the first failure.
  std::string failureMark_;
};

// Removes the framing line breaks of a host tag body.
std::string_view UnframedBody(std::string_view body);

}  // namespace kovhost

#endif  // KOVHOST_APP_HOST_TAGS_H
