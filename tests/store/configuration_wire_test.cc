// FetchConfiguration against the ShoppingBasketConfigs action of a second
// test host, served over a loopback socket; and the wire form it reads.
#include "store/configuration_wire.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/crypto/stored_value_cipher.h"
#include "store/basket_tables.h"
#include "store/configuration_store.h"
#include "store/customer_field_names.h"
#include "store_probe.h"
#include "support/loopback_listener.h"

namespace {

using storetest::kov;
using storetest::RunInRequest;
using storetest::RunInSession;
using storetest::str;

// Turns "%26" into "&" and copies the rest as it stands, a plus sign included. A percent sign with
// fewer than two characters after it is copied too; otherwise the two must be hex digits, since
// std::stoi throws when it finds no number.
std::string PercentDecode(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      // Skips the two digits; the loop's own step then passes the percent sign.
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// An HTTP server on an ephemeral loopback port. Each connection's request
// line goes to the handler, whose answer is sent before the close.
class LoopbackServer {
 public:
  using Handler = std::function<std::string(const std::string &requestLine)>;

  // The listener is open and the port known before the thread starts, so url() can be used as soon
  // as the object exists.
  explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    listen_ = kovtest::OpenLoopbackListener(&port_);
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters: the flag ends the loop, the join waits for a connection still being
  // answered, and only then is the socket closed that the thread was polling.
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }

  std::string url(const std::string &path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Returns a copy made under the lock, because the server thread may be adding a line at the same
  // time.
  std::vector<std::string> requestLines() {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }

 private:
  // Collects bytes up to the blank line that ends a request head. It gives up after two seconds or
  // when the client closes, and then returns what has arrived so far, perhaps nothing.
  static std::string readHead(int client) {
    std::string text;
    char buffer[4096];
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The search covers the whole text, not just the last piece, since the blank line may be split
    // between two reads.
    while (text.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd entry{client, POLLIN, 0};
      if (::poll(&entry, 1, 20) <= 0) continue;
      ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    return text;
  }

  // Serves one connection at a time. The short poll returns every 10 ms when nobody connects, so
  // stop_ is noticed soon without a connection to wake the thread.
  void serve() {
    while (!stop_) {
      pollfd entry{listen_, POLLIN, 0};
      if (::poll(&entry, 1, 10) <= 0) continue;
      int client = ::accept(listen_, nullptr, nullptr);
      if (client < 0) continue;
      std::string head = readHead(client);
      std::string line = head.substr(0, head.find("\r\n"));
      {
        // The line is recorded before the answer goes out, so a test whose fetch has its answer
        // finds the request in requestLines().
        std::lock_guard<std::mutex> hold(lock_);
        lines_.push_back(line);
      }
      // Runs on the server's thread and outside the lock, so a slow handler does not block
      // requestLines().
      std::string answer = handler_(line);
      ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  }

  Handler handler_;
  int listen_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<std::string> lines_;
  std::thread thread_;
};

// The body is shaped like a real configuration text. A client that overlooked the status would
// fill its record from it, which the 404 test would notice.
const char kNotFound[] =
    "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n\r\nMain\tCookie\tfrom a 404 page\t";

struct Row {
  std::string handle;
  uint32_t number;
  std::string value;
};

// Plays both sides: basket_ stores the rows and answers requests, while checkout_ runs
// FetchConfiguration. The two are separate hosts, so what a test fetches has come over the socket.
class FetchConfigurationTest : public ::testing::Test {
 protected:
  FetchConfigurationTest() : server_([this](const std::string &line) { return answer(line); }) {}

  // The basket server: "GET /basket/<action>?<arguments> HTTP/1.0" runs the
  // action on the basket host; any other path is a 404.
  std::string answer(const std::string &line) {
    const std::string prefix = "GET /basket/";
    size_t end = line.rfind(" HTTP/1.0");
    // Another path, or a request line that does not end in the HTTP/1.0 form, gets the 404 text
    // and runs no action.
    if (line.compare(0, prefix.size(), prefix) != 0 || end == std::string::npos) return kNotFound;
    // For "GET /basket/ShoppingBasketConfigs?handle=Main HTTP/1.0" this leaves
    // "ShoppingBasketConfigs?handle=Main"; the part before the question mark is the action's name.
    std::string target = line.substr(prefix.size(), end - prefix.size());
    size_t question = target.find('?');
    std::string action = target.substr(0, question);
    kovhost::NameValueList arguments;
    if (question != std::string::npos) {
      std::string query = target.substr(question + 1);
      size_t start = 0;
      while (start <= query.size()) {
        size_t amp = query.find('&', start);
        // Without a further ampersand the length is npos, which takes the rest of the query.
        std::string pair = query.substr(start, amp == std::string::npos ? amp : amp - start);
        size_t equals = pair.find('=');
        // The pair is split first and decoded afterwards, so an encoded "&" or "=" inside a value
        // cannot cut it: "p%26ss" arrives whole as "p&ss".
        arguments.push_back(
            {PercentDecode(pair.substr(0, equals)),
             equals == std::string::npos ? "" : PercentDecode(pair.substr(equals + 1))});
        if (amp == std::string::npos) break;
        start = amp + 1;
      }
    }
    // The action's output already begins with its own status line and headers, so it is sent to
    // the client unchanged.
    return basket_.runAction(action, arguments).output;
  }

  void store(const std::vector<Row> &rows) {
    kovtest::RunResult run = RunInSession(basket_, [&rows](KOVRequest *request) {
      uint32_t table = 0;
      KOVResult result = KOVOpenOrDefineTable(request, KOVTable::kConfigs, &table);
      if (result != KOVResult::kOK) return result;
      for (const Row &row : rows) {
        result = row.number == 7000 ? CreateConfiguration(request, &table, kov(row.handle))
                                    : StoreConfigurationField(request, &table, kov(row.handle),
                                                              row.number, kov(row.value));
        if (result != KOVResult::kOK) break;
      }
      KOVCloseTable(request, &table);
      return result;
    });
    ASSERT_EQ(run.code, 0u);
  }

  struct Fetched {
    uint32_t code = 0;
    BasketConfiguration configuration;
    std::vector<kovhost::ErrorPage> errorPages;
  };

  // Runs one fetch on the checkout host. A preset is put into each field beforehand, so a test can
  // tell a record left alone from one that was emptied.
  Fetched fetch(const std::string &url, const std::string &handle,
                const KOVDatabaseLogin &login = KOVDatabaseLogin(),
                const std::string &preset = std::string()) {
    Fetched fetched;
    if (!preset.empty()) {
      for (uint32_t i = 0; i < BasketConfiguration::kFieldCount; ++i)
        fetched.configuration.field(i) = kov(preset);
    }
    // Only a request is set up here, not a database session: the checkout side asks the basket
    // server and reads no table of its own.
    kovtest::RunResult run = RunInRequest(checkout_, [&](KOVRequest *request) {
      return FetchConfiguration(request, kov(url), kov(handle), login, fetched.configuration);
    });
    fetched.code = run.code;
    fetched.errorPages = run.errorPages;
    return fetched;
  }

  kovtest::ModuleHarness basket_;
  kovtest::ModuleHarness checkout_;
  // Declared last and so destroyed first: its thread has ended before basket_, which answer() uses
  // on that thread, goes away.
  LoopbackServer server_;
};

TEST_F(FetchConfigurationTest, TheParsedRecordIsWhatWasStoredWithThePassphraseInClear) {
  // Long enough for the enciphered text to hold a CR LF line break.
  const std::string passphrase = "correct horse\tbattery staple, and then some more words";
  // The passphrase is stored enciphered, as 7070. In clear its tab would end the field early in
  // the tabbed text. The 7005 row of "Other" would show up as field 5 if the handles were mixed.
  std::vector<Row> rows = {{"Main", 7000, ""},
                           {"Main", 7001, "Cookie"},
                           {"Main", 7002, "Spring sale & more: 50% off"},
                           {"Main", 7003, "Authorize.Net"},
                           {"Main", 7004, " checked"},
                           {"Main", 7012, "Selective"},
                           {"Main", 7066, " checked"},
                           {"Main", 7069, "yes"},
                           {"Main", 7070, str(KOVEncipherValue(kov(passphrase)))},
                           {"Main", 7073, "Orders/2002"},
                           {"Other", 7000, ""},
                           {"Other", 7005, " checked"}};
  store(rows);
  // Starts out empty, so numbers with no row under "Main" are expected to come back empty.
  BasketConfiguration expected;
  for (const Row &row : rows) {
    if (row.handle == "Main")
      expected.SetField(row.number, kov(row.number == 7000 ? "Main" : row.value));
  }
  // Replaces the enciphered text set by the loop, because the fetch hands the passphrase over
  // deciphered.
  expected.pgpPassphrase = kov(passphrase);

  Fetched fetched = fetch(server_.url("/basket"), "Main");
  ASSERT_EQ(fetched.code, 0u);
  EXPECT_TRUE(fetched.errorPages.empty());
  for (uint32_t i = 0; i < BasketConfiguration::kFieldCount; ++i) {
    EXPECT_EQ(str(fetched.configuration.field(i)), str(expected.field(i)))
        << BasketConfiguration::fieldName(i);
  }
}

TEST_F(FetchConfigurationTest, HandlesAndLoginValuesTravelPercentEncoded) {
  auto shop = kovtest::FreshTestDatabase();
  basket_.host().addDataSource("my shop", {shop, "owner&co", "p&ss/w:rd~ =?"});
  const KOVDatabaseLogin login{"my shop", "owner&co", "p&ss/w:rd~ =?"};
  // The rows live in the named data source this time.
  kovtest::RunResult seeded = RunInRequest(basket_, [&](KOVRequest *request) {
    // The session is begun by hand, since RunInSession is given no login and the rows must land in
    // the named data source.
    if (KOVBeginDatabaseSession(request, login) != KOVResult::kOK) return KOVResult::kGeneral;
    uint32_t table = 0;
    KOVResult result = KOVOpenOrDefineTable(request, KOVTable::kConfigs, &table);
    // "a" is there to catch a missing encoding: a bare "&" would cut "a&b" down to "a", and the
    // fetch would return the note of the wrong handle.
    for (const char *handle : {"My Shop", "a&b", "a"}) {
      EXPECT_EQ(CreateConfiguration(request, &table, handle), KOVResult::kOK);
      EXPECT_EQ(
          StoreConfigurationField(request, &table, handle, 7002, KOVString("note of ") + handle),
          KOVResult::kOK);
    }
    KOVCloseTable(request, &table);
    KOVEndDatabaseSession(request);
    return result;
  });
  ASSERT_EQ(seeded.code, 0u);

  for (const char *handle : {"My Shop", "a&b", "a"}) {
    Fetched fetched = fetch(server_.url("/basket/"), handle, login);
    EXPECT_EQ(fetched.code, 0u);
    EXPECT_EQ(str(fetched.configuration.handle), handle);
    EXPECT_EQ(str(fetched.configuration.description), std::string("note of ") + handle);
  }
  // A space travels as %20, not as a plus sign, and the tilde is encoded too. Index 0 is the fetch
  // for "My Shop", the first in the loop.
  EXPECT_EQ(server_.requestLines()[0],
            "GET /basket/ShoppingBasketConfigs?handle=My%20Shop&odbcDataSource=my%20shop"
            "&odbcUsername=owner%26co&odbcPassword=p%26ss%2Fw%3Ard%7E%20%3D%3F HTTP/1.0");
}

TEST_F(FetchConfigurationTest, WithAndWithoutTrailingSlashTheRequestIsTheSame) {
  store({{"Main", 7000, ""}});
  EXPECT_EQ(str(fetch(server_.url("/basket"), "Main").configuration.handle), "Main");
  EXPECT_EQ(str(fetch(server_.url("/basket/"), "Main").configuration.handle), "Main");
  auto lines = server_.requestLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], lines[1]);
  // An empty login is still sent as three arguments with empty values instead of being left out.
  EXPECT_EQ(lines[0],
            "GET /basket/ShoppingBasketConfigs?handle=Main&odbcDataSource=&odbcUsername="
            "&odbcPassword= HTTP/1.0");
}

TEST_F(FetchConfigurationTest, A404AnswerIsReportedAndLeavesTheRecordAlone) {
  // The path does not start with /basket/, so the server answers with kNotFound.
  Fetched fetched = fetch(server_.url("/no-basket-here"), "Main", KOVDatabaseLogin(), "kept");
  EXPECT_EQ(fetched.code, KOV_RESULT_INVALID_PARAMETER);
  ASSERT_EQ(fetched.errorPages.size(), 1u);
  EXPECT_EQ(fetched.errorPages[0].message, "The \"shoppingBasketURL\" parameter value is invalid.");
  EXPECT_EQ(fetched.errorPages[0].suggestion,
            "Please set the \"shoppingBasketURL\" parameter equal to a valid URL.");
  // An error leaves the record as the caller had it, not half filled and not emptied.
  for (uint32_t i = 0; i < BasketConfiguration::kFieldCount; ++i)
    EXPECT_EQ(str(fetched.configuration.field(i)), "kept");
}

TEST_F(FetchConfigurationTest, AnUnreachableServerGivesAnAllEmptyRecord) {
  // Bound but not listening: the connection is refused.
  int bound = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, ::bind(bound, reinterpret_cast<sockaddr *>(&address), sizeof address));
  // The bind asked for port 0, which lets the system choose a free one; getsockname then tells
  // which. The socket stays open during the fetch so that nothing else can take the port.
  socklen_t size = sizeof address;
  ::getsockname(bound, reinterpret_cast<sockaddr *>(&address), &size);
  std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/basket";
  Fetched fetched = fetch(url, "Main", KOVDatabaseLogin(), "stale");
  ::close(bound);
  // Unlike the 404 answer, a refused connection counts as success without an error page, and the
  // preset "stale" is wiped. A caller sees the failure only in the empty fields.
  EXPECT_EQ(fetched.code, 0u);
  EXPECT_TRUE(fetched.errorPages.empty());
  for (uint32_t i = 0; i < BasketConfiguration::kFieldCount; ++i)
    EXPECT_EQ(str(fetched.configuration.field(i)), "") << i;
}

TEST(ConfigurationWireTest, ParsingFillsAll74FieldsFromTheTabbedText) {
  BasketConfiguration configuration;
  // Old values show whether parsing also clears the fields for which the text has no value.
  for (uint32_t i = 0; i < BasketConfiguration::kFieldCount; ++i) configuration.field(i) = "old";
  ParseConfiguration("Main\tCookie\t\t\t\t\t\t\t\t\t\t\tSelective\t", configuration);
  EXPECT_EQ(str(configuration.handle), "Main");
  EXPECT_EQ(str(configuration.tokenStorageMethod), "Cookie");
  EXPECT_EQ(str(configuration.infoGatheringMethod), "Selective");
  // The text ends after field 12. Fields 2 to 11 are empty between its tabs and 13 to 73 are past
  // its end, yet both kinds must come out empty.
  for (uint32_t i = 2; i < BasketConfiguration::kFieldCount; ++i) {
    if (i != BasketConfiguration::kInfoGatheringMethod) {
      EXPECT_EQ(str(configuration.field(i)), "") << i;
    }
  }

  std::string many;
  // Eighty values for 74 fields: "v73" lands in the last one, and "v74" to "v79" are dropped.
  for (int i = 0; i < 80; ++i) many += "v" + std::to_string(i) + "\t";
  ParseConfiguration(kov(many), configuration);
  EXPECT_EQ(str(configuration.handle), "v0");
  EXPECT_EQ(str(configuration.outputFolderName), "v73");
  EXPECT_EQ(str(configuration.pgpPassphrase), "");  // "v70" does not decipher
}

TEST(ConfigurationWireTest, OnlyNumbersOfTheRecordAreSet) {
  BasketConfiguration configuration;
  // 6999 and 7074 lie just outside the record's range. Zero checks the far end, where subtracting
  // 7000 from an unsigned number would wrap round.
  configuration.SetField(6999, "x");
  configuration.SetField(7074, "x");
  configuration.SetField(0, "x");
  for (uint32_t i = 0; i < BasketConfiguration::kFieldCount; ++i)
    EXPECT_TRUE(configuration.field(i).isEmpty());
  configuration.SetField(7073, "Orders");
  configuration.SetField(7000, "Main");
  EXPECT_EQ(str(configuration.outputFolderName), "Orders");
  EXPECT_EQ(str(configuration.handle), "Main");
  EXPECT_STREQ(BasketConfiguration::fieldName(70), "pgpPassphrase");
  // The index, its name and the number 7070 have to agree, as the enciphered passphrase is found
  // by this position.
  EXPECT_EQ(BasketConfiguration::kPgpPassphrase, 70u);
}

TEST(ConfigurationWireTest, FieldNameSetsFollowThePostArgumentSet) {
  struct Case {
    const char *set;
    const char *cardNumber;
    const char *shippingEmail;
  };
  // Only "Authorize.Net" with its dot, in either letter case, selects the x_ names. The spelling
  // without the dot, another set's name and an empty one get the CCNUMBER family.
  const Case cases[] = {
      {"Authorize.Net", "x_Card_Num", "x_Ship_To_Email"},
      {"AUTHORIZE.NET", "x_Card_Num", "x_Ship_To_Email"},
      {"AuthorizeNet", "CCNUMBER", "sEMAIL"},
      {"Access Point", "CCNUMBER", "sEMAIL"},
      {"", "CCNUMBER", "sEMAIL"},
  };
  for (const Case &c : cases) {
    BasketConfiguration configuration;
    configuration.postArgumentSet = c.set;
    CustomerFieldNames names;
    SelectCustomerFieldNames(configuration, names);
    EXPECT_EQ(str(names.cardNumber), c.cardNumber) << c.set;
    EXPECT_EQ(str(names.shippingEmail), c.shippingEmail) << c.set;
    // Slot 2 and the cardNumber member must give the same name, so access by index and by member
    // stay in step.
    EXPECT_EQ(str(names.slot(2)), c.cardNumber);
  }
  // No postArgumentSet is assigned, so this record takes the same path as the empty case above.
  BasketConfiguration access;
  CustomerFieldNames names;
  SelectCustomerFieldNames(access, names);
  EXPECT_EQ(str(names.paymentMethod), "PAYMENTMETHOD");
  EXPECT_EQ(str(names.billingAddress), "bADDRESS1");
  EXPECT_EQ(str(names.shippingName), "sNAME");
}

}  // namespace
