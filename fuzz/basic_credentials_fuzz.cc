// Authorization headers against a credentials file: any header is refused
// unless it carries the one user and password in Basic form (base64 of
// "user:password"), and decoding never crashes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/admin/admin_access.h"
#include "fuzz_input.h"
#include "scratch_file.h"

namespace {

const char kUser[] = "owner";
const char kPassword[] = "open sesame";

const kovhost::AdminAccess &Access() {
  static kovhost::AdminAccess *access = [] {
    static kovfuzz::ScratchFile file("admin-credentials");
    // One iteration: the hash's cost is not what is tested here.
    file.write("# test\n" + kovhost::MakeCredentialLine(kUser, kPassword, 1) + "\n");
    auto *made = new kovhost::AdminAccess;
    std::string password;
    std::string error;
    kovfuzz::Require(made->loadOrCreate(file.path(), &password, &error));
    return made;
  }();
  return *access;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 8192) return 0;
  const std::string header(kovfuzz::AsText(data, size));
  std::string user;
  if (Access().authorize(header, &user)) kovfuzz::Require(user == kUser);
  // Behind the scheme, as a browser sends it.
  if (Access().authorize("Basic " + header, &user)) kovfuzz::Require(user == kUser);
  return 0;
}
