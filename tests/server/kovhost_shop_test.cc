// kovhost with the real module over HTTP: a product page's buy-me input
// posted to the basket page, the Token method, the cookie method, actions,
// error pages, the trash-can image, static files and the access log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/http/server_log.h"
#include "kovhost_process.h"

namespace {

using kovtest::KovhostProcess;

// Most tests here drive a real server process over HTTP and judge it by the bytes that come back.
// The fixture writes a small site, starts the server and stops it again; the basket tests first
// read the product page for the generated input name, then post that name with a quantity to a
// basket page and look for exact table cells and totals. The log tests compare the log files with
// the requests that were made, and the last one calls the log class directly, without a server.
const char kFirstStart[] = R"sql(
CREATE TABLE "__KOVDB__SB_Configs__" (KOVIDFIELD INTEGER PRIMARY KEY AUTOINCREMENT,
  "SB Handle" TEXT, "Name" INTEGER, "Value" TEXT);
INSERT INTO "__KOVDB__SB_Configs__" ("SB Handle", "Name", "Value") VALUES
  ('cookieshop', 7000, 'cookieshop'), ('cookieshop', 7001, 'Cookie');
)sql";

// The price is the source of the amounts expected below: 2 hats make 25.00 and 3 make 37.50. Of
// the two links one stays on this site and one leaves it, so a test can tell which of them
// receives the token.
const char kProductPage[] = R"html(<!DOCTYPE html><html><body><kovTokenize>
<form action="basket.html" method="post">
<kovBuyMe productID="HAT-1" name="Felt hat" price="12.50" defaultValue="1">
<button type="submit">Add</button></form>
<a href="basket.html">Basket</a> <a href="https://elsewhere.example/">Elsewhere</a>
</body></html>
)html";

// HANDLE is a placeholder that BasketPage fills in. The tests search for neighbouring cells as one
// string, such as name, quantity and item total, so a change to the order or markup of these cells
// must be made in them too.
const char kBasketLines[] =
    "<kovShoppingBasket handle=\"HANDLE\"><tr><td>&kovDBFieldName;</td>"
    "<td>&kovDBFieldQuantity;</td><td>&kovSBItemPriceTotal;</td>"
    "<td>&kovSBDeleteTrashcan;</td></tr></kovShoppingBasket>";

const char kBasketTotals[] =
    "<p>Subtotal <b id=sub><kovGet name=\"kovSBSubtotal\"></b> Total <b id=total>"
    "<kovGet name=\"kovSBTotal\"></b></p>";

// The handle names both the basket and the page the form posts to, so the result has to be saved
// as handle + ".html" for the form to come back to itself. The 6 is the length of HANDLE. With
// tokenize false the page lacks the kovTokenize tag, which the cookie test relies on when it
// expects a plain form action.
std::string BasketPage(const std::string &handle, bool tokenize) {
  std::string lines = kBasketLines;
  lines.replace(lines.find("HANDLE"), 6, handle);
  return std::string("<!DOCTYPE html><html><body>") + (tokenize ? "<kovTokenize>" : "") +
         "<form method=\"post\" action=\"" + handle + ".html\"><table>" + lines + "</table>" +
         kBasketTotals + "</form></body></html>\n";
}

// Searches anywhere in the text and returns the first group of the first match. The result is
// empty both without a match and for a pattern without a group, because match[0] is the whole
// match and counts towards the size; callers therefore check for an empty string.
std::string Capture(const std::string &text, const std::string &pattern) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern)) || match.size() < 2) return "";
  return match[1];
}

