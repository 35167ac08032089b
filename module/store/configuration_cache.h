// KOVConfigurationCache: the process-wide copies of shop configurations, so
// that a basket page reads one row (the generation) instead of every row of
// its configuration.
//
// The configuration table holds a generation row (Name 6999, no handle)
// whose text changes with every change the administration screens make, in
// the session that makes it. A copy is used only under the generation it
// was read with: a request reads the generation in its own session, and
// finds either the copy of that generation or none. A host that changed a
// configuration and a host that did not see the same generation once the
// change is committed, so several hosts on one database stay right. A
// database without the row (made before it, or by hand) is read afresh on
// every page until its first change from the screens; a change made to the
// table by other means is seen only after the next one from the screens.
//
// The generation is random text, so two databases never share one, and a
// copy is looked up by generation and handle together. A session that
// changed the generation holds it out of the cache until the handler ends
// (hold, releaseHeld): what it reads in between is not yet committed and
// may still be discarded.
//
// Thread-safe: one lock, held for each find, insert, hold and release. A
// copy is immutable and shared; a find hands out another reference.
#ifndef KOV_STORE_CONFIGURATION_CACHE_H
#define KOV_STORE_CONFIGURATION_CACHE_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/text/kov_string.h"
#include "kov/module.h"

// A configuration's rows as read, in their order: (field number, text).
using KOVConfigurationRows = std::vector<std::pair<uint32_t, KOVString>>;

class KOVConfigurationCache {
 public:
  // At most this many copies are kept; past it the cache starts over.
  static constexpr size_t kMaxEntries = 64;

  // The one cache of the process; created on first use, lives until unload.
  static KOVConfigurationCache &shared();

  // The rows of `handle` read under `generation`, or null.
  [[nodiscard]] std::shared_ptr<const KOVConfigurationRows> find(const KOVString &generation,
                                                                 const KOVString &handle);
  // Keeps a copy of the rows (made on the module's heap) unless the
  // generation is held; false when it was not kept.
  bool insert(const KOVString &generation, const KOVString &handle,
              const KOVConfigurationRows &rows);
  // The request's session wrote `generation`: no copy of it is kept until
  // releaseHeld(request).
  void hold(const KOVRequest *request, const KOVString &generation);
  void releaseHeld(const KOVRequest *request);

  size_t size();
  void clear();

 private:
  static std::string keyOf(const KOVString &generation, const KOVString &handle);

  std::mutex lock_;
  std::map<std::string, std::shared_ptr<const KOVConfigurationRows>> copies_;
  std::vector<std::pair<const KOVRequest *, std::string>> held_;
};

#endif  // KOV_STORE_CONFIGURATION_CACHE_H
