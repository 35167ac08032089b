// The host tags evaluated on their own: kovInlineIf's relationships,
// kovGet, kovRedirect's refusal of header-breaking URLs, and kovModifyFile
// keeping to the files folder, and a failed kovPGP failing the mail or file
// around it.
#include "app/pages/host_tags.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kovhost::HostTagEvaluator;
using kovhost::PageTag;
using kovhost::TagVerdict;

// The closing tag follows from the body: a tag made with an empty body counts as having none.
PageTag Tag(const std::string &name, const kovhost::NameValueList &attributes,
            const std::string &body = "") {
  PageTag tag;
  tag.name = name;
  tag.attributes = attributes;
  tag.body = body;
  tag.hasClosingTag = !body.empty();
  return tag;
}

// Runs the evaluator directly on hand-made tags, over a temporary directory of its own. The files
// folder lies one level below root, so a file written outside it lands where a test can look for
// it.
class HostTags : public ::testing::Test {
 protected:
  // The process id keeps test processes running side by side apart; the removal below clears what
  // an earlier process with the same id may have left.
  HostTags() : root(fs::temp_directory_path() / ("host_tags_test." + std::to_string(getpid()))) {
    fs::remove_all(root);
    fs::create_directories(root / "files");
    files = std::make_unique<kovhost::FilesFolder>((root / "files").string());
    std::string error;
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(files->prepare(&error)) << error;
    services.files = files.get();
  }
  ~HostTags() override { fs::remove_all(root); }

  std::string evaluate(const PageTag &tag, TagVerdict *verdict = nullptr) {
    std::string replacement;
    TagVerdict result = evaluator.evaluate(tag, &replacement);
    if (verdict != nullptr) *verdict = result;
    return replacement;
  }

  // Binary mode keeps \r\n as written. A missing file reads as an empty text, so absence has to be
  // tested with fs::exists.
  std::string read(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }

  fs::path root;
  std::unique_ptr<kovhost::FilesFolder> files;
  std::map<std::string, std::string> variables{{"kovSBTotal", "9.00"}, {"empty", ""}};
  // Filled in after the evaluator is built from it: files in the constructor, mail and pgp in a
  // test. The evaluator must therefore see later changes. It is declared last because it needs
  // variables and services to exist first.
  kovhost::HostTagServices services;
  HostTagEvaluator evaluator{variables, services};
};

// The relationship's name matches in any case, but the values compare exactly: Visa does not equal
// visa.
TEST_F(HostTags, InlineIfChoosesThenOrElse) {
  struct Case {
    const char *lhs;
    const char *relationship;
    const char *rhs;
    const char *out;
  } cases[] = {
      {"", "isEmpty", "", "T"},           {"x", "isEmpty", "", "E"},
      {"x", "ISNOTEMPTY", "", "T"},       {"", "isNotEmpty", "", "E"},
      {"Visa", "equals", "Visa", "T"},    {"Visa", "equals", "visa", "E"},
      {"Visa", "notEquals", "visa", "T"}, {"Visa", "notequals", "Visa", "E"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(evaluate(Tag("kovInlineIf", {{"lhs", c.lhs},
                                           {"relationship", c.relationship},
                                           {"rhs", c.rhs},
                                           {"then", "T"},
                                           {"else", "E"}})),
              c.out)
        << c.lhs << " " << c.relationship << " " << c.rhs;
  }
  // The send-order template gives no else: an empty text.
  EXPECT_EQ(evaluate(Tag(
                "kovinlineif",
                {{"lhs", ""}, {"relationship", "isNotEmpty"}, {"then", "\r\n    Qualifier 1:  "}})),
            "");
  // An unknown relationship chooses neither branch; it puts an error note in the page.
  EXPECT_NE(evaluate(Tag("kovInlineIf", {{"lhs", "a"}, {"relationship", "contains"}}))
                .find("kovHostError"),
            std::string::npos);
}

TEST_F(HostTags, GetReadsPageVariables) {
  EXPECT_EQ(evaluate(Tag("kovGet", {{"name", "kovSBTotal"}})), "9.00");
  // Tag name, attribute name and variable name are all looked up without regard to case.
  EXPECT_EQ(evaluate(Tag("KOVGET", {{"NAME", "kovsbtotal"}})), "9.00");
  // An unset variable gives an empty text and is not logged as a failure.
  EXPECT_EQ(evaluate(Tag("kovGet", {{"name", "unset"}})), "");
  EXPECT_TRUE(evaluator.failures().empty());
}

TEST_F(HostTags, RedirectStopsThePageAndRefusesLineBreaks) {
  TagVerdict verdict;
  // A line break in the URL would end the redirect's header line and start another header. The tag
  // is refused and logged, and the page goes on.
  evaluate(Tag("kovRedirect", {{"url", "http://evil/\r\nSet-Cookie: a=b"}}), &verdict);
  EXPECT_EQ(verdict, TagVerdict::kContinue);
  EXPECT_FALSE(evaluator.redirected());
  ASSERT_EQ(evaluator.failures().size(), 1u);

  // The same evaluator then accepts a good URL, so the earlier refusal leaves nothing behind that
  // blocks it.
  evaluate(Tag("kovRedirect", {{"url", "sorry.html?kovToken=T&productID1=P"}}), &verdict);
  EXPECT_EQ(verdict, TagVerdict::kStop);
  EXPECT_TRUE(evaluator.redirected());
  EXPECT_EQ(evaluator.redirectUrl(), "sorry.html?kovToken=T&productID1=P");
}

TEST_F(HostTags, ModifyFileWritesAppendsAndStaysInTheFilesFolder) {
  // The framing line breaks the send-order tag writes are not content.
  evaluate(Tag("kovModifyFile", {{"mode", "write"}, {"fileLocation", "Orders/1.txt"}},
               "\r\nline 1\r\n\r\n"));
  evaluate(
      Tag("kovModifyFile", {{"mode", "append"}, {"fileLocation", "Orders/1.txt"}}, "line 2\n"));
  EXPECT_EQ(read(root / "files" / "Orders" / "1.txt"), "line 1\r\nline 2");
  EXPECT_TRUE(evaluator.failures().empty());

  // The link leads from inside the files folder back to root. A path such as out/escaped.txt has
  // no ".." in it and still ends up outside, so checking the text of the path is not enough.
  fs::create_directory_symlink(root, root / "files" / "out");
  // "out/made/..." must not leave a folder "made" outside on its way.
  const char *const kEscapes[] = {"../escaped.txt",
                                  "Orders/../../escaped.txt",
                                  "/tmp/escaped.txt",
                                  "..\\escaped.txt",
                                  "out/escaped.txt",
                                  "out/made/escaped.txt",
                                  ""};
  for (const char *location : kEscapes) {
    std::string replacement =
        evaluate(Tag("kovModifyFile", {{"mode", "write"}, {"fileLocation", location}}, "x"));
    EXPECT_NE(replacement.find("kovHostError"), std::string::npos) << location;
  }
  // Several of the locations would resolve to this one file, so a single look covers them.
  EXPECT_FALSE(fs::exists(root / "escaped.txt"));
  EXPECT_FALSE(fs::exists(root / "made"));
  EXPECT_FALSE(fs::exists("/tmp/escaped.txt"));
  // Seven locations, seven logged failures: the empty one is refused too.
  EXPECT_EQ(evaluator.failures().size(), std::size(kEscapes));

  // suppressErrorMessages keeps the note off the page, not out of the log.
  EXPECT_EQ(evaluate(Tag(
                "kovModifyFile",
                {{"mode", "truncate"}, {"fileLocation", "a.txt"}, {"suppressErrorMessages", "yes"}},
                "x")),
            "");
  EXPECT_EQ(evaluator.failures().size(), std::size(kEscapes) + 1);
}

}  // namespace