// Googletest builds a new fixture object for each test, so each one gets its own server, folders
// and baskets, and no line added by one test shows up in another.
class ShopServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The script must be in place before start(), because the first start is what runs it. It
    // configures cookieshop alone; the demo basket has no row here.
    server.writeSite("setup/first-start.sql", kFirstStart);
    server.writeSite("product.html", kProductPage);
    server.writeSite("demo.html", BasketPage("demo", true));
    server.writeSite("cookieshop.html", BasketPage("cookieshop", false));
    // The basket tag has neither a handle nor an end tag, which makes the module answer with its
    // error page.
    server.writeSite("broken.html", "<p>before</p><kovShoppingBasket><p>after</p>");
    server.writeSite("style.css", "body { color: #222 }\n");
    server.writeSite("sub/index.html", "<p>sub</p>");
    ASSERT_TRUE(server.start());
  }
  // Also right for a test that has stopped the server itself: a second stop() returns the exit
  // status kept from the first. Death by a signal gives 128 plus its number and so fails here.
  void TearDown() override { EXPECT_EQ(server.stop(), 0) << server.errors(); }

  // The product page's buy-me input name and the form action it posts to.
  void readProductPage(const std::string &target, std::string *input, std::string *action,
                       std::string *page = nullptr) {
    httplib::Result answer = server.client().Get(target.c_str());
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    EXPECT_EQ(answer->get_header_value("X-KOV-Result"), "0");
    *input = Capture(answer->body, "<input name=\"(kovBuyMe=[^\"]+)\"");
    *action = Capture(answer->body, "<form action=\"([^\"]*)\"");
    // The name is generated by the server and may contain line breaks, which the pattern's [^"]+
    // matches as well. An empty name would make the later posts add nothing, so it is caught here.
    ASSERT_FALSE(input->empty()) << answer->body;
    if (page != nullptr) *page = answer->body;
  }

  KovhostProcess server;
};

TEST_F(ShopServer, ProductPostedToTheBasketAddsTheLineAndSetsTheTotals) {
  std::string input, action, page;
  readProductPage("/product.html", &input, &action, &page);
  // A visitor without a token got one, and every link of this site carries it.
  const std::string token = Capture(action, "kovToken=([0-9A-Z]+)");
  // Capture stops at the first character outside 0-9 and A-Z, so the length check also catches a
  // token cut short by another character.
  ASSERT_EQ(token.size(), 13u) << action;
  EXPECT_EQ(action, "basket.html?kovToken=" + token);
  EXPECT_NE(page.find("<a href=\"basket.html?kovToken=" + token + "\">"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"https://elsewhere.example/\">"), std::string::npos);
  EXPECT_EQ(page.find("kovTokenize"), std::string::npos);

  httplib::Client client = server.client();
  // The post goes to demo.html, since this site has no basket.html. FormBody encodes the "="
  // inside the input's name; left as it is, it would end the name too early. The size field stands
  // for an ordinary input sent along with the buy-me one.
  httplib::Result added =
      client.Post(("/demo.html?kovToken=" + token).c_str(),
                  kovtest::FormBody({{"size", "M"}, {input, "2"}}), kovtest::kFormType);
  ASSERT_TRUE(added);
  ASSERT_EQ(added->status, 200) << added->body;
  EXPECT_EQ(added->get_header_value("X-KOV-Result"), "0");
  EXPECT_NE(added->body.find("<td>Felt hat</td><td>2</td><td>25.00</td>"), std::string::npos)
      << added->body;
  EXPECT_NE(added->body.find("<b id=sub>25.00</b>"), std::string::npos) << added->body;
  EXPECT_NE(added->body.find("<b id=total>25.00</b>"), std::string::npos) << added->body;
  EXPECT_NE(added->body.find("src=\"ImageServer.kovmodule?name=ShoppingBasketTrashcan\""),
            std::string::npos);
  // The basket form posts back with the same token.
  EXPECT_NE(added->body.find("action=\"demo.html?kovToken=" + token + "\""), std::string::npos);

  // The line lives on for this token, and only for it.
  httplib::Result again = client.Get(("/demo.html?kovToken=" + token).c_str());
  ASSERT_TRUE(again);
  EXPECT_NE(again->body.find("<b id=total>25.00</b>"), std::string::npos);
  // An unknown token is no error: the page is served with an empty basket and a total of 0.00.
  httplib::Result other = client.Get("/demo.html?kovToken=SOMEONEELSE");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->body.find("Felt hat"), std::string::npos);
  EXPECT_NE(other->body.find("<b id=total>0.00</b>"), std::string::npos) << other->body;
}

