// The administrators' credentials file as an operator may have edited it:
// any content loads or is refused with a reason, never crashes, and is
// never rewritten.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "app/admin/admin_access.h"
#include "fuzz_input.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 8192) return 0;
  static kovfuzz::ScratchFile file("admin-credentials");
  const std::string_view content = kovfuzz::AsText(data, size);
  file.write(content);
  kovhost::AdminAccess access;
  std::string password;
  std::string error;
  const bool loaded = access.loadOrCreate(file.path(), &password, &error);
  kovfuzz::Require(loaded == error.empty() && password.empty());
  std::ifstream in(file.path(), std::ios::binary);
  std::ostringstream again;
  again << in.rdbuf();
  kovfuzz::Require(again.str() == content);
  return 0;
}
