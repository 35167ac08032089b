// A test host for the fuzz targets that run whole module requests: the host
// core over a private in-memory database, wired to the statically linked
// module and initialised once for the whole run.
#ifndef KOV_FUZZ_MODULE_HOST_H
#define KOV_FUZZ_MODULE_HOST_H

#include <memory>
#include <string>

#include "core/host.h"
#include "core/host_request.h"
#include "core/sqlite/sqlite_database.h"
#include "fuzz_input.h"
#include "kov/module.h"

namespace kovfuzz {

class ModuleHost {
 public:
  ModuleHost() : database_(kovhost::Database::OpenInMemory()), host_(&ProcessKOVRequest) {
    host_.setDefaultDatabase(database_);
    Require(host_.initialize() == 0);
  }
  ~ModuleHost() { Require(host_.terminate() == 0); }
  ModuleHost(const ModuleHost &) = delete;
  ModuleHost &operator=(const ModuleHost &) = delete;

  kovhost::Host &host() { return host_; }

  [[nodiscard]] uint32_t runTag(const std::string &tagName, kovhost::HostRequest &request) {
    request.tagName = tagName;
    return host_.process(KOV_REQUEST_TAG, request);
  }

  // Trusted SQL of the target's own; a failure is a fault of the target.
  void execute(const std::string &sql) { Require(database_->execute(sql)); }

  // `text` as an SQL text literal (no zero bytes: SQLite's texts end there).
  static std::string Literal(const std::string &text) {
    std::string literal = "'";
    for (char c : text) {
      if (c == '\0') continue;
      if (c == '\'') literal += '\'';
      literal += c;
    }
    return literal + "'";
  }

 private:
  std::shared_ptr<kovhost::Database> database_;
  kovhost::Host host_;
};

}  // namespace kovfuzz

#endif  // KOV_FUZZ_MODULE_HOST_H
