// Records as a session keeps them once read: the fields of each row back to
// back in one block, every field already in the form KOV_DB_GET_RECORD hands
// out (its text behind its uint32_t byte count), with its value class and,
// for a number, the number itself beside it.
//
// A record is read once and then given out many times (KOV_DB_GET_RECORD for
// every line of a walk, KOV_DB_GET_FIELD_VALUE now and then), so the text form
// of a number is made once, on the way in; the fields a list names in column
// order leave as one copy of their entries.
//
// Column 0 of a row is the record's identifier, column i + 1 the table's
// field i.
//
// Not thread-safe; rows belong to one open table of one session.
#ifndef KOVHOST_RECORD_ROWS_H
#define KOVHOST_RECORD_ROWS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/value_conversion.h"

namespace kovhost {

class RecordRows {
 public:
  // Forgets every row; rows to come have `columns` columns.
  void clear(size_t columns);
  size_t rowCount() const { return columns_ == 0 ? 0 : cells_.size() / columns_; }

  // A row is added one column at a time, in column order.
  void addNull() { addEntry(Kind::kNull, 0); }
  void addInteger(int64_t value);
  void addReal(double value);
  // Text and blobs, byte for byte.
  void addText(std::string_view bytes) {
    char *at = addEntry(Kind::kText, bytes.size());
    if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
  }

  // The column as Statement::column gave it when it was added.
  SqlValue value(size_t row, size_t column) const;
  // The column's text form, as KOV_DB_GET_FIELD_VALUE gives it as text.
  std::string_view text(size_t row, size_t column) const;
  // The entries (count, then bytes) of columns [first, end) of a row, which
  // lie back to back.
  std::string_view entries(size_t row, size_t first, size_t end) const;

 private:
  enum class Kind : uint8_t { kNull, kInteger, kReal, kText };
  struct Cell {
    size_t offset = 0;  // of the entry's count in bytes_
    Kind kind = Kind::kNull;
    union {
      int64_t integer;
      double real;
    };
    Cell() : integer(0) {}
  };

  const Cell &cell(size_t row, size_t column) const { return cells_[row * columns_ + column]; }
  // Appends an entry of `size` bytes and returns where they go.
  char *addEntry(Kind kind, size_t size) {
    if (cells_.size() == cells_.capacity()) reserveCells();
    Cell &added = cells_.emplace_back();
    added.kind = kind;
    added.offset = size_;
    // Texts come from the engine by an int's length, so the count fits.
    const uint32_t count = static_cast<uint32_t>(size);
    const size_t needed = size_ + sizeof count + size;
    if (needed > capacity_) reserveBytes(needed);
    char *at = bytes_.get() + size_;
    size_ = needed;
    std::memcpy(at, &count, sizeof count);
    return at + sizeof count;
  }
  void reserveCells();
  void reserveBytes(size_t needed);

  size_t columns_ = 0;
  std::vector<Cell> cells_;
  // The entries. Grown by hand: a string or vector would clear every byte it
  // grows by before the entry is copied over it.
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace kovhost

#endif  // KOVHOST_RECORD_ROWS_H
