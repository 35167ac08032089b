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
// changes the generation holds it out of the cache until the session ends
// (hold, releaseHeld: KOVEndDatabaseSession, and KOVBeginDatabaseSession
// for one that ended by an exception), and keeps no copy of anything itself meanwhile: what
// it reads in between is not yet committed and may still be discarded. It
// writes the generation once, however many rows it changes.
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

// What is kept of a configuration: its rows (the basket page's record), or
// the text the configs action serves (one row, number 0).
enum class KOVConfigurationCopy { kRows, kServedText };

class KOVConfigurationCache {
 public:
  // At most this many copies are kept; past it the cache starts over.
  static constexpr size_t kMaxEntries = 64;

  // The one cache of the process; created on first use, lives until unload.
  static KOVConfigurationCache &shared();

  // The rows of `handle` read under `generation`, or null.
  [[nodiscard]] std::shared_ptr<const KOVConfigurationRows> find(
      const KOVString &generation, const KOVString &handle,
      KOVConfigurationCopy copy = KOVConfigurationCopy::kRows);
  // Keeps a copy of the rows (made on the module's heap) for `reader`,
  // unless the generation is held or the reader holds one; false when it
  // was not kept.
  bool insert(const KOVRequest *reader, const KOVString &generation, const KOVString &handle,
              const KOVConfigurationRows &rows,
              KOVConfigurationCopy copy = KOVConfigurationCopy::kRows);
  // The request's session is about to write `generation`: no copy of it is
  // kept, nor any copy for the request, until releaseHeld(request).
  void hold(const KOVRequest *request, const KOVString &generation);
  // The request's session wrote a generation it holds.
  void noteWritten(const KOVRequest *request);
  // Whether it did, since its holds were last let go.
  bool wroteGeneration(const KOVRequest *request);
  void releaseHeld(const KOVRequest *request);

  size_t size();
  void clear();

 private:
  static std::string keyOf(const KOVString &generation, const KOVString &handle,
                           KOVConfigurationCopy copy);

  std::mutex lock_;
  std::map<std::string, std::shared_ptr<const KOVConfigurationRows>> copies_;
  struct Held {
    const KOVRequest *request;
    std::string generation;
    bool written;
  };
  std::vector<Held> held_;
};

#endif  // KOV_STORE_CONFIGURATION_CACHE_H
