// kovhost's settings: the configuration file and the command line over it,
// the cipher key handed to the module, data sources, --help.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "kovhost_process.h"

namespace {

using kovtest::KovhostProcess;
namespace fs = std::filesystem;

// Checks kovhost's settings from outside, through its replies, the files it leaves and its exit
// status. The first test writes pages and a configuration file, starts the server twice on the
// same folders and carries one enciphered product input from the first run into the second, where
// a different key is in force. The second test needs no running server: it starts the binary with
// bad arguments and reads what it prints before it exits.
constexpr char kKeyOne[] = "00112233445566778899aabbccddeeff";
constexpr char kKeyTwo[] = "ffeeddccbbaa99887766554433221100";

// Returns the first product input's whole name, "kovBuyMe=" included, ready to be posted as a form
// field. A page without one gives an empty string, so callers check for that before posting.
std::string InputName(const std::string &page) {
  std::smatch match;
  if (!std::regex_search(page, match, std::regex("name=\"(kovBuyMe=[^\"]+)\""))) return "";
  return match[1];
}

TEST(ServerConfig, FileSettingsApplyAndTheCommandLineOverridesThem) {
  KovhostProcess server;
  server.writeSite("product.html",
                   "<a href=\"basket.html\">b</a><kovBuyMe productID=\"P1\" price=\"2\">");
  // The user name and password here repeat the datasource.orders lines of the configuration file;
  // change them together.
  server.writeSite("basket.html",
                   "<kovShoppingBasket handle=\"shop\" odbcDataSource=\"orders\" "
                   "odbcUsername=\"shop\" odbcPassword=\"pw\">[&kovDBFieldProductID;]"
                   "</kovShoppingBasket><kovGet name=\"kovSBTotal\">");
  server.writeSite("mail.html",
                   "<kovSendMail to=\"a@shop.example\" from=\"b@shop.example\">x</kovSendMail>");
  // The two relative paths end up in different places: the test looks for mails beside the
  // configuration file, under root(), but for orders.db under data().
  kovtest::WriteWholeFile(server.root() / "kovhost.conf", std::string("# test settings\n"
                                                                      "tokenize = all\n"
                                                                      "outbox = mails\n"
                                                                      "cipher-key = ") +
                                                              kKeyOne +
                                                              "\n"
                                                              "datasource.orders = orders.db\n"
                                                              "datasource.orders.user = shop\n"
                                                              "datasource.orders.password = pw\n");
  const std::string config = (server.root() / "kovhost.conf").string();
  ASSERT_TRUE(server.start({"--config", config}));
  httplib::Client client = server.client();

  // tokenize = all: no marker needed.
  httplib::Result product = client.Get("/product.html?kovToken=CONF1");
  ASSERT_TRUE(product);
  EXPECT_NE(product->body.find("href=\"basket.html?kovToken=CONF1\""), std::string::npos);
  const std::string input = InputName(product->body);
  ASSERT_FALSE(input.empty()) << product->body;
  httplib::Result basket = client.Post("/basket.html?kovToken=CONF1",
                                       kovtest::FormBody({{input, "1"}}), kovtest::kFormType);
  ASSERT_TRUE(basket);
  // Quantity 1 at price 2 gives a total of 2.00, printed straight after the bracketed basket line.
  EXPECT_EQ(basket->body, "[P1]2.00") << basket->body << server.errors();
  // The lines went to the data source's own database.
  EXPECT_TRUE(fs::exists(server.data() / "orders.db"));
  ASSERT_TRUE(client.Get("/mail.html"));
  EXPECT_FALSE(kovtest::WaitForFiles(server.root() / "mails", 1).empty());
  ASSERT_EQ(server.stop(), 0);

  // Another key on the command line: the old product page's input no
  // longer deciphers, so nothing is added.
  ASSERT_TRUE(server.start({"--config", config, "--cipher-key", kKeyTwo}));
  // CONF2 is a token not used before, so a P1 line left in CONF1's basket cannot be mistaken for
  // an accepted input.
  httplib::Result refused = server.client().Post(
      "/basket.html?kovToken=CONF2", kovtest::FormBody({{input, "1"}}), kovtest::kFormType);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->body.find("[P1]"), std::string::npos) << refused->body;
  EXPECT_EQ(server.stop(), 0);
  // The key given on the command line must not turn up in the server's error output.
  EXPECT_EQ(server.errors().find(kKeyTwo), std::string::npos);
}

// Appends stdout and stderr together to output and returns the exit code, or -1 if the process did
// not exit normally. The arguments pass through a shell, so special characters in them need
// quoting.
int RunForStatus(const std::string &arguments, std::string *output) {
  FILE *pipe = popen((std::string(KOV_BINARY_DIR "/kovhost ") + arguments + " 2>&1").c_str(), "r");
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
  // The pipe is read to its end first, so a long help text cannot block the child while pclose
  // waits for it.
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ServerConfig, HelpAndMistakes) {
  std::string help;
  EXPECT_EQ(RunForStatus("--help", &help), 0);
  for (const char *option : {"--site", "--data", "--port", "--address", "--module", "--config",
                             "--files", "--credentials", "--outbox", "--cipher-key"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  struct Case {
    const char *arguments;
    const char *complaint;
  } cases[] = {
      {"", "no site folder"},
      {"--site . --port 70000", "port"},
      {"--site . --cipher-key abc", "32 hexadecimal digits"},
      {"--site . --bogus 1", "unknown setting"},
      {"--site . --config /nonexistent/kovhost.conf", "cannot read"},
      {"--site . --module /nonexistent/lib.so --data /tmp/kovhost_config_test_data",
       "cannot load the module"},
  };
  for (const Case &c : cases) {
    std::string output;
    // A non-zero status alone would also accept a crash, which gives -1, so the complaint is
    // checked too.
    EXPECT_NE(RunForStatus(c.arguments, &output), 0) << c.arguments;
    EXPECT_NE(output.find(c.complaint), std::string::npos) << c.arguments << ": " << output;
  }
  // The missing-module case names a data folder outside the test's own; remove_all does not fail
  // if it was never made.
  fs::remove_all("/tmp/kovhost_config_test_data");
}

}  // namespace
