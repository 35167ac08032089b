// The host tags through the running server: kovSendMail to an SMTP sink on
// loopback and into the outbox, kovPGP checked with gpg itself,
// kovModifyFile refusing to leave the files folder, kovRedirect and its
// refusal of line breaks.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kovhost_process.h"
#include "support/loopback_listener.h"

namespace {

using kovtest::KovhostProcess;
namespace fs = std::filesystem;

// A mail server that accepts one mail and remembers what it was told.
class SmtpSink {
 public:
  // `delay`: how long the sink takes to accept the mail once it has it.
  explicit SmtpSink(std::chrono::milliseconds delay = std::chrono::milliseconds(0))
      : delay_(delay) {
    // The port is written here, before the thread starts, and never again, so port() reads it
    // without the lock.
    listener_ = kovtest::OpenLoopbackListener(&port_);
    // Started in the constructor body on purpose: thread_ is declared before mutex_ and the
    // strings that serve() uses, so a thread started in the initializer list could run before they
    // exist.
    thread_ = std::thread([this] { serve(); });
  }
  ~SmtpSink() {
    // If no client ever came, serve() is still blocked in accept(). On Linux closing the
    // descriptor alone does not wake it, but shutdown() makes accept() fail, so the join below can
    // end.
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }

  int port() const { return port_; }
  // The whole MAIL line as received, without its line break. It is copied under the lock because
  // the sink's thread may still be writing.
  std::string from() {
    std::lock_guard<std::mutex> lock(mutex_);
    return from_;
  }
  // One entry per RCPT command in the order they arrived, so blind copies show up here as well.
  std::vector<std::string> recipients() {
    std::lock_guard<std::mutex> lock(mutex_);
    return recipients_;
  }
  std::string data() {
    std::lock_guard<std::mutex> lock(mutex_);
    return data_;
  }
  // Becomes true before the delay and before the client gets its 250, so a test can act while the
  // sender is still waiting.
  bool hasMail() const { return hasMail_; }

 private:
  void serve() {
    // One connection is served and then the thread ends. A negative result is how the destructor's
    // shutdown arrives here.
    const int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) return;
    say(connection, "220 sink ESMTP\r\n");
    // Bytes received but not yet used. TCP may split a line over several reads or join several
    // lines in one, so commands and mail text are cut from this buffer and not from a single read.
    std::string pending;
    bool inData = false;
    char buffer[4096];
    for (;;) {
      const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      pending.append(buffer, static_cast<size_t>(n));
      if (inData) {
        // A line with a single dot ends the mail. For "a\r\n.\r\n" the match is at 1: the first 3
        // bytes, "a\r\n", are kept as data and 6 are removed. Doubled leading dots stay as they
        // came over the wire.
        const size_t end = pending.find("\r\n.\r\n");
        if (end == std::string::npos) continue;
        {
          // The lock ends with this block, before the sleep, so data() and the other getters do
          // not wait out the delay.
          std::lock_guard<std::mutex> lock(mutex_);
          data_ = pending.substr(0, end + 2);
        }
        pending.erase(0, end + 5);
        inData = false;
        // Must come before the sleep: the shutdown test waits for this flag and then stops the
        // server while the 250 is still held back.
        hasMail_ = true;
        std::this_thread::sleep_for(delay_);
        say(connection, "250 queued\r\n");
      }
      size_t lineEnd;
      // Also reached straight after a mail ends, so a command that arrived in the same read is
      // answered at once. DATA sets inData and stops the loop, because what follows is mail text
      // and not commands.
      while (!inData && (lineEnd = pending.find("\r\n")) != std::string::npos) {
        const std::string line = pending.substr(0, lineEnd);
        pending.erase(0, lineEnd + 2);
        // Commands are matched in upper case only. Anything else, a greeting included, gets the
        // plain 250 below, which offers the client no extensions.
        const std::string verb = line.substr(0, 4);
        std::lock_guard<std::mutex> lock(mutex_);
        if (verb == "MAIL") {
          from_ = line;
          say(connection, "250 OK\r\n");
        } else if (verb == "RCPT") {
          recipients_.push_back(line.substr(line.find('<')));
          say(connection, "250 OK\r\n");
        } else if (verb == "DATA") {
          inData = true;
          say(connection, "354 end with .\r\n");
        } else if (verb == "QUIT") {
          say(connection, "221 bye\r\n");
          close(connection);
          return;
        } else {
          say(connection, "250 sink\r\n");
        }
      }
    }
    close(connection);
  }
  static void say(int connection, const std::string &text) {
    // Without MSG_NOSIGNAL, a client that has already hung up would raise SIGPIPE and end the
    // whole test process.
    send(connection, text.data(), text.size(), MSG_NOSIGNAL);
  }

