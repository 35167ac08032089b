// Buy-me payloads: any posted input name is refused or gives a payload,
// the plain form splits back into the fields it was joined from, and a
// name this module made gives back its payload.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "kov_text.h"
#include "shop/buy_me_payload.h"

namespace {

bool HoldsSeparator(const std::string &text) { return text.find("---") != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 8192) return 0;
  const KOVString name = kovfuzz::Kov(kovfuzz::AsText(data, size));
  KOVBuyMePayload posted;
  posted.setField(KOVBuyMePayload::kName, KOVString("kept"));
  const KOVString before = posted.text();
  // A name that is refused leaves the payload as it was.
  if (!KOVBuyMePayload::fromInputName(name, posted)) kovfuzz::Require(posted.text() == before);
  KOVBuyMePayload::fromText(name).text();

  const std::vector<std::string> fields = kovfuzz::Pieces(data, size, KOVBuyMePayload::kFieldCount);
  KOVBuyMePayload offered;
  bool splits = false;
  for (uint32_t i = 0; i < KOVBuyMePayload::kFieldCount; ++i) {
    offered.setField(i, kovfuzz::Kov(fields[i]));
    // A field ending in "-" joins its separator into a longer run.
    splits = splits || HoldsSeparator(fields[i]) || (!fields[i].empty() && fields[i].back() == '-');
  }
  // Protected values drop trailing zero bytes (their block padding).
  if (splits || (!fields.back().empty() && fields.back().back() == '\0')) return 0;
  const KOVBuyMePayload back = KOVBuyMePayload::fromText(offered.text());
  for (uint32_t i = 0; i < KOVBuyMePayload::kFieldCount; ++i) {
    kovfuzz::Require(back.field(i) == offered.field(i));
  }
  KOVBuyMePayload received;
  if (KOVBuyMePayload::fromInputName(offered.inputName(), received)) {
    for (uint32_t i = 0; i < KOVBuyMePayload::kFieldCount; ++i) {
      kovfuzz::Require(received.field(i) == offered.field(i));
    }
  }
  return 0;
}
