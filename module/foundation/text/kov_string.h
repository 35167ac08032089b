// KOVString: the byte string that carries every text of the module.
//
// One byte per character, no character-set conversion; texts may hold zero
// bytes. Copies share one store (copy-on-write): copying is O(1) and a store
// is written in place only while a single string refers to it. Reference
// counts are atomic, so the module-wide constants may be copied from many
// request threads at once; a single KOVString value is still not to be
// changed from two threads.
#ifndef KOV_FOUNDATION_KOV_STRING_H
#define KOV_FOUNDATION_KOV_STRING_H

#include <atomic>
#include <cstdint>
#include <cstring>

#include "foundation/memory/byte_buffer.h"

// The shared character store: a header and the bytes after it, in one
// block of the library allocator. Capacity is a multiple of 32 and greater
// than the length; data[length] is 0 except while locked.
class KOVStringBuffer {
 public:
  // A store for a text of `length` bytes: capacity (length + 32) & ~31.
  static KOVStringBuffer *create(uint32_t length);
  // The store every empty string refers to; it lives as long as the module.
  static KOVStringBuffer *empty();
  // Makes capacity > n for the sole owner of `store`, keeping the bytes and
  // the length. The block may move: the result is the store to use from now
  // on (the old one is gone when it differs).
  static KOVStringBuffer *grow(KOVStringBuffer *store, uint32_t n);

  KOVStringBuffer(const KOVStringBuffer &) = delete;
  KOVStringBuffer &operator=(const KOVStringBuffer &) = delete;

  // Inline: every append asks whether it may write in place.
  void retain() {
    if (!permanent_) references_.fetch_add(1, std::memory_order_relaxed);
  }
  void release() {
    if (permanent_) return;
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(this);
  }
  bool isShared() const { return permanent_ || references_.load(std::memory_order_acquire) != 1; }

  char *data() { return reinterpret_cast<char *>(this + 1); }
  const char *data() const { return reinterpret_cast<const char *>(this + 1); }
  uint32_t capacity() const { return capacity_; }

  uint32_t length = 0;
  bool locked = false;

 private:
  explicit KOVStringBuffer(uint32_t capacity) : capacity_(capacity) {}
  ~KOVStringBuffer() = default;
  static KOVStringBuffer *allocate(uint32_t capacity);
  static void destroy(KOVStringBuffer *store);

  std::atomic<int32_t> references_{1};
  uint32_t capacity_;
  bool permanent_ = false;  // the shared empty store is never counted
};

class KOVString : public KOVObject {
 public:
  // Option bits of search, compare and replace.
  enum Options : uint32_t { kIgnoreCase = 1, kBackwards = 2, kRescan = 4 };
  static constexpr uint32_t kUnlimited = 0xFFFFFFFFu;

  KOVString();
  KOVString(const char *text);  // NOLINT: texts convert freely
  KOVString(const char *bytes, uint32_t count);
  explicit KOVString(char byte);
  // Inline, as the store's counting: strings are copied and dropped all the time.
  KOVString(const KOVString &other) : KOVObject(), store_(other.store_) { store_->retain(); }
  KOVString(KOVString &&other) noexcept;
  ~KOVString() override { store_->release(); }

  KOVString &operator=(const KOVString &other);
  KOVString &operator=(KOVString &&other) noexcept;
  KOVString &operator=(const char *text);
  void assign(const char *bytes, uint32_t count) {
    // A private store with room takes the bytes in place, as append does;
    // memmove: they may be our own.
    KOVStringBuffer *store = store_;
    if (count != 0 && bytes != nullptr && count < store->capacity() && !store->isShared()) {
      char *data = store->data();
      std::memmove(data, bytes, count);
      store->length = count;
      data[count] = 0;
      return;
    }
    assignGrowing(bytes, count);
  }
  void clear();

  uint32_t length() const { return store_->length; }
  uint32_t capacity() const { return store_->capacity(); }
  bool isEmpty() const { return store_->length == 0; }
  bool isNotEmpty() const { return store_->length != 0; }
  // Zero-terminated bytes, valid until the string is next changed.
  const char *text() const { return store_->data(); }
  char at(uint32_t index) const { return text()[index]; }
  // The whole text, ignoring case, is one of true, t, yes, y, on, 1.
  bool isTrue() const;

  KOVString &append(const char *text);
  KOVString &append(const char *bytes, uint32_t count) {
    // A private store with room for the bytes and the terminator takes them
    // in place; everything else (sharing, growing, an empty or absent
    // operand) goes the general way. memmove: the bytes may be our own.
    KOVStringBuffer *store = store_;
    const uint32_t old = store->length;
    if (count != 0 && bytes != nullptr && count < store->capacity() - old && !store->isShared()) {
      char *data = store->data();
      std::memmove(data + old, bytes, count);
      store->length = old + count;
      data[old + count] = 0;
      return *this;
    }
    return appendGrowing(bytes, count);
  }
  KOVString &append(const KOVString &other);
  KOVString &append(char byte) { return append(&byte, 1); }
  KOVString &operator+=(const KOVString &other) { return append(other); }
  KOVString &operator+=(const char *text) { return append(text); }
  KOVString &operator+=(char byte) { return append(byte); }
  // Position is clamped to the length.
  void insert(uint32_t position, const char *bytes, uint32_t count);
  void insert(uint32_t position, const char *text);
  void insert(uint32_t position, const KOVString &other);
  void prepend(const char *text) { insert(0, text); }
  static KOVString concatenate(const KOVString &a, const KOVString &b);

