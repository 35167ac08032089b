// The whole purchase on kovhost over HTTP: product, basket, information,
// confirmation and send pages, with the order mailed to a real SMTP server
// (Debian's aiosmtpd, started here) and filed in the files folder; PGP
// checked by decrypting with gpg; a shortage redirected with basket and stock
// kept; two orders of the same moment in two files.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/sqlite/sqlite_database.h"
#include "foundation/crypto/cipher_key.h"
#include "foundation/crypto/stored_value_cipher.h"
#include "kovhost_process.h"

namespace {

namespace fs = std::filesystem;
using kovtest::KovhostProcess;
using Fields = std::vector<std::pair<std::string, std::string>>;

// Stored enciphered in the Secure configuration and given to gpg in decrypt(), so both sides have
// to use this one constant.
const char kPassphrase[] = "lantern keeper";
// Searched for in full to prove that it leaks nowhere, and by its last four digits where it is
// masked.
const char kCardNumber[] = "4111111111111111";
// The server's key, so that the test can store the protected passphrase.
const char kCipherKey[] = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

// Builds the first-start script when the test runs, because the stored passphrase has to be
// enciphered under the server's key. Secure and Plain differ in row 7069, and Secure alone has the
// passphrase. Plain names no folder in row 7073, yet its orders are looked for in Orders too. The
// stock starts at 10 for LAMP and 1 for RARE.
std::string FirstStart() {
  KOVCipherKey key;
  EXPECT_TRUE(KOVParseCipherKey(kCipherKey, &key));
  // The key goes in with an explicit length because it is raw bytes, any of which may be zero.
  KOVString cipher =
      KOVEncipherValue(KOVString(kPassphrase),
                       KOVString(reinterpret_cast<const char *>(key.bytes), KOVCipherKey::kLength));
  return std::string(R"sql(
CREATE TABLE "__KOVDB__SB_Configs__" (KOVIDFIELD INTEGER PRIMARY KEY AUTOINCREMENT,
  "SB Handle" TEXT, "Name" INTEGER, "Value" TEXT);
INSERT INTO "__KOVDB__SB_Configs__" ("SB Handle", "Name", "Value") VALUES
  ('Secure', 7000, 'Secure'), ('Secure', 7067, 'yes'), ('Secure', 7068, 'oos.html'),
  ('Secure', 7069, 'yes'), ('Secure', 7070, ')sql") +
         std::string(cipher.text(), cipher.length()) + R"sql('),
  ('Secure', 7071, 'yes'), ('Secure', 7072, 'DateTime'), ('Secure', 7073, 'Orders'),
  ('Plain', 7000, 'Plain'), ('Plain', 7067, 'yes'), ('Plain', 7068, 'oos.html'),
  ('Plain', 7069, 'no'), ('Plain', 7071, 'yes'), ('Plain', 7072, 'DateTime');
CREATE TABLE "Products" (KOVIDFIELD INTEGER PRIMARY KEY AUTOINCREMENT,
  "ProductID" TEXT, "Stock" INTEGER);
INSERT INTO "__kovhost_fields__" (table_name, field_name, type_word) VALUES
  ('Products', 'ProductID', 0x02060019), ('Products', 'Stock', 0x00020000);
INSERT INTO "Products" ("ProductID", "Stock") VALUES ('LAMP', 10), ('RARE', 1);
)sql";
}

// visit() pairs the inputs with the products by their place on the page, so LAMP has to stay
// first. The basket link is where it reads the visitor's token.
const char kProductPage[] = R"html(<!DOCTYPE html><html><body><kovTokenize>
<a href="basket.html">Basket</a>
<p><kovBuyMe productID="LAMP" name="Storm lantern" price="20.00" productDB="Products"
  inventoryFieldName="Stock" productIDFieldName="ProductID" defaultValue="1"></p>
<p><kovBuyMe productID="RARE" name="Rare lantern" price="99.00" productDB="Products"
  inventoryFieldName="Stock" productIDFieldName="ProductID" defaultValue="1"></p>
</body></html>
)html";

// Writes one step of the purchase for one configuration. The forms lead from info to confirm and
// from confirm to send, staying within the same handle. Any kind other than the first three gives
// the send page, the one place where the SMTP port is used.
std::string Page(const std::string &handle, const std::string &kind, int smtpPort) {
  const std::string common = "handle=\"" + handle + "\" shoppingBasketURL=\"&kovHostActions;\"";
  std::string body;
  if (kind == "basket") {
    // The two cells stand side by side so that a test can look for a product together with its
    // quantity.
    body = "<table><kovShoppingBasket handle=\"" + handle +
           "\"><tr><td>&kovDBFieldProductID;</td><td>&kovDBFieldQuantity;</td></tr>"
           "</kovShoppingBasket></table>";
  } else if (kind == "info") {
    body = "<form method=\"post\" action=\"confirm-" + handle + ".html\"><kovCollectUserInfo " +
           common + "></form>";
  } else if (kind == "confirm") {
    body = "<form method=\"post\" action=\"send-" + handle + ".html\"><kovConfirmOrder " + common +
           "></kovConfirmOrder></form><p id=total><kovGet name=\"kovSBTotal\"></p>";
  } else {
    // The thanks follow the tag, so their presence in the answer shows that the page went on past
    // it.
    body = "<kovSendOrder " + common +
           " to=\"orders@shop.example\" from=\"web@shop.example\" subject=\"Order\" "
           "mailServer=\"127.0.0.1:" +
           std::to_string(smtpPort) + "\"><p id=thanks>Thank you</p>";
  }
  return "<!DOCTYPE html><html><body><kovTokenize>" + body + "</body></html>\n";
}

// Returns the first group of the first match. No match, or a pattern without a group, gives an
// empty string, which the callers treat as not found.
std::string Capture(const std::string &text, const std::string &pattern) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern)) || match.size() < 2) return "";
  return match[1];
}

