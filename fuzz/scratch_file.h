// A file of the fuzz run's own, rewritten for every input, for the parsers
// that read their text from a file.
#ifndef KOV_FUZZ_SCRATCH_FILE_H
#define KOV_FUZZ_SCRATCH_FILE_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_input.h"

namespace kovfuzz {

class ScratchFile {
 public:
  // In a folder of its own below the temporary folder, removed at exit.
  explicit ScratchFile(const char *name) {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kovfuzz-XXXXXX";
    Require(mkdtemp(&pattern[0]) != nullptr);
    folder_ = pattern;
    path_ = folder_ + "/" + name;
  }
  ~ScratchFile() {
    unlink(path_.c_str());
    rmdir(folder_.c_str());
  }
  ScratchFile(const ScratchFile &) = delete;
  ScratchFile &operator=(const ScratchFile &) = delete;

  const std::string &path() const { return path_; }
  const std::string &folder() const { return folder_; }

  void write(std::string_view content) const {
    FILE *file = std::fopen(path_.c_str(), "wb");
    Require(file != nullptr);
    Require(content.empty() ||
            std::fwrite(content.data(), 1, content.size(), file) == content.size());
    Require(std::fclose(file) == 0);
  }

 private:
  std::string folder_;
  std::string path_;
};

}  // namespace kovfuzz

#endif  // KOV_FUZZ_SCRATCH_FILE_H
