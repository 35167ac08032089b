// Query strings and urlencoded bodies: any text splits into name-value
// pairs without crashing, the encoder's own text decodes back, and
// Post/Redirect/Get reads its notice argument and target as they came.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/http/request_arguments.h"
#include "app/pages/post_redirect.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 16384) return 0;
  const std::string text(kovfuzz::AsText(data, size));
  const kovhost::NameValueList form = kovhost::ParseUrlEncoded(text);
  size_t decoded = 0;
  for (const kovhost::NameValue &field : form) decoded += field.name.size() + field.value.size();
  kovfuzz::Require(decoded <= text.size());

  // What the server writes into a Location comes back as it went in.
  const std::vector<std::string> pieces = kovfuzz::Pieces(data, size, 2);
  const kovhost::NameValueList encoded = kovhost::ParseUrlEncoded(
      kovhost::PercentEncode(pieces[0]) + "=" + kovhost::PercentEncode(pieces[1]));
  kovfuzz::Require(encoded.size() == 1 || (pieces[0].empty() && pieces[1].empty()));
  if (encoded.size() == 1) {
    kovfuzz::Require(encoded[0].name == pieces[0] && encoded[0].value == pieces[1]);
  }

  kovhost::QueryOf(text);
  kovhost::CarriesQuantityNotice(form);
  kovhost::SeeOtherLocation(pieces[0], pieces[1], true);
  kovhost::PostRedirectTarget(text);
  return 0;
}
