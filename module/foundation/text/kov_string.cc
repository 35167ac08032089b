#include "foundation/text/kov_string.h"

#include <cstring>
#include <new>

#include "foundation/memory/allocator.h"

namespace {

constexpr uint32_t CapacityFor(uint32_t length) { return (length + 32) & ~31u; }

// Built by the compiler: a function-local table would cost a guard check on
// every byte a case-blind comparison looks at.
struct CaseMaps {
  unsigned char upper[256];
  unsigned char lower[256];
};

constexpr CaseMaps MakeCaseMaps() {
  CaseMaps maps{};
  for (int i = 0; i < 256; ++i) {
    maps.upper[i] = static_cast<unsigned char>(i >= 'a' && i <= 'z' ? i - 32 : i);
    maps.lower[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + 32 : i);
  }
  return maps;
}

constexpr CaseMaps kCaseMaps = MakeCaseMaps();

inline uint32_t ClampCount(uint32_t length, uint32_t start, uint32_t count) {
  uint32_t room = length - start;
  return count < room ? count : room;
}

bool InSet(const char *set, char byte) {
  for (const char *p = set; *p != '\0'; ++p) {
    if (*p == byte) return true;
  }
  return false;
}

}  // namespace

// ---- KOVStringBuffer ----

static_assert(sizeof(KOVStringBuffer) % alignof(KOVStringBuffer) == 0,
              "the bytes follow the header directly");

KOVStringBuffer *KOVStringBuffer::allocate(uint32_t capacity) {
  void *block = KOVAllocate(sizeof(KOVStringBuffer) + std::size_t{capacity});
  return ::new (block) KOVStringBuffer(capacity);
}

void KOVStringBuffer::destroy(KOVStringBuffer *store) {
  store->~KOVStringBuffer();
  KOVRelease(store);
}

KOVStringBuffer *KOVStringBuffer::create(uint32_t length) {
  KOVStringBuffer *store = allocate(CapacityFor(length));
  store->length = length;
  store->data()[length] = 0;
  return store;
}

KOVStringBuffer *KOVStringBuffer::empty() {
  // Made on first use (a thread-safe local static) in static storage rather
  // than on a heap: it outlives every string, is never released, and leaves
  // nothing behind when the library is unloaded.
  constexpr uint32_t kCapacity = 32;
  alignas(KOVStringBuffer) static unsigned char storage[sizeof(KOVStringBuffer) + kCapacity];
  static KOVStringBuffer *const store = [] {
    KOVStringBuffer *made = ::new (storage) KOVStringBuffer(kCapacity);
    made->permanent_ = true;
    return made;
  }();
  return store;
}

KOVStringBuffer *KOVStringBuffer::grow(KOVStringBuffer *store, uint32_t n) {
  const uint32_t capacity = store->capacity_;
  if (n < capacity) return store;
  // Growing by at least half again keeps a text built by many appends (a
  // basket page of a thousand lines) linear rather than quadratic.
  uint32_t grown = capacity + capacity / 2;
  uint32_t wanted = CapacityFor(n);
  if (grown > wanted && grown < 0x80000000u) wanted = (grown + 31) & ~31u;
  KOVStringBuffer *larger = allocate(wanted);
  larger->length = store->length;
  larger->locked = store->locked;
  std::memcpy(larger->data(), store->data(), std::size_t{store->length} + 1);
  destroy(store);
  return larger;
}

// ---- construction ----

KOVString::KOVString() : store_(KOVStringBuffer::empty()) {}

KOVString::KOVString(const char *text)
    : KOVString(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0) {}

KOVString::KOVString(const char *bytes, uint32_t count) {
  if (count == 0 || bytes == nullptr) {
    store_ = KOVStringBuffer::empty();
    return;
  }
  store_ = KOVStringBuffer::create(count);
  std::memcpy(store_->data(), bytes, count);
}

KOVString::KOVString(char byte) : KOVString(&byte, 1) {}