// Records what it is asked to send.
class RecordingMail : public kovhost::MailSender {
 public:
  // Reports success each time, so a failure logged in the test comes from the tags and not from
  // the sending.
  bool send(const std::string &, const kovhost::MailMessage &message, std::string *) override {
    bodies.push_back(message.body);
    return true;
  }
  std::vector<std::string> bodies;
};

// Runs whole pages through ProcessPage, since the failure has to travel from the inner tag to the
// one around it. The inner tags suppress their messages, which must not let a mail or file go out
// with the protected text missing.
TEST_F(HostTags, AFailedPGPFailsTheMailAndTheFileAroundIt) {
  RecordingMail mail;
  services.mail = &mail;
  services.pgp = nullptr;  // every kovPGP fails
  kovhost::PageProcessorCallbacks callbacks;
  callbacks.moduleTags = [](std::string_view) { return kovhost::TagShape::kUnknown; };
  callbacks.hostTags = HostTagEvaluator::Shape;
  callbacks.hostTag = [this](const PageTag &tag, std::string *replacement) {
    return evaluator.evaluate(tag, replacement);
  };
  const std::string page =
      "<kovSendMail to=\"a@shop.example\" from=\"b@shop.example\" mailServer=\"m\">\r\n"
      "<kovPGP passphrase=\"p\" suppressErrorMessages=\"yes\">card 4111</kovPGP>\r\n"
      "</kovSendMail>"
      "<kovModifyFile mode=\"write\" fileLocation=\"Orders/1.txt\">\r\n"
      "<kovPGP passphrase=\"p\" suppressErrorMessages=\"yes\">card 4111</kovPGP>\r\n"
      "</kovModifyFile>"
      "<kovSendMail to=\"a@shop.example\" from=\"b@shop.example\" mailServer=\"m\">\r\n"
      "plain note\r\n</kovSendMail><kovPGP passphrase=\"p\">alone</kovPGP>|";
  // Done on the finished page, once the outer tags have been evaluated; the check for \x1F below
  // shows that no mark stays in the text.
  const std::string html = evaluator.withoutFailureMarks(kovhost::ProcessPage(page, callbacks));
  // Two mails are on the page, and the one holding the failed kovPGP never reaches the sender.
  ASSERT_EQ(mail.bodies.size(), 1u);
  EXPECT_EQ(mail.bodies[0], "plain note");
  EXPECT_FALSE(fs::exists(root / "files" / "Orders" / "1.txt"));
  // Inner tags are logged before the tag around them: 0 and 1 are the kovPGP and its mail, 2 and 3
  // the kovPGP and its file, 4 the kovPGP standing alone. The plain mail adds none.
  ASSERT_EQ(evaluator.failures().size(), 5u);
  EXPECT_NE(evaluator.failures()[1].find("kovSendMail"), std::string::npos);
  EXPECT_NE(evaluator.failures()[3].find("kovModifyFile"), std::string::npos);
  EXPECT_EQ(html.find('\x1F'), std::string::npos);
  // The text after the failed tags survives, and nothing is appended behind it.
  EXPECT_EQ(html.back(), '|');
}
