/*
 * Keeps configuration handles sorted and unique in two parallel arrays, lower-cased keys and
 * original spellings, where equal positions belong together. Insertion, removal and lookup go
 * through one binary search over the keys. The loader empties the list and then feeds it the
 * handle of each row of the table, so the many rows of one configuration collapse into one entry.
 */
#include "admin/handle_list.h"

#include "host/host_services.h"
#include "store/basket_tables.h"

KOVString KOVHandleList::keyOf(const KOVString &handle) {
  KOVString key(handle);
  key.toLower();
  return key;
}

uint32_t KOVHandleList::search(const KOVString &key, bool *found) const {
  *found = false;
  int64_t lo = 0;
  // Signed, because an empty list gives hi = -1: the loop is skipped and position 0 is returned.
  int64_t hi = static_cast<int64_t>(keys_.count()) - 1;
  while (lo <= hi) {
    int64_t mid = (lo + hi + 1) / 2;
    int order = key.compare(keys_[static_cast<uint32_t>(mid)]);
    if (order < 0) {
      hi = mid - 1;
    } else if (order > 0) {
      lo = mid + 1;
    } else {
      *found = true;
      return static_cast<uint32_t>(mid);
    }
  }
  // The number of keys that sort before `key`. With "a" and "c" listed, "b" probes 1, then 0, and
  // ends with lo = 1.
  return static_cast<uint32_t>(lo);
}

bool KOVHandleList::insert(const KOVString &key, const KOVString &handle) {
  bool found = false;
  uint32_t at = search(key, &found);
  if (found) return false;
  // Both arrays must change at the same position, or keys and handles would no longer pair up.
  keys_.insert(key, at);
  handles_.insert(handle, at);
  return true;
}

bool KOVHandleList::remove(const KOVString &key, KOVString &handle) {
  bool found = false;
  uint32_t at = search(key, &found);
  if (!found) return false;
  KOVString removedKey;
  // Found: `at` is within both arrays.
  (void)keys_.remove(at, removedKey);
  (void)handles_.remove(at, handle);
  return true;
}

bool KOVHandleList::contains(const KOVString &key) const {
  bool found = false;
  search(key, &found);
  return found;
}

bool KOVHandleList::item(uint32_t index, KOVString &key, KOVString &handle) const {
  if (index >= keys_.count()) return false;
  key = keys_[index];
  handle = handles_[index];
  return true;
}

void KOVHandleList::clear() {
  keys_.clear();
  handles_.clear();
}

KOVResult KOVLoadHandleList(KOVRequest *request, uint32_t *table, KOVHandleList &list) {
  KOVDatabase database(request);
  // Emptied before the selection, so a failed load leaves no entries of an earlier one.
  list.clear();
  (void)database.clearSelection(table);  // a failure shows in the selection
  KOVResult result = database.selectRecords(table, KOVString());
  if (result != KOVResult::kOK) return result;
  for (KOVResult moved = database.moveFirst(table); moved == KOVResult::kOK;
       moved = database.moveNext(table)) {
    KOVString handle = database.getText(table, kFieldSBHandle);
    // A handle listed already in another letter case keeps its first spelling.
    if (handle.isNotEmpty()) (void)list.insert(KOVHandleList::keyOf(handle), handle);
  }
  return KOVResult::kOK;
}
