// Administration access over HTTP: Basic credentials from the generated
// credentials file, same-origin POSTs, and the region-property editor
// storing the module's switches in the database across a restart.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "kovhost_process.h"

namespace {

using kovtest::KovhostProcess;

// The same page goes into the root and into /sale/, so that a switch set for one folder can be
// seen to leave the other alone.
const char kProductPage[] =
    "<form method=post action=basket.html><kovBuyMe productID=\"P1\" price=\"1\"></form>";

// Starts a server with admin pages and keeps the password it generated. admin() hands out clients
// that know it, while server.client() gives anonymous ones.
class AdminServer : public ::testing::Test {
 protected:
  void SetUp() override {
    server.writeSite("admin/index.html", "<h1>Shop administration</h1>");
    server.writeSite("admin/notes.txt", "owner only");
    server.writeSite("product.html", kProductPage);
    server.writeSite("sale/product.html", kProductPage);
    ASSERT_TRUE(server.start());
    password = server.adminPassword();
    // Stops the test here if no password was found, because what follows would fail for that
    // reason alone.
    ASSERT_GE(password.size(), 16u) << server.output();
  }
  void TearDown() override { EXPECT_EQ(server.stop(), 0) << server.errors(); }

  httplib::Client admin() {
    httplib::Client client = server.client();
    client.set_basic_auth("admin", password.c_str());
    return client;
  }

  KovhostProcess server;
  std::string password;
};

// The order of the paths matters: the wrong password gets its 401 at the first path and 429 at the
// later ones. Requests without credentials still get 401 after those failures, so they are not
// held back. /ADMIN/ shows that letter case opens no way around the check.
TEST_F(AdminServer, AdminPagesNeedTheGeneratedCredentials) {
  for (const char *path : {"/admin/", "/admin/index.html", "/admin/notes.txt", "/ADMIN/notes.txt",
                           "/kov/region-editor"}) {
    httplib::Result anonymous = server.client().Get(path);
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->status, 401) << path;
    EXPECT_EQ(anonymous->get_header_value("WWW-Authenticate").rfind("Basic realm=", 0), 0u);
    EXPECT_EQ(anonymous->body.find("owner only"), std::string::npos);

    httplib::Client wrong = server.client();
    wrong.set_basic_auth("admin", (password + "x").c_str());
    httplib::Result refused = wrong.Get(path);
    ASSERT_TRUE(refused);
    // After the first failure the next checks wait: 429, the page unseen.
    EXPECT_EQ(refused->status, path == std::string("/admin/") ? 401 : 429) << path;
    EXPECT_EQ(refused->body.find("owner only"), std::string::npos);
  }
  // Outlasts the wait that follows a failed check, so that the right password is looked at.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  httplib::Result page = admin().Get("/admin/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->body, "<h1>Shop administration</h1>");

  // The file keeps only a salted hash.
  const std::string credentials = kovtest::ReadWholeFile(server.data() / "admin-credentials");
  EXPECT_NE(credentials.find("admin:pbkdf2-sha256:"), std::string::npos);
  EXPECT_EQ(credentials.find(password), std::string::npos);
}

// The credentials are right in each case; the headers alone decide. With neither Origin nor
// Referer the post is refused. One Referer carries the server's own host in its path, which a
// plain text search would accept.
TEST_F(AdminServer, AdminPostsMustComeFromThisSite) {
  struct Case {
    httplib::Headers headers;
    int status;
  } cases[] = {
      {{}, 403},
      {{{"Origin", "http://evil.example"}}, 403},
      {{{"Origin", "null"}}, 403},
      {{{"Referer", "http://evil.example/" + server.host() + "/admin/"}}, 403},
      // The Origin decides when there is one.
      {{{"Origin", "http://evil.example"}, {"Referer", server.origin() + "/admin/"}}, 403},
      {{{"Origin", server.origin()}}, 200},
      {{{"Referer", server.origin() + "/admin/index.html"}}, 200},
  };
  for (const Case &c : cases) {
    httplib::Client client = admin();
    // The Basic credentials are kept apart from the default headers in httplib, so they survive
    // this.
    client.set_default_headers({});  // only the case's own headers
    httplib::Result answer =
        client.Post("/admin/index.html", c.headers, "a=1", "application/x-www-form-urlencoded");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status)
        << (c.headers.empty() ? "no origin" : c.headers.begin()->second);
  }
}

TEST_F(AdminServer, RegionEditorSwitchesTagsPerFolderAndKeepsThemAcrossARestart) {
  httplib::Result editor = admin().Get("/kov/region-editor");
  ASSERT_TRUE(editor);
  ASSERT_EQ(editor->status, 200);
  // Before anything is saved the buy-me tag is switched on.
  EXPECT_NE(editor->body.find("name=\"kovBuyMe\" value=\"yes\" CHECKED"), std::string::npos)
      << editor->body;
  EXPECT_NE(editor->body.find("<option>/sale/</option>"), std::string::npos);

  // Only kovShoppingBasket stays ticked: the buy-me tag is off in "/".
  httplib::Result saved =
      admin().Post("/kov/region-editor?region=/", httplib::Headers{{"Origin", server.origin()}},
                   "kovShoppingBasket=yes", "application/x-www-form-urlencoded");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->status, 303);
  // Its empty body would untick the tags for /sale/. The page there, checked below, still shows
  // the buy-me input.
  httplib::Result crossSite = admin().Post("/kov/region-editor?region=/sale/",
                                           httplib::Headers{{"Origin", "http://evil.example"}}, "",
                                           "application/x-www-form-urlencoded");
  ASSERT_TRUE(crossSite);
  EXPECT_EQ(crossSite->status, 403);

  // The input's name begins with "kovBuyMe=" once the tag has been evaluated. A request that fails
  // counts as not shown.
  auto buyMeShown = [this](const char *path) {
    httplib::Result page = server.client().Get(path);
    return page && page->body.find("kovBuyMe=") != std::string::npos;
  };
  EXPECT_FALSE(buyMeShown("/product.html"));
  // Switching the tag off in "/" does not reach the subfolder.
  EXPECT_TRUE(buyMeShown("/sale/product.html"));

  ASSERT_EQ(server.stop(), 0);
  ASSERT_TRUE(server.start());
  // The second start finds the credentials file and prints no new password, so the one read in
  // SetUp still opens the editor below.
  EXPECT_EQ(server.output().find("admin password:"), std::string::npos);
  EXPECT_FALSE(buyMeShown("/product.html"));
  EXPECT_TRUE(buyMeShown("/sale/product.html"));
  httplib::Result after = admin().Get("/kov/region-editor?region=/");
  ASSERT_TRUE(after);
  // The closing bracket right after the value means that the box is not ticked.
  EXPECT_NE(after->body.find("name=\"kovBuyMe\" value=\"yes\">"), std::string::npos);
  EXPECT_NE(after->body.find("name=\"kovShoppingBasket\" value=\"yes\" CHECKED"),
            std::string::npos);
}

}  // namespace
