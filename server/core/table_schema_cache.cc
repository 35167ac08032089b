#include "core/table_schema_cache.h"

#include <string>
#include <utility>

namespace kovhost {
namespace {

// SQLite compares identifiers without regard to ASCII case only.
std::string FoldedName(std::string_view name) {
  std::string folded(name);
  for (char &c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

}  // namespace

bool TableSchemaCache::resume(const SchemaStamp *now) {
  if (now == nullptr || !kept_.has_value() || !(*kept_ == *now)) tables_.clear();
  kept_.reset();
  if (now == nullptr) return false;
  const bool schemaChanged =
      lastSchemaVersion_.has_value() && *lastSchemaVersion_ != now->schemaVersion;
  lastSchemaVersion_ = now->schemaVersion;
  return schemaChanged;
}

void TableSchemaCache::keepUntilChanged(const SchemaStamp &now) { kept_ = now; }

void TableSchemaCache::clear() {
  tables_.clear();
  kept_.reset();
}

std::shared_ptr<const TableSchema> TableSchemaCache::find(std::string_view name) const {
  auto found = tables_.find(FoldedName(name));
  return found == tables_.end() ? nullptr : found->second;
}

void TableSchemaCache::remember(std::shared_ptr<const TableSchema> schema) {
  std::string key = FoldedName(schema->name);
  tables_[std::move(key)] = std::move(schema);
}

}  // namespace kovhost
