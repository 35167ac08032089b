// kovhost over HTTPS with a self-signed certificate made here by openssl,
// checked by a client that trusts only that certificate; a key that does not
// fit stops the start. Every answer, over TLS or not, carries the protective
// headers, and the admin pages are not cached.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "kovhost_process.h"

namespace {

namespace fs = std::filesystem;
using kovtest::KovhostProcess;

// A self-signed certificate for 127.0.0.1 and its key; false when openssl
// failed.
bool MakeCertificate(const fs::path &folder, const std::string &name) {
  // The shell opens the log redirection before openssl runs, so the folder has to exist by then.
  // An existing folder is accepted, which lets a second certificate be made beside the first.
  fs::create_directories(folder);
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
      "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
      (folder / (name + ".key")).string() + "' -out '" + (folder / (name + ".crt")).string() +
      "' > '" + (folder / (name + ".log")).string() + "' 2>&1";
  return std::system(command.c_str()) == 0;
}

void ExpectProtectiveHeaders(const httplib::Result &answer, const std::string &what) {
  // A fatal check here leaves only this helper, not the calling test, so a caller that reads the
  // answer itself has to check it as well.
  ASSERT_TRUE(answer) << what;
  EXPECT_EQ(answer->get_header_value("X-Content-Type-Options"), "nosniff") << what;
  EXPECT_EQ(answer->get_header_value("Referrer-Policy"), "same-origin") << what;
  const std::string policy = answer->get_header_value("Content-Security-Policy");
  // Each part is looked for as a substring, so the policy may order its directives freely and hold
  // further ones.
  for (const char *part : {"default-src 'self'", "frame-ancestors 'none'", "object-src 'none'"}) {
    EXPECT_NE(policy.find(part), std::string::npos) << what << ": " << policy;
  }
  // Without a script-src directive, scripts fall under default-src 'self'; a script-src would
  // replace that rule for them.
  EXPECT_EQ(policy.find("script-src"), std::string::npos) << "scripts only from the site";
}

class TlsServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running. The server is not started here
    // because each test needs its own options.
    ASSERT_TRUE(MakeCertificate(certificates(), "site"))
        << kovtest::ReadWholeFile(certificates() / "site.log");
    server_.writeSite("index.html", "<p id=home>home</p>");
    server_.writeSite("style.css", "p { color: #222 }");
    server_.writeSite("admin/index.html", "<p>admin</p>");
  }
  fs::path certificates() const { return server_.root() / "tls"; }
  // Only the key's name varies and the certificate is always site.crt, so tlsOptions("other")
  // yields a pair that does not match.
  std::vector<std::string> tlsOptions(const std::string &key = "site") const {
    return {"--tls-certificate", (certificates() / "site.crt").string(), "--tls-key",
            (certificates() / (key + ".key")).string()};
  }
  // Trusts the site's certificate, and only that one.
  std::unique_ptr<httplib::SSLClient> client() const {
    // The port is read when the client is made, so the tests call this only after start() has
    // succeeded.
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", server_.port());
    client->set_ca_cert_path((certificates() / "site.crt").c_str());
    client->enable_server_certificate_verification(true);
    client->set_read_timeout(30, 0);
    return client;
  }

  KovhostProcess server_;
};

TEST_F(TlsServer, PagesAreServedOverTlsWithTheGivenCertificate) {
  ASSERT_TRUE(server_.start(tlsOptions()));
  EXPECT_NE(server_.output().find("kovhost listening on https://127.0.0.1:"), std::string::npos)
      << server_.output();
  std::unique_ptr<httplib::SSLClient> secure = client();
  httplib::Result page = secure->Get("/index.html");
  ASSERT_TRUE(page) << httplib::to_string(page.error());
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->body, "<p id=home>home</p>");
  ExpectProtectiveHeaders(page, "page over TLS");
  EXPECT_EQ(secure->get_openssl_verify_result(), X509_V_OK);

  // A client that trusts no such certificate gets no page.
  httplib::SSLClient doubting("127.0.0.1", server_.port());
  doubting.enable_server_certificate_verification(true);
  // The CA file does not exist, so this client has nothing to trust the server's certificate by,
  // and the request has to end without a response.
  doubting.set_ca_cert_path((server_.root() / "no-such-ca.crt").c_str());
  EXPECT_FALSE(doubting.Get("/index.html"));
  // Nor does one that speaks plain HTTP to the TLS port.
  httplib::Client plain("127.0.0.1", server_.port());
  // The server may wait for a TLS handshake that never comes, so a short limit keeps the test from
  // hanging. Both no answer at all and an answer other than 200 are accepted.
  plain.set_read_timeout(5, 0);
  httplib::Result cleartext = plain.Get("/index.html");
  EXPECT_TRUE(!cleartext || cleartext->status != 200);
  EXPECT_EQ(server_.stop(), 0) << server_.errors();
}

TEST_F(TlsServer, AKeyThatIsNotTheCertificatesStopsTheStart) {
  ASSERT_TRUE(MakeCertificate(certificates(), "other"));
  // The two refusals have different exit codes: 1 when the certificate and key cannot be used
  // together, 2 when the options themselves are incomplete.
  EXPECT_EQ(server_.startExpectingExit(tlsOptions("other")), 1);
  EXPECT_NE(server_.errors().find("kovhost: cannot serve HTTPS with the certificate"),
            std::string::npos)
      << server_.errors();
  EXPECT_EQ(server_.startExpectingExit({"--tls-certificate", "site.crt"}), 2);
  EXPECT_NE(server_.errors().find("TLS needs both --tls-certificate and --tls-key"),
            std::string::npos)
      << server_.errors();
}

TEST_F(TlsServer, EveryAnswerCarriesTheProtectiveHeadersAndAdminPagesAreNotKept) {
  // One process object is started twice on the same site, first over plain HTTP and then over TLS,
  // so stop() at the end of each round has to come before the next start.
  for (const bool tls : {false, true}) {
    ASSERT_TRUE(server_.start(tls ? tlsOptions() : std::vector<std::string>{}));
    // Printed on the first start only, and kept.
    const std::string password = server_.adminPassword();
    // The parameter is auto&& so that one body takes both the TLS client and whatever client() of
    // the server returns.
    auto check = [&](auto &&connection) {
      const std::string what = tls ? "https " : "http ";
      ExpectProtectiveHeaders(connection.Get("/index.html"), what + "page");
      ExpectProtectiveHeaders(connection.Get("/style.css"), what + "static file");
      ExpectProtectiveHeaders(connection.Get("/missing.html"), what + "404");
      ExpectProtectiveHeaders(connection.Get("/kov/actions/NoSuchAction"), what + "action");
      // Credentials are set only now, so the four requests above are made without them.
      connection.set_basic_auth("admin", password.c_str());
      httplib::Result admin = connection.Get("/admin/index.html");
      ExpectProtectiveHeaders(admin, what + "admin page");
      ASSERT_TRUE(admin);
      EXPECT_EQ(admin->status, 200) << what;
      EXPECT_EQ(admin->get_header_value("Cache-Control"), "no-store") << what;
    };
    if (tls) {
      // The temporary unique_ptr lives until the end of this full expression, so the client
      // outlasts the whole check.
      check(*client());
    } else {
      check(server_.client());
    }
    EXPECT_EQ(server_.stop(), 0) << server_.errors();
  }
}

}  // namespace