  void setAt(uint32_t index, char byte);
  // Bytes beyond the old length are unspecified until written.
  void setLength(uint32_t n);
  void reserve(uint32_t n);
  KOVString substring(uint32_t start, uint32_t count = kUnlimited) const;
  // Removes min(count, length - start) bytes at start; `removed` may be null.
  void removeRange(uint32_t start, uint32_t count, KOVString *removed = nullptr);
  // Returns the change in length.
  int32_t replaceRange(uint32_t start, uint32_t count, const char *bytes, uint32_t byteCount);
  // Returns the number of replacements.
  uint32_t replaceAll(const KOVString &pattern, const KOVString &replacement, uint32_t options);
  uint32_t replaceAll(const char *pattern, const KOVString &replacement, uint32_t options);
  uint32_t trimLeft(const char *set);
  uint32_t trimRight(const char *set);
  uint32_t trim(const char *set);
  uint32_t trimTrailing(char byte, uint32_t maximum);
  void toUpper(uint32_t start = 0, uint32_t count = kUnlimited);
  void toLower(uint32_t start = 0, uint32_t count = kUnlimited);
  void reverse();
  // Direct writing: null when already locked; otherwise a private store of
  // length n whose bytes the caller fills before unlock. Inline for a
  // private store with room: a kept string written again and again (a
  // number's text on every line) costs no call.
  char *lockForWriting(uint32_t n) {
    KOVStringBuffer *store = store_;
    if (!store->locked && n < store->capacity() && !store->isShared()) {
      char *data = store->data();
      store->length = n;
      data[n] = 0;
      store->locked = true;
      return data;
    }
    return lockGrowing(n);
  }
  // Ends direct writing; n = -1 means up to the first zero byte.
  void unlock(int32_t n) {
    KOVStringBuffer *store = store_;
    if (store->locked && n >= 0 && static_cast<uint32_t>(n) < store->capacity()) {
      store->locked = false;
      store->length = static_cast<uint32_t>(n);
      store->data()[n] = 0;
      return;
    }
    unlockMeasuring(n);
  }
  void copyOut(char *destination, uint32_t capacity) const;
  void copyTo(KOVByteBuffer &buffer) const;

  [[nodiscard]] bool find(const char *pattern, uint32_t patternLength, uint32_t start,
                          uint32_t range, uint32_t options, uint32_t *position) const;
  [[nodiscard]] bool find(const char *pattern, uint32_t start, uint32_t range, uint32_t options,
                          uint32_t *position) const;
  [[nodiscard]] bool find(const KOVString &pattern, uint32_t start, uint32_t range,
                          uint32_t options, uint32_t *position) const;
  bool contains(const char *pattern, uint32_t options = 0) const;
  bool startsWith(const char *pattern, uint32_t options = 0) const;
  bool startsWith(const KOVString &pattern, uint32_t options = 0) const;
  bool endsWith(const char *pattern, uint32_t options = 0) const;
  bool endsWith(const KOVString &pattern, uint32_t options = 0) const;
  // -1, 0 or 1; bytes compare as signed 8-bit values.
  int compare(const KOVString &other, uint32_t options = 0) const;
  int compare(const char *other, uint32_t options = 0) const;
  bool equals(const KOVString &other) const { return compare(other) == 0; }
  bool equalsIgnoringCase(const char *other) const { return compare(other, kIgnoreCase) == 0; }

  friend bool operator==(const KOVString &a, const KOVString &b) { return a.compare(b) == 0; }
  friend bool operator!=(const KOVString &a, const KOVString &b) { return a.compare(b) != 0; }
  friend bool operator==(const KOVString &a, const char *b) { return a.compare(b) == 0; }
  friend bool operator!=(const KOVString &a, const char *b) { return a.compare(b) != 0; }

 private:
  // Makes the store private and sized for newLength, keeping
  // min(old, newLength) bytes; sets the length and the terminator.
  char *prepareWrite(uint32_t newLength);
  KOVString &appendGrowing(const char *bytes, uint32_t count);
  void assignGrowing(const char *bytes, uint32_t count);
  char *lockGrowing(uint32_t n);
  void unlockMeasuring(int32_t n);
  char *mutableData() { return store_->data(); }
  bool pointsIntoStore(const char *bytes) const;
  void mapCase(uint32_t start, uint32_t count, const unsigned char *map);

  KOVStringBuffer *store_;
};

KOVString operator+(const KOVString &a, const KOVString &b);
KOVString operator+(const KOVString &a, const char *b);

// The byte case maps: only A-Z and a-z change. Inline: case-blind
// comparisons call them for every byte.
inline unsigned char KOVUpperByte(unsigned char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 32) : byte;
}
inline unsigned char KOVLowerByte(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 32) : byte;
}

#endif  // KOV_FOUNDATION_KOV_STRING_H
