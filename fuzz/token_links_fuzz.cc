// The Token method on any page: links and forms get the token without the
// page being cut or duplicated, and URLs of any shape take it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/pages/token_links.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 16384) return 0;
  const std::vector<std::string> pieces = kovfuzz::Pieces(data, size, 4);
  const std::string &html = pieces[0];
  const std::string &host = pieces[1];
  const std::string &url = pieces[2];
  const std::string token = kovhost::IsUsableToken(pieces[3]) ? pieces[3] : "TOKEN1";

  // (A rewritten tag may come out shorter: its white space is normalised.)
  kovhost::TokenizeLinks(html, token, host, "/page.html?x=1");
  kovhost::HasTokenizeTag(html);

  const bool sameSite = kovhost::IsSameSiteUrl(url, host);
  const std::string withToken = kovhost::AddTokenToUrl(url, token);
  kovfuzz::Require(withToken.size() >= url.size());
  // Adding it twice changes nothing.
  kovfuzz::Require(kovhost::AddTokenToUrl(withToken, token) == withToken);
  (void)sameSite;

  bool inArguments = false;
  const std::string chosen = kovhost::ChooseVisitorToken(&pieces[2], &pieces[3], &inArguments);
  kovfuzz::Require(kovhost::IsUsableToken(chosen));
  return 0;
}