KOVString::KOVString(KOVString &&other) noexcept : KOVObject(), store_(other.store_) {
  other.store_ = KOVStringBuffer::empty();
}

// Assigning a string to itself shares its own store: the first line covers it.
// NOLINTNEXTLINE(bugprone-unhandled-self-assignment)
KOVString &KOVString::operator=(const KOVString &other) {
  if (store_ == other.store_) return *this;
  other.store_->retain();
  store_->release();
  store_ = other.store_;
  return *this;
}

KOVString &KOVString::operator=(KOVString &&other) noexcept {
  if (this != &other) {
    store_->release();
    store_ = other.store_;
    other.store_ = KOVStringBuffer::empty();
  }
  return *this;
}

KOVString &KOVString::operator=(const char *text) {
  assign(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
  return *this;
}

void KOVString::assignGrowing(const char *bytes, uint32_t count) {
  if (bytes == nullptr) count = 0;
  if (pointsIntoStore(bytes)) {
    KOVString copy(bytes, count);
    *this = std::move(copy);
    return;
  }
  char *data = prepareWrite(count);
  if (count != 0) std::memcpy(data, bytes, count);
}

void KOVString::clear() {
  store_->release();
  store_ = KOVStringBuffer::empty();
}

bool KOVString::pointsIntoStore(const char *bytes) const {
  const char *begin = text();
  return bytes != nullptr && bytes >= begin && bytes < begin + capacity();
}

char *KOVString::prepareWrite(uint32_t newLength) {
  if (store_->isShared()) {
    KOVStringBuffer *fresh = KOVStringBuffer::create(newLength);
    uint32_t keep = store_->length < newLength ? store_->length : newLength;
    if (keep != 0) std::memcpy(fresh->data(), store_->data(), keep);
    store_->release();
    store_ = fresh;
  } else {
    store_ = KOVStringBuffer::grow(store_, newLength);
    store_->length = newLength;
    store_->data()[newLength] = 0;
  }
  return mutableData();
}

// ---- queries ----

bool KOVString::isTrue() const {
  static const char *const kTrueWords[] = {"true", "t", "yes", "y", "on", "1"};
  for (const char *word : kTrueWords) {
    if (compare(word, kIgnoreCase) == 0) return true;
  }
  return false;
}

// ---- changes ----

KOVString &KOVString::append(const char *text) {
  return append(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
}

KOVString &KOVString::appendGrowing(const char *bytes, uint32_t count) {
  if (count == 0 || bytes == nullptr) return *this;
  if (pointsIntoStore(bytes)) {
    KOVString copy(bytes, count);
    return append(copy.text(), count);
  }
  uint32_t old = length();
  char *data = prepareWrite(old + count);
  std::memcpy(data + old, bytes, count);
  return *this;
}

KOVString &KOVString::append(const KOVString &other) {
  if (other.isEmpty()) return *this;
  if (isEmpty()) return *this = other;
  // The operand may be this very string, or share its store: the byte
  // append copies bytes of its own store before it moves them.
  return append(other.text(), other.length());
}

void KOVString::insert(uint32_t position, const char *bytes, uint32_t count) {
  if (count == 0 || bytes == nullptr) return;
  if (pointsIntoStore(bytes)) {
    KOVString copy(bytes, count);
    insert(position, copy.text(), count);
    return;
  }
  uint32_t old = length();
  if (position > old) position = old;
  char *data = prepareWrite(old + count);
  std::memmove(data + position + count, data + position, old - position);
  std::memcpy(data + position, bytes, count);
}

void KOVString::insert(uint32_t position, const char *text) {
  insert(position, text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
}

void KOVString::insert(uint32_t position, const KOVString &other) {
  KOVString keep(other);  // NOLINT(performance-unnecessary-copy-initialization): may be *this
  insert(position, keep.text(), keep.length());
}

KOVString KOVString::concatenate(const KOVString &a, const KOVString &b) {
  KOVString result;
  result.reserve(a.length() + b.length());
  result.append(a.text(), a.length());
  result.append(b.text(), b.length());
  return result;
}

KOVString operator+(const KOVString &a, const KOVString &b) { return KOVString::concatenate(a, b); }

KOVString operator+(const KOVString &a, const char *b) {
  KOVString result(a);
  result.append(b);
  return result;
}

void KOVString::setAt(uint32_t index, char byte) {
  char *data = prepareWrite(length());
  data[index] = byte;
}

void KOVString::setLength(uint32_t n) { prepareWrite(n); }

void KOVString::reserve(uint32_t n) {
  uint32_t old = length();
  if (store_->isShared()) {
    // Made at the capacity asked for: a store that ran out of memory while
    // growing would be held by nothing.
    KOVStringBuffer *fresh = KOVStringBuffer::create(n > old ? n : old);
    fresh->length = old;
    fresh->data()[old] = 0;
    if (old != 0) std::memcpy(fresh->data(), store_->data(), old);
    store_->release();
    store_ = fresh;
  } else {
    store_ = KOVStringBuffer::grow(store_, n);
  }
}

KOVString KOVString::substring(uint32_t start, uint32_t count) const {
  uint32_t len = length();
  if (start >= len) return KOVString();
  count = ClampCount(len, start, count);
  if (start == 0 && count == len) return *this;
  return KOVString(text() + start, count);
}

void KOVString::removeRange(uint32_t start, uint32_t count, KOVString *removed) {
  uint32_t len = length();
  if (start >= len) {
    if (removed) removed->clear();
    return;
  }
  count = ClampCount(len, start, count);
  if (removed) *removed = KOVString(text() + start, count);
  char *data = prepareWrite(len);
  std::memmove(data + start, data + start + count, len - start - count);
  prepareWrite(len - count);
}

int32_t KOVString::replaceRange(uint32_t start, uint32_t count, const char *bytes,
                                uint32_t byteCount) {
  uint32_t len = length();
  if (start >= len) return 0;
  if (pointsIntoStore(bytes)) {
    KOVString copy(bytes, byteCount);
    return replaceRange(start, count, copy.text(), byteCount);
  }
  count = ClampCount(len, start, count);
  uint32_t tail = len - start - count;
  uint32_t newLength = len - count + byteCount;
  char *data = prepareWrite(newLength > len ? newLength : len);
  std::memmove(data + start + byteCount, data + start + count, tail);
  if (byteCount != 0) std::memcpy(data + start, bytes, byteCount);
  prepareWrite(newLength);
  return static_cast<int32_t>(byteCount) - static_cast<int32_t>(count);
}

uint32_t KOVString::replaceAll(const KOVString &pattern, const KOVString &replacement,
                               uint32_t options) {
  if (pattern.isEmpty()) return 0;
  // Either may be this very string, whose bytes change as matches are replaced.
  KOVString what(pattern);      // NOLINT(performance-unnecessary-copy-initialization)
  KOVString with(replacement);  // NOLINT(performance-unnecessary-copy-initialization)
  uint32_t searchOptions = options & (kIgnoreCase | kBackwards);
  bool backwards = (options & kBackwards) != 0;
  uint32_t position = backwards ? (length() == 0 ? 0 : length() - 1) : 0;
  uint32_t replaced = 0;
  uint32_t match;
  while (find(what.text(), what.length(), position, kUnlimited, searchOptions, &match)) {
    replaceRange(match, what.length(), with.text(), with.length());
    ++replaced;
    if (backwards) {
      if (match == 0) break;
      position = match - 1;
    } else {
      position = (options & kRescan) ? match : match + with.length();
    }
  }
  return replaced;
}

uint32_t KOVString::replaceAll(const char *pattern, const KOVString &replacement,
                               uint32_t options) {
  return replaceAll(KOVString(pattern), replacement, options);
}

uint32_t KOVString::trimLeft(const char *set) {
  uint32_t len = length();
  uint32_t n = 0;
  while (n < len && InSet(set, at(n))) ++n;
  if (n != 0) removeRange(0, n);
  return n;
}

uint32_t KOVString::trimRight(const char *set) {
  uint32_t len = length();
  uint32_t n = 0;
  while (n < len && InSet(set, at(len - 1 - n))) ++n;
  if (n != 0) setLength(len - n);
  return n;
}

uint32_t KOVString::trim(const char *set) { return trimLeft(set) + trimRight(set); }

uint32_t KOVString::trimTrailing(char byte, uint32_t maximum) {
  uint32_t len = length();
  if (maximum > len) maximum = len;
  uint32_t n = 0;
  while (n < maximum && at(len - 1 - n) == byte) ++n;
  if (n != 0) setLength(len - n);
  return n;
}

void KOVString::mapCase(uint32_t start, uint32_t count, const unsigned char *map) {
  uint32_t len = length();
  if (start >= len) return;
  count = ClampCount(len, start, count);
  char *data = prepareWrite(len);
  for (uint32_t i = start; i < start + count; ++i) {
    data[i] = static_cast<char>(map[static_cast<unsigned char>(data[i])]);
  }
}

void KOVString::toUpper(uint32_t start, uint32_t count) { mapCase(start, count, kCaseMaps.upper); }
void KOVString::toLower(uint32_t start, uint32_t count) { mapCase(start, count, kCaseMaps.lower); }

void KOVString::reverse() {
  uint32_t len = length();
  if (len < 2) return;
  char *data = prepareWrite(len);
  for (uint32_t i = 0, j = len - 1; i < j; ++i, --j) {
    char c = data[i];
    data[i] = data[j];
    data[j] = c;
  }
}

char *KOVString::lockGrowing(uint32_t n) {
  if (store_->locked) return nullptr;
  char *data = prepareWrite(n);
  store_->locked = true;
  return data;
}

void KOVString::unlockMeasuring(int32_t n) {
  if (!store_->locked) return;
  uint32_t limit = capacity() - 1;
  uint32_t length;
  if (n < 0) {
    const char *data = text();
    length = 0;
    while (length < limit && data[length] != '\0') ++length;
  } else {
    length = static_cast<uint32_t>(n) < limit ? static_cast<uint32_t>(n) : limit;
  }
  store_->locked = false;
  store_->length = length;
  store_->data()[length] = 0;
}

void KOVString::copyOut(char *destination, uint32_t capacity) const {
  if (destination == nullptr || capacity == 0) return;
  uint32_t n = length() < capacity - 1 ? length() : capacity - 1;
  std::memcpy(destination, text(), n);
  destination[n] = 0;
}

void KOVString::copyTo(KOVByteBuffer &buffer) const {
  buffer.resize(length());
  if (length() != 0) std::memcpy(buffer.data(), text(), length());
}

// ---- search ----

bool KOVString::find(const char *pattern, uint32_t m, uint32_t start, uint32_t range,
                     uint32_t options, uint32_t *position) const {
  const uint32_t len = length();
  if (pattern == nullptr || m == 0 || len == 0) return false;
  const unsigned char *map = (options & kIgnoreCase) ? kCaseMaps.upper : nullptr;
  auto byteAt = [map](const char *s, uint32_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    return map ? map[c] : c;
  };
  const char *t = text();
  uint32_t skip[256];
  if (!(options & kBackwards)) {
    if (start >= len) return false;
    uint32_t end = start + ClampCount(len, start, range);
    if (m > end - start) return false;
    for (uint32_t &s : skip) s = m;
    for (uint32_t i = 0; i < m; ++i) skip[byteAt(pattern, i)] = m - 1 - i;
    uint32_t p = start;
    while (p + m <= end) {
      uint32_t s = skip[byteAt(t, p + m - 1)];
      if (s != 0) {
        p += s;
        continue;
      }
      int32_t k = static_cast<int32_t>(m) - 2;
      while (k >= 0 && byteAt(t, p + k) == byteAt(pattern, k)) --k;
      if (k < 0) {
        if (position) *position = p;
        return true;
      }
      ++p;
    }
    return false;
  }
  if (start > len - 1) start = len - 1;
  if (range > start + 1) range = start + 1;
  const int64_t low = static_cast<int64_t>(start) - range + 1;
  for (uint32_t &s : skip) s = m;
  for (uint32_t i = m; i-- > 0;) skip[byteAt(pattern, i)] = i;
  int64_t p = static_cast<int64_t>(start) - m + 1;
  while (p >= low) {
    uint32_t s = skip[byteAt(t, static_cast<uint32_t>(p))];
    if (s != 0) {
      p -= s;
      continue;
    }
    uint32_t k = m - 1;
    while (k >= 1 && byteAt(t, static_cast<uint32_t>(p) + k) == byteAt(pattern, k)) --k;
    if (k == 0) {
      if (position) *position = static_cast<uint32_t>(p);
      return true;
    }
    --p;
  }
  return false;
}

bool KOVString::find(const char *pattern, uint32_t start, uint32_t range, uint32_t options,
                     uint32_t *position) const {
  return find(pattern, pattern ? static_cast<uint32_t>(std::strlen(pattern)) : 0, start, range,
              options, position);
}

bool KOVString::find(const KOVString &pattern, uint32_t start, uint32_t range, uint32_t options,
                     uint32_t *position) const {
  return find(pattern.text(), pattern.length(), start, range, options, position);
}

bool KOVString::contains(const char *pattern, uint32_t options) const {
  return find(pattern, 0, kUnlimited, options & kIgnoreCase, nullptr);
}

namespace {

bool SameBytes(const char *a, const char *b, uint32_t n, bool ignoreCase) {
  for (uint32_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (ignoreCase) {
      x = KOVUpperByte(x);
      y = KOVUpperByte(y);
    }
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool KOVString::startsWith(const char *pattern, uint32_t options) const {
  uint32_t m = pattern ? static_cast<uint32_t>(std::strlen(pattern)) : 0;
  if (m == 0 || m > length()) return false;
  return SameBytes(text(), pattern, m, options & kIgnoreCase);
}

bool KOVString::startsWith(const KOVString &pattern, uint32_t options) const {
  uint32_t m = pattern.length();
  if (m == 0 || m > length()) return false;
  return SameBytes(text(), pattern.text(), m, options & kIgnoreCase);
}

bool KOVString::endsWith(const char *pattern, uint32_t options) const {
  uint32_t m = pattern ? static_cast<uint32_t>(std::strlen(pattern)) : 0;
  if (m == 0 || m > length()) return false;
  return SameBytes(text() + length() - m, pattern, m, options & kIgnoreCase);
}

bool KOVString::endsWith(const KOVString &pattern, uint32_t options) const {
  uint32_t m = pattern.length();
  if (m == 0 || m > length()) return false;
  return SameBytes(text() + length() - m, pattern.text(), m, options & kIgnoreCase);
}

namespace {

int CompareBytes(const char *a, uint32_t aLength, const char *b, uint32_t bLength,
                 bool ignoreCase) {
  uint32_t i = 0;
  for (;; ++i) {
    if (i == aLength) return i == bLength ? 0 : -1;
    if (i == bLength) return 1;
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (ignoreCase) {
      x = KOVUpperByte(x);
      y = KOVUpperByte(y);
    }
    signed char sx = static_cast<signed char>(x);
    signed char sy = static_cast<signed char>(y);
    if (sx < sy) return -1;
    if (sx > sy) return 1;
  }
}

}  // namespace

int KOVString::compare(const KOVString &other, uint32_t options) const {
  if (store_ == other.store_) return 0;
  return CompareBytes(text(), length(), other.text(), other.length(), options & kIgnoreCase);
}

int KOVString::compare(const char *other, uint32_t options) const {
  if (other == nullptr) other = "";
  return CompareBytes(text(), length(), other, static_cast<uint32_t>(std::strlen(other)),
                      options & kIgnoreCase);
}