// Turns an attribute's text back into what a browser would post. The ampersand comes last:
// "&amp;lt;" must become "&lt;", and decoding it first would go on to make "<" of it.
std::string Unescape(std::string text) {
  const std::pair<const char *, const char *> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
  for (const auto &entity : entities) {
    // The search goes on behind the character just put in, so "&amp;amp;" gives "&amp;" and is not
    // decoded twice.
    for (size_t at = text.find(entity.first); at != std::string::npos;
         at = text.find(entity.first, at + 1)) {
      text.replace(at, std::string(entity.first).size(), entity.second);
    }
  }
  return text;
}

// Binds to port 0, for which the system picks a free port, and reads the choice back with
// getsockname. The probe is closed before returning so that the SMTP server can bind the port
// itself.
int FreePort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  const bool bound = ::bind(probe, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
                     ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &size) == 0;
  ::close(probe);
  EXPECT_TRUE(bound) << "no free loopback port";
  // The port is kept in network byte order, hence the conversion; 0 stands for failure.
  return bound ? ntohs(address.sin_port) : 0;
}

// Returns what the command writes to standard output. The exit status is not passed on, so a
// caller has to judge by the text; a command that cannot be started gives an empty string.
std::string RunCommand(const std::string &command) {
  std::string out;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Debian's aiosmtpd on a loopback port, writing every mail into a folder.
class SmtpServer {
 public:
  // Returns once the script has reported ready, or after 20 seconds, or at once if the process
  // could not be started. The constructor can't report a failure itself, so the fixture asks
  // ready() before it goes on.
  explicit SmtpServer(const fs::path &folder) : folder_(folder), port_(FreePort()) {
    fs::create_directories(folder_);
    const std::string script = KOV_SOURCE_DIR "/tests/server/smtp_sink.py";
    const std::string log = (folder_ / "server.log").string();
    std::vector<std::string> args = {"/usr/bin/python3", script, std::to_string(port_),
                                     folder_.string()};
    // The pointers lead into the strings of `args`, which must not change from here on.
    // posix_spawn needs the null at the end to find where the list stops.
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Truncating the log drops a "ready" left from before. Standard error is opened second,
    // appending to the same file.
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // posix_spawn returns an error number instead of setting a process id. The -1 makes the
    // waiting loop and the destructor pass over a child that does not exist.
    if (posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
      // The log is the only sign the child gives, so it is read again every 20 milliseconds until
      // the word appears.
      if (kovtest::ReadWholeFile(log).find("ready") != std::string::npos) {
        ready_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~SmtpServer() {
    if (pid_ > 0) {
      // Asks the child to end and then waits for it, so that no process is left behind or still
      // writing into the folder.
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool ready() const { return ready_; }
  int port() const { return port_; }
  // The mails received, waiting up to a few seconds for `count` of them.
  std::vector<std::string> mails(size_t count) const {
    // The folder is listed at least once, so a count of 0 returns straight away with whatever is
    // there. After 10 seconds the result may be shorter than `count`, and it may also be longer,
    // so callers check its size.
    std::vector<std::string> found;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      // Each round starts afresh, or mails seen in the round before would be counted twice.
      found.clear();
      for (const auto &entry : fs::directory_iterator(folder_)) {
        if (entry.path().extension() == ".eml") found.push_back(kovtest::ReadWholeFile(entry));
      }
      if (found.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return found;
  }

 private:
  fs::path folder_;
  int port_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// Sets up both configurations on one server with a real mail receiver. A test goes through visit()
// and checkout(), posts the hidden inputs to the send page, and then looks at the mail, the order
// files, the stock and the basket.
class CheckoutServer : public ::testing::Test {
 protected:
  CheckoutServer() : smtp(server.root() / "mail") {}

  void SetUp() override {
    ASSERT_TRUE(smtp.ready()) << "the SMTP server did not start";
    // Has to be in place before the server starts, as the pages rely on the tables it creates.
    server.writeSite("setup/first-start.sql", FirstStart());
    server.writeSite("product.html", kProductPage);
    server.writeSite("oos.html", "<p id=oos>Out of stock</p>");
    // Two handles by four kinds make eight pages, named like confirm-Plain.html.
    for (const char *handle : {"Secure", "Plain"}) {
      for (const char *kind : {"basket", "info", "confirm", "send"}) {
        server.writeSite(std::string(kind) + "-" + handle + ".html",
                         Page(handle, kind, smtp.port()));
      }
    }
    // One page worker: a checkout tag's request to the actions must not wait
    // for the worker its own page holds.
    ASSERT_TRUE(
        server.start({"--mail-delivery", "smtp", "--threads", "1", "--cipher-key", kCipherKey}));
  }
  void TearDown() override { EXPECT_EQ(server.stop(), 0) << server.errors(); }

  // A new visitor's token and the two buy-me input names.
  std::string visit(std::map<std::string, std::string> *inputs) {
    httplib::Result page = server.client().Get("/product.html");
    EXPECT_TRUE(page);
    if (!page) return "";
    const std::regex input("<input name=\"(kovBuyMe=[^\"]+)\"");
    // Walks through the buy-me inputs in page order, so the first name is LAMP's and the second
    // RARE's.
    std::sregex_iterator it(page->body.begin(), page->body.end(), input);
    std::vector<std::string> names;
    for (; it != std::sregex_iterator(); ++it) names.push_back((*it)[1]);
    EXPECT_EQ(names.size(), 2u) << page->body;
    // `inputs` is left untouched unless exactly two were found, since with another number the
    // pairing would be wrong.
    if (names.size() == 2) *inputs = {{"LAMP", names[0]}, {"RARE", names[1]}};
    return Capture(page->body, "basket.html\\?kovToken=([0-9A-Z]+)");
  }

  // The token goes into the address, not the form, just as the page's own links carry it.
  httplib::Result post(const std::string &page, const std::string &token, const Fields &fields) {
    return server.client().Post(("/" + page + "?kovToken=" + token).c_str(),
                                kovtest::FormBody(fields), kovtest::kFormType);
  }

  // What a shopper would type on the information page. checkout() posts this straight to the
  // confirmation page.
  static Fields Details() {
    return {{"PAYMENTMETHOD", "Credit Card"},
            {"CardType", "VISA"},
            {"CCNUMBER", kCardNumber},
            {"EXPMO", "12"},
            {"EXPYE", "2031"},
            {"CCNAME", "Ada Lovelace"},
            {"bNAME", "Ada Lovelace"},
            {"bADDRESS1", "1 Quay"},
            {"bCITY", "Harbour"},
            {"bSTATE", "Maine"},
            {"bZIPCODE", "04101"},
            {"bCOUNTRY", "United Kingdom"},
            {"bPHONE", "555 0100"}};
  }

  // Basket, information, confirmation: the hidden inputs of the
  // confirmation page, ready to be posted to the send page.
  Fields checkout(const std::string &handle, const std::string &token, const std::string &input,
                  const std::string &quantity) {
    // The input's name says what is bought and its value how many.
    httplib::Result added = post("basket-" + handle + ".html", token, {{input, quantity}});
    EXPECT_TRUE(added && added->status == 200);
    httplib::Result info =
        server.client().Get(("/info-" + handle + ".html?kovToken=" + token).c_str());
    EXPECT_TRUE(info && info->status == 200);
    if (info) {
      EXPECT_NE(info->body.find("name=\"CCNUMBER\""), std::string::npos) << info->body;
    }
    httplib::Result confirm = post("confirm-" + handle + ".html", token, Details());
    EXPECT_TRUE(confirm && confirm->status == 200);
    Fields hidden;
    if (!confirm) return hidden;
    // The module's own result code is checked besides the status, since the page can arrive with
    // 200 either way.
    EXPECT_EQ(confirm->get_header_value("X-KOV-Result"), "0") << confirm->body;
    // The confirmation shows the card's last four digits only.
    EXPECT_EQ(
        confirm->body.find("Credit Card Number:</td><td width=\"50%\">" + std::string(kCardNumber)),
        std::string::npos);
    // Twelve stars for the first twelve digits, then the last four.
    EXPECT_NE(confirm->body.find("************1111"), std::string::npos);
    // The hidden inputs are the order's only way to the send page. They are read as a browser
    // would, with names and values unescaped, so that the post repeats what the confirmation
    // wrote.
    const std::regex hiddenInput("<input type=\"hidden\" name=\"([^\"]*)\" value=\"([^\"]*)\">");
    std::sregex_iterator it(confirm->body.begin(), confirm->body.end(), hiddenInput);
    for (; it != std::sregex_iterator(); ++it)
      hidden.push_back({Unescape((*it)[1]), Unescape((*it)[2])});
    return hidden;
  }

  std::vector<std::string> orderFiles() {
    std::vector<std::string> files;
    const fs::path folder = server.data() / "files" / "Orders";
    // No order filed yet means no folder, and listing a missing folder would throw.
    if (!fs::exists(folder)) return files;
    for (const auto &entry : fs::directory_iterator(folder)) files.push_back(entry.path().string());
    return files;
  }

  // Reads the database file directly, so the answer does not depend on a page. A failed query, a
  // missing product or an empty column gives "(none)", which no expected number equals.
  std::string stock(const std::string &product) {
    auto database =
        kovhost::Database::OpenFile((server.data() / "kovhost.db").string(), {}, nullptr);
    std::vector<kovhost::ResultRow> rows;
    if (database == nullptr ||
        !database->query(
            "SELECT \"Stock\" FROM \"Products\" WHERE \"ProductID\" = '" + product + "'", &rows) ||
        rows.empty() || !rows[0][0]) {
      return "(none)";
    }
    return *rows[0][0];
  }

  // The armored message in `text` decrypted with gpg and the passphrase.
  std::string decrypt(const std::string &text) {
    // Works on a mail as well as on a filed order, because whatever surrounds the armored block is
    // cut away.
    const size_t begin = text.find("-----BEGIN PGP MESSAGE-----");
    const size_t end = text.find("-----END PGP MESSAGE-----");
    if (begin == std::string::npos || end == std::string::npos) return "(no PGP message)";
    const fs::path home = server.root() / "gpg-home";
    fs::create_directories(home);
    // gpg wants a home folder that is open to its owner alone and complains about a looser one.
    fs::permissions(home, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path armored = server.root() / "order.asc";
    // The 25 is the length of the closing line, so the cut includes it; `end` points at its start.
    kovtest::WriteWholeFile(armored, text.substr(begin, end + 25 - begin) + "\n");
    // Loopback mode lets gpg take the passphrase from the command line instead of asking for it,
    // as nobody is there to answer. Messages are dropped, so a failed decryption shows as empty
    // text.
    const std::string plain = RunCommand("gpg --batch --quiet --homedir '" + home.string() +
                                         "' --pinentry-mode loopback --passphrase '" + kPassphrase +
                                         "' --decrypt '" + armored.string() + "' 2>/dev/null");
    // gpg starts an agent for this home folder, which would otherwise outlive the test.
    RunCommand("gpgconf --homedir '" + home.string() + "' --kill gpg-agent 2>/dev/null");
    return plain;
  }

  // The server comes first because the SMTP folder lies in its root. Members are destroyed in
  // reverse order, so the mail process ends before the server object goes.
  KovhostProcess server;
  SmtpServer smtp;
};

// Follows one Secure order to its end: the mail and the file both hold the card number, but only
// inside the encrypted block. Two lanterns at 20.00 give the total of 40.00.
TEST_F(CheckoutServer, AWholePurchaseWithPGPArrivesEncryptedByMailAndAsAFile) {
  std::map<std::string, std::string> inputs;
  const std::string token = visit(&inputs);
  ASSERT_FALSE(token.empty());
  Fields hidden = checkout("Secure", token, inputs["LAMP"], "2");
  ASSERT_FALSE(hidden.empty());

  httplib::Result sent = post("send-Secure.html", token, hidden);
  ASSERT_TRUE(sent);
  ASSERT_EQ(sent->status, 200) << sent->body;
  EXPECT_EQ(sent->get_header_value("X-KOV-Result"), "0");
  EXPECT_NE(sent->body.find("<p id=thanks>Thank you</p>"), std::string::npos) << sent->body;
  EXPECT_EQ(sent->body.find("kovHostError"), std::string::npos) << sent->body;
  // An empty kovToken clears the visitor's cookie, so the finished basket's token is not used
  // again.
  EXPECT_EQ(sent->get_header_value("Set-Cookie").rfind("kovToken=; path=/; domain=", 0), 0u);

  std::vector<std::string> mails = smtp.mails(1);
  ASSERT_EQ(mails.size(), 1u);
  const std::string &mail = mails[0];
  EXPECT_NE(mail.find("X-Envelope-To: orders@shop.example"), std::string::npos) << mail;
  EXPECT_NE(mail.find("Subject: Order"), std::string::npos);
  EXPECT_EQ(mail.find(kCardNumber), std::string::npos);  // only inside the encryption
  const std::string order = decrypt(mail);
  EXPECT_NE(order.find("Number:  " + std::string(kCardNumber)), std::string::npos) << order;
  EXPECT_NE(order.find("Product ID:  LAMP"), std::string::npos) << order;
  EXPECT_NE(order.find("Total:  $40.00"), std::string::npos) << order;

  std::vector<std::string> files = orderFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string filed = kovtest::ReadWholeFile(files[0]);
  EXPECT_EQ(filed.find(kCardNumber), std::string::npos);
  // The plain texts are compared, not the armored ones, since encrypting the same order twice need
  // not give the same bytes.
  EXPECT_EQ(decrypt(filed), order);
  // 10 in stock less the 2 sold.
  EXPECT_EQ(stock("LAMP"), "8");

  // The basket is gone.
  httplib::Result basket = server.client().Get(("/basket-Secure.html?kovToken=" + token).c_str());
  ASSERT_TRUE(basket);
  EXPECT_EQ(basket->body.find("<td>LAMP</td>"), std::string::npos);
}

// Plain has no encryption, so the full number must not appear in the mail or in the file. Both
// show the masked form, and the order's text is readable without gpg.
TEST_F(CheckoutServer, WithoutPGPTheCardNumberIsMaskedEverywhere) {
  std::map<std::string, std::string> inputs;
  const std::string token = visit(&inputs);
  Fields hidden = checkout("Plain", token, inputs["LAMP"], "1");
  httplib::Result sent = post("send-Plain.html", token, hidden);
  ASSERT_TRUE(sent);
  ASSERT_EQ(sent->status, 200) << sent->body;
  std::vector<std::string> mails = smtp.mails(1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].find(kCardNumber), std::string::npos);
  EXPECT_NE(mails[0].find("Number:  ************1111"), std::string::npos) << mails[0];
  EXPECT_EQ(mails[0].find("BEGIN PGP"), std::string::npos);
  std::vector<std::string> files = orderFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string filed = kovtest::ReadWholeFile(files[0]);
  EXPECT_EQ(filed.find(kCardNumber), std::string::npos);
  EXPECT_NE(filed.find("Number:  ************1111"), std::string::npos) << filed;
  EXPECT_NE(filed.find("Total:  $20.00"), std::string::npos);
}

// Two are ordered and one is in stock. The order must fail as a whole: no mail, no file, the stock
// still 1, and the basket still holding 2.
TEST_F(CheckoutServer, AShortageRedirectsAndKeepsBasketAndStock) {
  std::map<std::string, std::string> inputs;
  const std::string token = visit(&inputs);
  Fields hidden = checkout("Plain", token, inputs["RARE"], "2");
  httplib::Result sent = post("send-Plain.html", token, hidden);
  ASSERT_TRUE(sent);
  ASSERT_EQ(sent->status, 302) << sent->body;
  // The redirect tells the page what was short: the product, the quantity asked for and the
  // quantity there. The token goes along so that the visitor keeps the basket.
  EXPECT_EQ(sent->get_header_value("Location"),
            "oos.html?kovToken=" + token + "&productID1=RARE&quantity1=2&inventory1=1");
  // Unlike a finished order, a shortage must not clear the token's cookie.
  EXPECT_TRUE(sent->get_header_value("Set-Cookie").empty());
  EXPECT_EQ(stock("RARE"), "1");
  httplib::Result basket = server.client().Get(("/basket-Plain.html?kovToken=" + token).c_str());
  ASSERT_TRUE(basket);
  EXPECT_NE(basket->body.find("<td>RARE</td><td>2</td>"), std::string::npos) << basket->body;
  EXPECT_TRUE(orderFiles().empty());
  // The 0 means one look without waiting for mail that should not come.
  EXPECT_TRUE(smtp.mails(0).empty());
}

// Both orders are made ready first, so that the two send requests are all that runs side by side.
// With files named by date and time, two orders of one moment would be the case where one could
// overwrite the other.
TEST_F(CheckoutServer, TwoOrdersAtOnceLandInTwoFiles) {
  std::map<std::string, std::string> inputs;
  const std::string first = visit(&inputs);
  Fields firstOrder = checkout("Plain", first, inputs["LAMP"], "1");
  const std::string second = visit(&inputs);
  Fields secondOrder = checkout("Plain", second, inputs["LAMP"], "3");
  ASSERT_NE(first, second);
  int firstStatus = 0;
  int secondStatus = 0;
  // The thread only stores its status, with -1 for no answer; the checks wait until both requests
  // are through.
  std::thread other([&] {
    httplib::Result sent = post("send-Plain.html", second, secondOrder);
    secondStatus = sent ? sent->status : -1;
  });
  httplib::Result sent = post("send-Plain.html", first, firstOrder);
  firstStatus = sent ? sent->status : -1;
  // Has to come before secondStatus is read, since the other thread writes it.
  other.join();
  EXPECT_EQ(firstStatus, 200);
  EXPECT_EQ(secondStatus, 200);
  std::vector<std::string> files = orderFiles();
  ASSERT_EQ(files.size(), 2u);
  // A folder is listed in no fixed order, so the quantities are compared as a set. Finding both 1
  // and 3 proves that the files hold different orders.
  std::set<std::string> quantities;
  for (const std::string &file : files) {
    const std::string text = kovtest::ReadWholeFile(file);
    quantities.insert(Capture(text, "Quantity:  ([0-9]+)"));
  }
  EXPECT_EQ(quantities, (std::set<std::string>{"1", "3"}));
  EXPECT_EQ(smtp.mails(2).size(), 2u);
  // 10 less 1 and less 3: neither sale overwrote the other's change to the stock.
  EXPECT_EQ(stock("LAMP"), "6");
}

}  // namespace