TEST_F(ShopServer, MultipartPostsAddLinesToo) {
  std::string input, action;
  readProductPage("/product.html?kovToken=MULTI1", &input, &action);
  EXPECT_EQ(action, "basket.html?kovToken=MULTI1");
  // As a browser writes the name: line breaks as %0D%0A.
  std::string escaped;
  // The name goes into a quoted part header, where a raw line break would end the header line.
  // Only CR and LF are replaced, so the server has to turn them back to recognise the input.
  for (char c : input) escaped += c == '\r' ? "%0D" : c == '\n' ? "%0A" : std::string(1, c);
  // The two empty strings are the file name and the content type, which makes both parts plain
  // form fields and not uploads.
  httplib::MultipartFormDataItems items = {{"note", "x", "", ""}, {escaped, "3", "", ""}};
  httplib::Result added = server.client().Post("/demo.html?kovToken=MULTI1", items);
  ASSERT_TRUE(added);
  EXPECT_NE(added->body.find("<td>Felt hat</td><td>3</td><td>37.50</td>"), std::string::npos)
      << added->body;
}

TEST_F(ShopServer, CookieMethodSetsTheCookieFromTheFirstStartConfiguration) {
  std::string input, action;
  readProductPage("/product.html", &input, &action);
  httplib::Client client = server.client();
  // The token from the product page is left out of this address, so the visitor arrives unknown
  // and the server has to hand out a token by cookie.
  httplib::Result added =
      client.Post("/cookieshop.html", kovtest::FormBody({{input, "1"}}), kovtest::kFormType);
  ASSERT_TRUE(added);
  ASSERT_EQ(added->status, 200) << added->body;
  const std::string cookie = added->get_header_value("Set-Cookie");
  const std::string token =
      Capture(cookie, "^kovToken=([0-9A-Z]+); path=/; domain=127\\.0\\.0\\.1");
  ASSERT_FALSE(token.empty()) << cookie;
  // Without the Token method nothing is added to the links.
  EXPECT_NE(added->body.find("action=\"cookieshop.html\""), std::string::npos);

  // The cookie stands behind another one, so the server must find it by name within the header.
  // One hat at 12.50 shows that the basket was found again, and a visitor who already has the
  // cookie is not sent a new one.
  httplib::Result withCookie =
      client.Get("/cookieshop.html", httplib::Headers{{"Cookie", "a=1; kovToken=" + token}});
  ASSERT_TRUE(withCookie);
  EXPECT_NE(withCookie->body.find("<b id=total>12.50</b>"), std::string::npos) << withCookie->body;
  EXPECT_FALSE(withCookie->has_header("Set-Cookie"));
}

TEST_F(ShopServer, ActionsAnswerWithTheModulesHttpResponse) {
  httplib::Client client = server.client();
  httplib::Result configs = client.Get("/kov/actions/ShoppingBasketConfigs?handle=cookieshop");
  ASSERT_TRUE(configs);
  EXPECT_EQ(configs->status, 200);
  EXPECT_EQ(configs->get_header_value("Content-Type"), "text/plain");
  EXPECT_EQ(configs->get_header_value("X-KOV-Result"), "0");
  // rfind with position 0 can match only at the start, so this is a prefix test: handle, tab,
  // method, tab. What follows is left open.
  EXPECT_EQ(configs->body.rfind("cookieshop\tCookie\t", 0), 0u) << configs->body;
  // Names match without regard to case, as the module registered them.
  httplib::Result lower = client.Get("/kov/actions/shoppingbasketconfigs?handle=cookieshop");
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->body, configs->body);

  httplib::Result missing = client.Get("/kov/actions/NoSuchAction");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

TEST_F(ShopServer, ModuleErrorPageBecomesTheResponse) {
  httplib::Result answer = server.client().Get("/broken.html");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400);
  EXPECT_EQ(answer->get_header_value("X-KOV-Result"), "MMRP");
  // Text after the failing tag must not reach the visitor, as the error page takes the place of
  // the page. The path is looked for in the server's stderr, which can be read while it runs.
  EXPECT_EQ(answer->body.find("<p>after</p>"), std::string::npos);
  EXPECT_NE(answer->body.find("handle"), std::string::npos) << answer->body;
  EXPECT_NE(server.errors().find("/broken.html"), std::string::npos);
}

