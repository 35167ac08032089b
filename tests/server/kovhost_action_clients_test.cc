// Who may call the module's actions: the configuration action lists every
// shop's options, so only the clients --action-clients lists (by default
// this machine) get an answer; anyone else gets 403.
#include <gtest/gtest.h>

#include <string>

#include "app/http/client_allow_list.h"
#include "kovhost_process.h"
#include "raw_http.h"

namespace {

using kovhost::ClientAllowList;
using kovtest::KovhostProcess;

// One configuration, 'shop', in two rows. The tests look for 'shop' in an admitted answer and for
// the absence of 'Cookie' in a refused one.
const char kFirstStart[] = R"sql(
CREATE TABLE "__KOVDB__SB_Configs__" (KOVIDFIELD INTEGER PRIMARY KEY AUTOINCREMENT,
  "SB Handle" TEXT, "Name" INTEGER, "Value" TEXT);
INSERT INTO "__KOVDB__SB_Configs__" ("SB Handle", "Name", "Value") VALUES
  ('shop', 7000, 'shop'), ('shop', 7001, 'Cookie');
)sql";

// The configuration action as `source` asks for it.
std::string AskForConfigurations(const KovhostProcess &server, const std::string &source) {
  kovtest::RawConnection connection(source);
  // A failed connection comes back as text, so the caller's failure message shows it in place of
  // an answer.
  if (!connection.connectTo(server.port())) return "cannot connect from " + source;
  connection.send("GET /kov/actions/ShoppingBasketConfigs?handle= HTTP/1.1\r\nHost: " +
                  server.host() + "\r\nConnection: close\r\n\r\n");
  return connection.receiveAll();
}

TEST(ActionClients, OnlyListedClientsGetTheActions) {
  KovhostProcess server;
  server.writeSite("setup/first-start.sql", kFirstStart);
  server.writeSite("index.html", "<p>shop</p>");
  // The blank after the comma belongs to the test: entries may be spaced.
  ASSERT_TRUE(server.start({"--action-clients", "127.0.0.1, ::1"}));

  const std::string listed = AskForConfigurations(server, "127.0.0.1");
  EXPECT_EQ(kovtest::StatusOf(listed), 200) << listed;
  EXPECT_NE(listed.find("shop"), std::string::npos) << listed;

  const std::string other = AskForConfigurations(server, "127.0.0.2");
  EXPECT_EQ(kovtest::StatusOf(other), 403) << other;
  // A refusal must not carry configuration values along with its 403.
  EXPECT_EQ(other.find("Cookie"), std::string::npos) << other;
  // The rest of the site is everyone's.
  kovtest::RawConnection page("127.0.0.2");
  ASSERT_TRUE(page.connectTo(server.port()));
  page.send("GET /index.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(kovtest::StatusOf(page.receiveAll()), 200);

  // The log is read after the server has stopped, when the refusal has been written.
  EXPECT_EQ(server.stop(), 0);
  EXPECT_NE(server.errors().find("action refused to 127.0.0.2"), std::string::npos)
      << server.errors();
}

TEST(ActionClients, TheDefaultIsThisMachine) {
  KovhostProcess server;
  server.writeSite("setup/first-start.sql", kFirstStart);
  ASSERT_TRUE(server.start());
  EXPECT_EQ(kovtest::StatusOf(AskForConfigurations(server, "127.0.0.1")), 200);
  EXPECT_EQ(kovtest::StatusOf(AskForConfigurations(server, "127.0.0.2")), 200);
  EXPECT_EQ(server.stop(), 0);
  ASSERT_TRUE(server.start({"--action-clients", "192.0.2.10"}));
  EXPECT_EQ(kovtest::StatusOf(AskForConfigurations(server, "127.0.0.1")), 403);
  EXPECT_EQ(server.stop(), 0);
}

TEST(ActionClients, ListsReadAddressesAndPrefixesOfBothFamilies) {
  ClientAllowList list;
  std::string error;
  ASSERT_TRUE(ClientAllowList::Parse(" 10.1.0.0/16,192.0.2.7 , 2001:db8::/32,::1", &list, &error))
      << error;
  const struct {
    const char *address;
    bool allowed;
  } cases[] = {
      {"10.1.200.3", true},
      {"10.2.0.1", false},
      {"192.0.2.7", true},
      {"192.0.2.8", false},
      {"::ffff:10.1.0.9", true},
      {"::ffff:10.2.0.9", false},
      {"2001:db8:ffff::1", true},
      {"2001:db9::1", false},
      {"::1", true},
      {"::2", false},
      {"", false},
      {"localhost", false},
      {"10.1.0.0/16", false},
  };
  for (const auto &c : cases) EXPECT_EQ(list.allows(c.address), c.allowed) << c.address;

  ClientAllowList all;
  ASSERT_TRUE(ClientAllowList::Parse("0.0.0.0/0", &all, &error));
  EXPECT_TRUE(all.allows("203.0.113.5"));
  // A prefix of length 0 covers its own family alone: the IPv4 one admits no IPv6 client.
  EXPECT_FALSE(all.allows("2001:db8::1"));
  ASSERT_TRUE(ClientAllowList::Parse("10.0.0.1/31", &all, &error));
  EXPECT_TRUE(all.allows("10.0.0.0"));
  EXPECT_FALSE(all.allows("10.0.0.2"));

  // A list naming no address is an error, and so is a good entry beside a bad one. Prefix lengths
  // end at 32 for IPv4 and 128 for IPv6.
  for (const char *bad : {"", " , ", "banana", "10.0.0.0/33", "::1/129", "10.0.0.0/", "10.0.0/8",
                          "10.0.0.1/x", "127.0.0.1,nope"}) {
    ClientAllowList untouched;
    EXPECT_FALSE(ClientAllowList::Parse(bad, &untouched, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(ActionClients, AMalformedListStopsTheServer) {
  KovhostProcess server;
  // The shell joins standard error to the pipe, because the complaint about the list is looked for
  // in the text read here.
  const std::string command = std::string(KOV_BINARY_DIR "/kovhost --site ") +
                              server.site().string() + " --action-clients 10.0.0.0/40 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[1024];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  // pclose waits for the process and returns its wait status, from which WEXITSTATUS takes the
  // exit code.
  const int status = pclose(pipe);
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_NE(output.find("not an address or address/prefix: 10.0.0.0/40"), std::string::npos)
      << output;
}

}  // namespace
