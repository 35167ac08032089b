#include "store/selection_writer.h"

namespace {

// 'v' with every single quote inside doubled.
void AppendQuoted(KOVString &text, const KOVString &value) {
  text.append('\'');
  for (uint32_t i = 0; i < value.length(); ++i) {
    char c = value.at(i);
    if (c == '\'') text.append('\'');
    text.append(c);
  }
  text.append('\'');
}

void AppendCondition(KOVString &text, const KOVString &field, const KOVString &value) {
  text.append(field).append('=');
  AppendQuoted(text, value);
}

}  // namespace

KOVString KOVSelectEquals(const KOVString &field, const KOVString &value) {
  KOVString text;
  AppendCondition(text, field, value);
  return text;
}

KOVString KOVSelectBoth(const KOVString &field, const KOVString &value, const KOVString &second,
                        const KOVString &secondValue) {
  KOVString text;
  AppendCondition(text, field, value);
  text.append(" AND ");
  AppendCondition(text, second, secondValue);
  return text;
}

KOVString KOVSelectEqualsOrdered(const KOVString &field, const KOVString &value,
                                 const KOVString &orderField) {
  KOVString text;
  AppendCondition(text, field, value);
  text.append(" ORDER BY ").append(orderField);
  return text;
}

KOVString KOVSelectOrdered(const KOVString &orderField) {
  KOVString text("ORDER BY ");
  text.append(orderField);
  return text;
}