  const std::chrono::milliseconds delay_;
  std::atomic<bool> hasMail_{false};
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::string from_;
  std::vector<std::string> recipients_;
  std::string data_;
};

// Returns what the command writes to standard output. The exit status is dropped, so a command
// that fails without output and one that could not be started both give an empty string.
std::string RunCommand(const std::string &command) {
  std::string output;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

// What gpg makes of an armored message with the passphrase, in a home of
// its own.
std::string GpgDecrypt(const fs::path &folder, const std::string &armored,
                       const std::string &passphrase) {
  const fs::path home = folder / "gnupg-test";
  fs::create_directories(home);
  // gpg warns about a home that others can access, so replace leaves the owner's rights and takes
  // away those of group and others.
  fs::permissions(home, fs::perms::owner_all, fs::perm_options::replace);
  kovtest::WriteWholeFile(folder / "message.asc", armored);
  // Loopback pinentry lets gpg take the passphrase from the command line instead of prompting. The
  // passphrase and the paths stand in single quotes for the shell, so they must not contain one
  // themselves.
  const std::string output = RunCommand("GNUPGHOME='" + home.string() +
                                        "' gpg --batch --quiet --pinentry-mode loopback "
                                        "--passphrase '" +
                                        passphrase + "' --decrypt '" +
                                        (folder / "message.asc").string() + "' 2>/dev/null");
  // gpg may leave an agent running for this home. Ending it keeps a process from outliving the
  // test and keeps anything it cached from reaching the next call, which may test another
  // passphrase.
  RunCommand("GNUPGHOME='" + home.string() + "' gpgconf --kill gpg-agent 2>/dev/null");
  return output;
}

// Cuts the message out of a page, both marker lines included, or gives an empty string when a
// marker is missing. With the begin marker at 5 and the 25-character end marker at 100, the length
// is 100 + 25 - 5 = 120. The cut stops at the last dash, so a line break is added.
std::string Armored(const std::string &text) {
  const size_t begin = text.find("-----BEGIN PGP MESSAGE-----");
  const std::string endMarker = "-----END PGP MESSAGE-----";
  const size_t end = text.find(endMarker);
  if (begin == std::string::npos || end == std::string::npos) return "";
  return text.substr(begin, end + endMarker.size() - begin) + "\n";
}

TEST(HostTagsServer, SendMailDeliversToTheSmtpServerOfTheTag) {
  // Created before the page is written, because the tag needs the port the sink was given.
  SmtpSink sink;
  KovhostProcess server;
  server.writeSite(
      "order.html",
      "<p>Thanks</p><kovSendMail to=\"buyer@shop.example\" from=\"Shop <orders@shop.example>\""
      " mailServer=\"127.0.0.1:" +
          std::to_string(sink.port()) +
          "\" subject=\"Order 7\""
          " replyTo=\"help@shop.example\" cc=\"one@shop.example\" CC='two@shop.example'"
          " bcc=\"audit@shop.example\">\r\nTotal: $<kovGet name=\"none\">9.00\r\n.hidden dot\r\n"
          "</kovSendMail><p>Done</p>");
  // The option is needed here: without it mail goes to the outbox folder and the sink would see
  // nothing.
  ASSERT_TRUE(server.start({"--mail-delivery", "smtp"}));
  httplib::Result page = server.client().Get("/order.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->body, "<p>Thanks</p><p>Done</p>") << server.errors();
  EXPECT_EQ(server.stop(), 0);

  // The envelope carries the bare address, while the From header checked below keeps the display
  // name.
  EXPECT_EQ(sink.from(), "MAIL FROM:<orders@shop.example>");
  // The order is to, both cc attributes, then bcc. The second copy is spelled CC in the tag, so
  // this also shows that a repeated attribute in other case adds to the first and does not replace
  // it.
  EXPECT_EQ(sink.recipients(),
            (std::vector<std::string>{"<buyer@shop.example>", "<one@shop.example>",
                                      "<two@shop.example>", "<audit@shop.example>"}));
  const std::string data = sink.data();
  // Each header is searched with the line breaks around it, so only a whole line matches: "\r\nTo:
  // " cannot be found inside "Reply-To: ".
  EXPECT_NE(data.find("\r\nFrom: Shop <orders@shop.example>\r\n"), std::string::npos) << data;
  EXPECT_NE(data.find("\r\nTo: buyer@shop.example\r\n"), std::string::npos);
  EXPECT_NE(data.find("\r\nCc: one@shop.example, two@shop.example\r\n"), std::string::npos);
  EXPECT_NE(data.find("\r\nReply-To: help@shop.example\r\n"), std::string::npos);
  EXPECT_NE(data.find("\r\nSubject: Order 7\r\n"), std::string::npos);
  // The blind copy was among the recipients above but must not appear anywhere in the text that
  // all of them receive.
  EXPECT_EQ(data.find("audit@"), std::string::npos);
  // The body, with the host tag inside evaluated and the leading dot escaped
  // for the wire.
  EXPECT_NE(data.find("\r\n\r\nTotal: $9.00\r\n..hidden dot\r\n"), std::string::npos) << data;
}

TEST(HostTagsServer, ShutdownFinishesTheRequestsInFlight) {
  // Long enough for the stop to fall while the request is still waiting for the sink's answer.
  SmtpSink sink(std::chrono::milliseconds(1500));
  KovhostProcess server;
  server.writeSite("order.html",
                   "<kovSendMail to=\"buyer@shop.example\" from=\"orders@shop.example\""
                   " mailServer=\"127.0.0.1:" +
                       std::to_string(sink.port()) +
                       "\">x"
                       "</kovSendMail><p>Done</p>");
  ASSERT_TRUE(server.start({"--mail-delivery", "smtp"}));
  // Written by the visitor thread without a lock, so they may be read only after the join.
  int status = 0;
  std::string body;
  std::thread visitor([&] {
    httplib::Result page = server.client().Get("/order.html");
    if (page) {
      status = page->status;
      body = page->body;
    }
  });
  // Waits up to 500 * 10 ms = 5 seconds for the mail to reach the sink, which proves that the
  // request is under way before the server is told to stop.
  for (int i = 0; i < 500 && !sink.hasMail(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(sink.hasMail());
  // SIGTERM while the page still waits for the mail server.
  EXPECT_EQ(server.stop(), 0);
  visitor.join();
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "<p>Done</p>");
}

TEST(HostTagsServer, SendMailGoesToTheOutboxByDefaultAndRefusesInjectedHeaders) {
  KovhostProcess server;
  server.writeSite("order.html",
                   "<kovSendMail to=\"buyer@shop.example\" from=\"orders@shop.example\""
                   " subject=\"Order 8\">Hello</kovSendMail>");
  // Passed on as it stands, the line break in the subject would begin a header line of its own and
  // add a recipient.
  server.writeSite("inject.html",
                   "<kovSendMail to=\"buyer@shop.example\" from=\"orders@shop.example\""
                   " subject=\"Hi\r\nBcc: victim@else.example\">Hello</kovSendMail>");
  ASSERT_TRUE(server.start());
  httplib::Client client = server.client();
  ASSERT_TRUE(client.Get("/order.html"));
  httplib::Result injected = client.Get("/inject.html");
  ASSERT_TRUE(injected);
  EXPECT_NE(injected->body.find("kovHostError"), std::string::npos);
  EXPECT_EQ(server.stop(), 0);

  std::vector<std::string> mails;
  for (const auto &entry : fs::directory_iterator(server.data() / "outbox")) {
    mails.push_back(kovtest::ReadWholeFile(entry.path()));
  }
  // Two pages asked for mail and one mail exists, so the refused one left nothing in the outbox.
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].find("\r\nSubject: Order 8\r\n"), std::string::npos) << mails[0];
  EXPECT_NE(mails[0].find("\r\n\r\nHello"), std::string::npos);
  EXPECT_NE(server.errors().find("kovSendMail"), std::string::npos);
}

TEST(HostTagsServer, PgpOutputDecryptsWithGpg) {
  KovhostProcess server;
  server.writeSite("pgp.html",
                   "<pre><kovPGP passphrase=\"correct horse\">Order 9\r\nTotal: $5.00"
                   "</kovPGP></pre>");
  // Inside a file tag the file gets the cipher text.
  server.writeSite("pgpfile.html",
                   "<kovModifyFile mode=\"write\" fileLocation=\"Orders/9.txt\">\r\n"
                   "<kovPGP passphrase=\"battery\" suppressErrorMessages=\"yes\">Order 9"
                   "</kovPGP>\r\n</kovModifyFile>");
  ASSERT_TRUE(server.start());
  httplib::Client client = server.client();
  httplib::Result page = client.Get("/pgp.html");
  ASSERT_TRUE(page);
  const std::string armored = Armored(page->body);
  ASSERT_FALSE(armored.empty()) << page->body << server.errors();
  EXPECT_EQ(page->body.find("Total: $5.00"), std::string::npos);
  // The exact comparison also shows that the line break inside the tag survives encryption
  // unchanged.
  EXPECT_EQ(GpgDecrypt(server.root(), armored, "correct horse"), "Order 9\r\nTotal: $5.00");
  // An empty result alone could mean that gpg did not run. The successful decryption just before
  // rules that out, so here it means the passphrase was refused.
  EXPECT_EQ(GpgDecrypt(server.root(), armored, "wrong"), "");

  ASSERT_TRUE(client.Get("/pgpfile.html"));
  const std::string file = kovtest::ReadWholeFile(server.data() / "files" / "Orders" / "9.txt");
  // rfind() with position 0 matches only at the very start, so the line break after the opening
  // file tag must not be in the file.
  EXPECT_EQ(file.rfind("-----BEGIN PGP MESSAGE-----", 0), 0u) << file;
  EXPECT_EQ(GpgDecrypt(server.root(), file, "battery"), "Order 9");
  EXPECT_EQ(server.stop(), 0);
}

TEST(HostTagsServer, ModifyFileRefusesLocationsOutsideTheFilesFolder) {
  KovhostProcess server;
  // The first two tags stay inside the folder and must work. "../escaped.txt" points to the data
  // folder, and "Orders/../../../escaped.txt" goes into Orders, back out, and then two levels up,
  // to the folder above it.
  server.writeSite("write.html",
                   "<kovModifyFile mode=\"write\" fileLocation=\"Orders/a.txt\">\r\n"
                   "first\r\n</kovModifyFile>"
                   "<kovModifyFile mode=\"append\" fileLocation=\"Orders/a.txt\">+second"
                   "</kovModifyFile>"
                   "<kovModifyFile mode=\"write\" fileLocation=\"../escaped.txt\">x"
                   "</kovModifyFile>"
                   "<kovModifyFile mode=\"write\" fileLocation=\"Orders/../../../escaped.txt\">x"
                   "</kovModifyFile>");
  ASSERT_TRUE(server.start());
  httplib::Result page = server.client().Get("/write.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  size_t notes = 0;
  for (size_t at = page->body.find("kovHostError"); at != std::string::npos;
       at = page->body.find("kovHostError", at + 1)) {
    ++notes;
  }
  // One note for each of the two locations that lead outside, and none for the write and the
  // append.
  EXPECT_EQ(notes, 2u) << page->body;
  // The line breaks next to the opening and closing tags are not written, so the appended text
  // follows "first" directly.
  EXPECT_EQ(kovtest::ReadWholeFile(server.data() / "files" / "Orders" / "a.txt"), "first+second");
  EXPECT_FALSE(fs::exists(server.data() / "escaped.txt"));
  EXPECT_FALSE(fs::exists(server.root() / "escaped.txt"));
  EXPECT_EQ(server.stop(), 0);
}

TEST(HostTagsServer, RedirectGivesA302AndRefusesLineBreaks) {
  KovhostProcess server;
  server.writeSite("go.html",
                   "<kovModifyFile fileLocation=\"before.txt\">x</kovModifyFile>"
                   "<kovRedirect url=\"sorry.html?kovToken=T1&productID1=P\">"
                   "<kovModifyFile fileLocation=\"after.txt\">x</kovModifyFile>");
  // Copied into the Location header, this line break would let the page add a cookie header to the
  // answer.
  server.writeSite("bad.html",
                   "<kovRedirect url=\"sorry.html\r\nSet-Cookie: stolen=1\"><p>shown</p>");
  ASSERT_TRUE(server.start());
  httplib::Client client = server.client();
  httplib::Result redirect = client.Get("/go.html");
  ASSERT_TRUE(redirect);
  // The client does not follow redirects by default, so the test sees the 302 itself and not the
  // page it points to.
  EXPECT_EQ(redirect->status, 302);
  EXPECT_EQ(redirect->get_header_value("Location"), "sorry.html?kovToken=T1&productID1=P");
  // Tags before the redirect ran; the rest of the page did not.
  EXPECT_TRUE(fs::exists(server.data() / "files" / "before.txt"));
  EXPECT_FALSE(fs::exists(server.data() / "files" / "after.txt"));

  httplib::Result refused = client.Get("/bad.html");
  ASSERT_TRUE(refused);
  // Unlike a redirect that is accepted, a refused one does not end the page: a note takes its
  // place and the text after it is still sent.
  EXPECT_EQ(refused->status, 200);
  EXPECT_FALSE(refused->has_header("Location"));
  EXPECT_FALSE(refused->has_header("Set-Cookie"));
  EXPECT_NE(refused->body.find("kovHostError"), std::string::npos);
  EXPECT_NE(refused->body.find("<p>shown</p>"), std::string::npos);
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
