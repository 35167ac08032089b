// kovhost's cipher key: made on the first start and kept in the data folder,
// never the build's public default, and a malformed key anywhere stops the
// server. A visitor who enciphers their own product input gets nothing into
// the basket.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <string>

#include "foundation/crypto/cipher_key.h"
#include "foundation/crypto/stored_value_cipher.h"
#include "kovhost_process.h"
#include "shop/buy_me_payload.h"

namespace {

using kovtest::KovhostProcess;
namespace fs = std::filesystem;

constexpr char kProductPage[] =
    "<kovBuyMe productID=\"HOODIE\" name=\"Harbour hoodie\" price=\"39.00\" mode=\"hidden\">";
constexpr char kBasketPage[] =
    "<kovShoppingBasket handle=\"shop\">[&kovDBFieldProductID;|&kovSBItemTotal;]"
    "</kovShoppingBasket>total=<kovGet name=\"kovSBTotal\">";

std::string InputName(const std::string &page) {
  std::smatch match;
  if (!std::regex_search(page, match, std::regex("name=\"(kovBuyMe=[^\"]+)\""))) return "";
  return match[1];
}

std::string KeyBytes(const std::string &hex) {
  KOVCipherKey key;
  if (!KOVParseCipherKey(hex.c_str(), &key)) return "";
  return std::string(reinterpret_cast<const char *>(key.bytes), KOVCipherKey::kLength);
}

// What a visitor who knows (or guesses) a key can post: the hoodie's
// payload with a price of their choosing, enciphered under that key.
std::string ForgedInput(const std::string &keyBytes, const std::string &price) {
  KOVBuyMePayload payload;
  payload.setField(KOVBuyMePayload::kProductID, KOVString("HOODIE"));
  payload.setField(KOVBuyMePayload::kName, KOVString("Harbour hoodie"));
  payload.setField(KOVBuyMePayload::kPrice, KOVString(price.c_str()));
  KOVString key(keyBytes.data(), static_cast<uint32_t>(keyBytes.size()));
  KOVString cipher = KOVEncipherValue(payload.text(), key);
  return "kovBuyMe=" + std::string(cipher.text(), cipher.length());
}

class CipherKeyServer : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("KOV_CIPHER_KEY");
    server.writeSite("product.html", kProductPage);
    server.writeSite("basket.html", kBasketPage);
  }

  std::string productInput() {
    httplib::Result page = server.client().Get("/product.html");
    EXPECT_TRUE(page);
    return page ? InputName(page->body) : std::string();
  }

  // The basket page after posting `input` with quantity 1 for `token`.
  std::string post(const std::string &token, const std::string &input) {
    httplib::Result answer =
        server.client().Post(("/basket.html?kovToken=" + token).c_str(),
                             kovtest::FormBody({{input, "1"}}), kovtest::kFormType);
    EXPECT_TRUE(answer);
    return answer ? answer->body : std::string();
  }

  KovhostProcess server;
};

