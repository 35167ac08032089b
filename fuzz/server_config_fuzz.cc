// kovhost's configuration file as an operator writes it: any content gives
// settings or an error that names the line, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/server_config.h"
#include "fuzz_input.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 8192) return 0;
  static kovfuzz::ScratchFile file("kovhost.conf");
  file.write(kovfuzz::AsText(data, size));
  const std::string program = "kovhost";
  const std::string option = "--config=" + file.path();
  const char *argv[] = {program.c_str(), option.c_str()};
  kovhost::ServerConfig config;
  std::string error;
  const kovhost::ParseOutcome outcome = kovhost::ParseServerOptions(2, argv, &config, &error);
  kovfuzz::Require((outcome == kovhost::ParseOutcome::kError) == !error.empty());
  if (outcome == kovhost::ParseOutcome::kRun) {
    kovfuzz::Require(config.port >= 0 && config.port <= 65535 && config.threads >= 0);
  }
  return 0;
}