TEST_F(ShopServer, ServesTheTrashcanAndStaticFilesButNotTheSetup) {
  httplib::Client client = server.client();
  // The basket page refers to the image by a relative address, so a page in a subfolder asks for
  // it below that folder. The second path covers this, and the names in lower case.
  for (const char *path : {"/ImageServer.kovmodule?name=ShoppingBasketTrashcan",
                           "/sub/imageserver.kovmodule?name=shoppingbaskettrashcan"}) {
    httplib::Result image = client.Get(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->status, 200) << path;
    EXPECT_EQ(image->get_header_value("Content-Type"), "image/svg+xml");
    EXPECT_EQ(image->body.rfind("<svg", 0), 0u);
  }
  httplib::Result unknownImage = client.Get("/ImageServer.kovmodule?name=Nothing");
  ASSERT_TRUE(unknownImage);
  EXPECT_EQ(unknownImage->status, 404);

  httplib::Result css = client.Get("/style.css");
  ASSERT_TRUE(css);
  EXPECT_EQ(css->status, 200);
  EXPECT_EQ(css->get_header_value("Content-Type"), "text/css; charset=utf-8");
  EXPECT_EQ(css->body, "body { color: #222 }\n");

  // httplib does not follow redirects unless told to, so the 301 itself can be checked.
  httplib::Result folder = client.Get("/sub");
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->status, 301);
  EXPECT_EQ(folder->get_header_value("Location"), "/sub/");
  // "//sub/" would send the browser to a host named "sub".
  httplib::Result doubled = client.Get("//sub?x=1");
  ASSERT_TRUE(doubled);
  EXPECT_EQ(doubled->status, 301);
  EXPECT_EQ(doubled->get_header_value("Location"), "/sub/?x=1");
  httplib::Result index = client.Get("/sub/");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->body, "<p>sub</p>");

  // Either refusal will do, 404 or 400. The body checks look for what a leak would contain: the
  // table prefix of the setup script, or the root entry of the passwd file.
  for (const char *path : {"/setup/first-start.sql", "/SETUP/first-start.sql", "/nothing.html",
                           "/%2e%2e/%2e%2e/etc/passwd", "/sub/../../etc/passwd"}) {
    httplib::Result hidden = client.Get(path);
    ASSERT_TRUE(hidden) << path;
    EXPECT_TRUE(hidden->status == 404 || hidden->status == 400) << path << " " << hidden->status;
    EXPECT_EQ(hidden->body.find("__KOVDB__"), std::string::npos) << path;
    EXPECT_EQ(hidden->body.find("root:"), std::string::npos) << path;
  }
}

// A visitor's token is as good as their basket, and at checkout as good as
// their order: the log is the owner's alone and shows no token.
TEST_F(ShopServer, AccessLogIsPrivateAndHoldsNoPasswordTokenOrPostedValue) {
  httplib::Client client = server.client();
  // The answers are ignored, as only the log lines count. The names vary in case, and %6B is an
  // encoded k, so masking has to compare decoded names without regard to case.
  client.Get("/product.html?odbcPassword=hunter2&x=1&ODBCPASSWORD=hunter3");
  client.Get("/demo.html?kovToken=VISITORSECRET1&y=2");
  client.Get("/demo.html?%6BovToken=VISITORSECRET2&KOVTOKEN=VISITORSECRET3");
  client.Post("/cookieshop.html", kovtest::FormBody({{"secretField", "posted-value-42"}}),
              kovtest::kFormType);
  // Stopping first ends the process, so the log is complete when it is read.
  server.stop();
  struct stat info;
  ASSERT_EQ(stat((server.data() / "access.log").c_str(), &info), 0);
  // st_mode also holds the file type, so the mask keeps the permission bits: 0600 is read and
  // write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string log = kovtest::ReadWholeFile(server.data() / "access.log");
  EXPECT_NE(log.find("GET /product.html?odbcPassword=***&x=1&ODBCPASSWORD=***"), std::string::npos)
      << log;
  EXPECT_NE(log.find("GET /demo.html?kovToken=***&y=2"), std::string::npos) << log;
  EXPECT_NE(log.find("POST /cookieshop.html"), std::string::npos) << log;
  EXPECT_EQ(log.find("hunter"), std::string::npos);
  EXPECT_EQ(log.find("VISITORSECRET"), std::string::npos) << log;
  EXPECT_EQ(log.find("posted-value-42"), std::string::npos);
  EXPECT_EQ(log.find("secretField"), std::string::npos);
}