TEST_F(CipherKeyServer, FirstStartMakesAPrivateKeyThatLaterStartsKeep) {
  ASSERT_TRUE(server.start());
  const fs::path keyFile = server.data() / "cipher-key";
  struct stat info;
  ASSERT_EQ(stat(keyFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string key = kovtest::ReadWholeFile(keyFile);
  EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{32}\n"))) << key;
  EXPECT_NE(KeyBytes(key.substr(0, 32)), KeyBytes("00000000000000000000000000000000"));
  const KOVCipherKey builtIn = KOVDefaultCipherKey();
  EXPECT_NE(KeyBytes(key.substr(0, 32)),
            std::string(reinterpret_cast<const char *>(builtIn.bytes), KOVCipherKey::kLength));
  const std::string input = productInput();
  ASSERT_FALSE(input.empty());
  ASSERT_EQ(server.stop(), 0);

  // The product page a visitor loaded before a restart still works after it.
  ASSERT_TRUE(server.start());
  EXPECT_EQ(kovtest::ReadWholeFile(keyFile), key);
  EXPECT_EQ(post("RESTART1", input), "[HOODIE|39.00]total=39.00");
  EXPECT_EQ(server.stop(), 0);
}

TEST_F(CipherKeyServer, InputsForgedUnderTheBuiltInKeyAddNothing) {
  ASSERT_TRUE(server.start());
  const KOVCipherKey builtIn = KOVDefaultCipherKey();
  const std::string builtInKey(reinterpret_cast<const char *>(builtIn.bytes),
                               KOVCipherKey::kLength);
  EXPECT_EQ(post("FORGED1", ForgedInput(builtInKey, "0.01")), "total=0.00");
  EXPECT_EQ(post("FORGED1", ForgedInput(builtInKey, "-50")), "total=0.00");
  // The page's own input is accepted, so the server does serve baskets.
  EXPECT_EQ(post("GENUINE1", productInput()), "[HOODIE|39.00]total=39.00");
  EXPECT_EQ(server.stop(), 0);
}

TEST_F(CipherKeyServer, EvenTheServersOwnKeyCannotMakeANegativePrice) {
  ASSERT_TRUE(server.start());
  const std::string key =
      KeyBytes(kovtest::ReadWholeFile(server.data() / "cipher-key").substr(0, 32));
  ASSERT_FALSE(key.empty());
  EXPECT_EQ(post("LEAKED1", ForgedInput(key, "-50")), "total=0.00");
  // The same key and a plain price: the forging itself is right.
  EXPECT_EQ(post("LEAKED2", ForgedInput(key, "1.50")), "[HOODIE|1.50]total=1.50");
  EXPECT_EQ(server.stop(), 0);
}

TEST_F(CipherKeyServer, TheSettingAndTheEnvironmentComeBeforeTheKeyFile) {
  const std::string settingKey = "00112233445566778899aabbccddeeff";
  const std::string environmentKey = "ffeeddccbbaa99887766554433221100";
  ASSERT_TRUE(server.start({"--cipher-key", settingKey}));
  EXPECT_EQ(post("SETTING1", ForgedInput(KeyBytes(settingKey), "2")), "[HOODIE|2.00]total=2.00");
  ASSERT_EQ(server.stop(), 0);
  // A key given by the operator makes no key file.
  EXPECT_FALSE(fs::exists(server.data() / "cipher-key"));

  setenv("KOV_CIPHER_KEY", environmentKey.c_str(), 1);
  const bool started = server.start();
  unsetenv("KOV_CIPHER_KEY");
  ASSERT_TRUE(started);
  EXPECT_EQ(post("ENV1", ForgedInput(KeyBytes(environmentKey), "3")), "[HOODIE|3.00]total=3.00");
  EXPECT_EQ(server.stop(), 0);
}

// Runs kovhost with `arguments` under `environment` (an env(1) command line).
int RunForStatus(const std::string &environment, const std::string &arguments,
                 std::string *output) {
  const std::string command = environment + " " KOV_BINARY_DIR "/kovhost " + arguments + " 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(CipherKeyServer, AMalformedKeyAnywhereStopsTheServer) {
  const std::string common = "--site " + server.site().string() + " --data " +
                             server.data().string() + " --port 0 --module " KOV_LIBRARY_PATH;
  const fs::path config = server.root() / "kovhost.conf";
  kovtest::WriteWholeFile(config, "cipher-key = 0011223344556677\n");
  struct Case {
    std::string environment;
    std::string arguments;
    std::string complaint;
  } cases[] = {
      {"env -u KOV_CIPHER_KEY", "--config " + config.string(), "32 hexadecimal digits"},
      {"env -u KOV_CIPHER_KEY", "--cipher-key 00112233445566778899aabbccddeefg",
       "32 hexadecimal digits"},
      {"env KOV_CIPHER_KEY=not-a-key", "", "KOV_CIPHER_KEY must be 32 hexadecimal digits"},
      {"env KOV_CIPHER_KEY=", "", "KOV_CIPHER_KEY must be 32 hexadecimal digits"},
  };
  for (const Case &c : cases) {
    std::string output;
    EXPECT_NE(RunForStatus(c.environment, common + " " + c.arguments, &output), 0) << c.arguments;
    EXPECT_NE(output.find(c.complaint), std::string::npos) << c.arguments << ": " << output;
    EXPECT_EQ(output.find("listening"), std::string::npos) << output;
  }

  // A damaged key file is not replaced by a new key: baskets and protected
  // options made under the old one would be lost without a word.
  fs::create_directories(server.data());
  kovtest::WriteWholeFile(server.data() / "cipher-key", "0123456789abcdef\n");
  std::string output;
  EXPECT_NE(RunForStatus("env -u KOV_CIPHER_KEY", common, &output), 0);
  EXPECT_NE(output.find("does not hold a cipher key"), std::string::npos) << output;
  EXPECT_EQ(kovtest::ReadWholeFile(server.data() / "cipher-key"), "0123456789abcdef\n");
}

}  // namespace
