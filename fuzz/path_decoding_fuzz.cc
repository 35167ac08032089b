// Request targets: the path and query split off any target, percent
// decoding never grows the path, what the server encodes into a Location
// decodes back, and the folder check holds segment by segment.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/delivery/files_folder.h"
#include "app/http/request_arguments.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 8192) return 0;
  const std::vector<std::string> pieces = kovfuzz::Pieces(data, size, 2);
  const std::string &target = pieces[0];
  const std::string_view path = kovhost::PathOf(target);
  const std::string_view query = kovhost::QueryOf(target);
  kovfuzz::Require(path.size() + query.size() <= target.size());
  const std::string decoded = kovhost::PercentDecodePath(path);
  kovfuzz::Require(decoded.size() <= path.size());
  kovfuzz::Require(kovhost::PercentDecodePath(kovhost::PercentEncode(decoded)) == decoded);

  // A lexically normal path is inside a folder only if the folder's
  // segments begin it.
  const std::filesystem::path root("/site/root");
  const std::filesystem::path candidate =
      (root / std::filesystem::path(decoded).relative_path()).lexically_normal();
  if (kovhost::IsInsideFolder(candidate, root)) {
    kovfuzz::Require(candidate.string().rfind(root.string(), 0) == 0);
  }
  kovhost::IsInsideFolder(std::filesystem::path(pieces[1]), std::filesystem::path(decoded));
  return 0;
}
