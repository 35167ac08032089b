// The handle list of the configuration list screen: the handles of the
// stored configurations, each once whatever its letter case, ordered by the
// lower-cased handle (byte order). Each entry keeps the handle as first seen.
//
// A plain value for one request; not thread-safe.
#ifndef KOV_ADMIN_HANDLE_LIST_H
#define KOV_ADMIN_HANDLE_LIST_H

#include <cstdint>

#include "foundation/text/kov_string.h"
#include "foundation/text/string_array.h"
#include "host/kov_result.h"
#include "kov/module.h"

class KOVHandleList {
 public:
  // The key of a handle: the handle lower-cased.
  static KOVString keyOf(const KOVString &handle);

  // False (nothing added) when the key is listed already.
  [[nodiscard]] bool insert(const KOVString &key, const KOVString &handle);
  // False when the key is not listed; otherwise the entry is gone and its
  // handle copied to `handle`.
  [[nodiscard]] bool remove(const KOVString &key, KOVString &handle);
  bool contains(const KOVString &key) const;
  uint32_t count() const { return keys_.count(); }
  // False when the index is past the end.
  [[nodiscard]] bool item(uint32_t index, KOVString &key, KOVString &handle) const;
  void clear();

 private:
  // The key's position when listed (`found` true), else where it belongs.
  uint32_t search(const KOVString &key, bool *found) const;

  KOVStringArray keys_;
  KOVStringArray handles_;
};

// Fills the list from every row of the open configuration table (rows with
// an empty handle skipped). The selection's result; 0 also when the table
// has no rows.
KOVResult KOVLoadHandleList(KOVRequest *request, uint32_t *table, KOVHandleList &list);

#endif  // KOV_ADMIN_HANDLE_LIST_H