TEST(ServerLogFile, AnExistingAccessLogBecomesPrivate) {
  KovhostProcess server;
  server.writeSite("index.html", "<p>x</p>");
  // This also creates the data folder, which the KovhostProcess constructor does not. The chmod
  // sets the mode outright, so the test does not depend on the umask.
  kovtest::WriteWholeFile(server.data() / "access.log", "an older line\n");
  chmod((server.data() / "access.log").c_str(), 0644);
  ASSERT_TRUE(server.start());
  EXPECT_TRUE(server.client().Get("/index.html?kovToken=OLDLOG1"));
  EXPECT_EQ(server.stop(), 0);
  struct stat info;
  ASSERT_EQ(stat((server.data() / "access.log").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string log = kovtest::ReadWholeFile(server.data() / "access.log");
  // The old line still comes first, so the server appends to an existing log and does not truncate
  // it.
  EXPECT_EQ(log.rfind("an older line\n", 0), 0u);
  EXPECT_NE(log.find("GET /index.html?kovToken=***"), std::string::npos) << log;
}

// Every request writes a line from its own thread: long lines from many
// threads at once still land whole, one per line, none lost.
TEST(ServerLogFile, LinesFromManyThreadsLandWhole) {
  // mkdtemp writes the final name over the X's, so this must be a writable array and not a pointer
  // to a literal.
  char folder[] = "/tmp/kovhost-log-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string accessPath = std::string(folder) + "/access.log";
  const std::string errorPath = std::string(folder) + "/error.log";
  constexpr int kThreads = 8;
  constexpr int kLines = 300;
  {
    // The inner block destroys the log before the file is read. The threads hold a reference to it
    // and are joined inside the block.
    kovhost::ServerLog log;
    std::string error;
    ASSERT_TRUE(log.open(accessPath, errorPath, &error)) << error;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&log, t] {
        const std::string target = "/p.html?q=" + std::string(3000, static_cast<char>('a' + t));
        for (int i = 0; i < kLines; ++i) log.access("127.0.0.1", "", "GET", target, 200, i, 0.5);
      });
    }
    for (std::thread &thread : threads) thread.join();
  }
  std::istringstream lines(kovtest::ReadWholeFile(accessPath));
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    const size_t query = line.find("\"GET /p.html?q=");
    // The searched text is 15 characters long, so query + 15 is the first fill letter. Exactly
    // 3000 equal letters must follow, then the status; a letter from another thread would end the
    // run early. The size test comes first because the later index and compare calls need a line
    // that long.
    const bool whole = line.rfind("127.0.0.1 - - [", 0) == 0 && query != std::string::npos &&
                       line.size() > query + 15 + 3000 &&
                       line.find_first_not_of(line[query + 15], query + 15) == query + 15 + 3000 &&
                       line.compare(query + 15 + 3000, 6, "\" 200 ") == 0 &&
                       line.compare(line.size() - 6, 6, " 0.5ms") == 0;
    EXPECT_TRUE(whole) << line.substr(0, 80) << "...";
  }
  // 8 threads with 300 lines make 2400. A line broken in two would raise the count, and two run
  // together would lower it.
  EXPECT_EQ(count, kThreads * kLines);
  std::remove(accessPath.c_str());
  std::remove(errorPath.c_str());
  // rmdir removes only an empty folder, so both files go first.
  rmdir(folder);
}

}  // namespace
