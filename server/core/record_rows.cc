/*
 * Stores rows as a flat list of cells plus one byte block in which each value's text follows its
 * byte count. clear() must set the column count before rows are added, because cells are found by
 * row times columns. Growth replaces the block, so a view from text() or entries() must not be
 * kept across later adds.
 */
#include "core/record_rows.h"

#include <cstring>
#include <utility>

namespace kovhost {

void RecordRows::clear(size_t columns) {
  columns_ = columns;
  cells_.clear();
  size_ = 0;
}

void RecordRows::reserveBytes(size_t needed) {
  // Doubling keeps copies rare, but one large entry may need more: at capacity 4096 with 10000
  // needed, 8192 is raised to 10000.
  size_t capacity = capacity_ < 4096 ? 4096 : capacity_ * 2;
  if (capacity < needed) capacity = needed;
  std::unique_ptr<char[]> grown(new char[capacity]);
  if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
  bytes_ = std::move(grown);
  capacity_ = capacity;
}

void RecordRows::reserveCells() { cells_.reserve(cells_.size() * 2 + columns_ * 8); }

void RecordRows::addInteger(int64_t value) {
  char text[kNumberTextRoom];
  const size_t length = WriteIntegerText(value, text);
  std::memcpy(addEntry(Kind::kInteger, length), text, length);
  cells_.back().integer = value;
}

void RecordRows::addReal(double value) {
  char text[kNumberTextRoom];
  const size_t length = WriteDoubleText(value, text);
  std::memcpy(addEntry(Kind::kReal, length), text, length);
  cells_.back().real = value;
}

std::string_view RecordRows::text(size_t row, size_t column) const {
  const char *at = bytes_.get() + cell(row, column).offset;
  uint32_t count = 0;
  // Entries follow texts of any length, so a count may be unaligned and is copied out rather than
  // read through a pointer.
  std::memcpy(&count, at, sizeof count);
  return std::string_view(at + sizeof count, count);
}

SqlValue RecordRows::value(size_t row, size_t column) const {
  const Cell &found = cell(row, column);
  switch (found.kind) {
    case Kind::kInteger:
      return found.integer;
    case Kind::kReal:
      return found.real;
    case Kind::kText:
      return std::string(text(row, column));
    case Kind::kNull:
      break;
  }
  return std::monostate();
}

std::string_view RecordRows::entries(size_t row, size_t first, size_t end) const {
  if (first >= end) return std::string_view();
  const size_t from = cell(row, first).offset;
  const std::string_view last = text(row, end - 1);
  // The range ends where the last column's text ends: "ab" and "c" give 4 + 2 + 4 + 1 = 11 bytes.
  const size_t to = static_cast<size_t>(last.data() - bytes_.get()) + last.size();
  return std::string_view(bytes_.get() + from, to - from);
}

}  // namespace kovhost
