/*
 * Holds the fixed table of option sections and hands out either all of it or the one entry
 * matching a name.
 */
#include "admin/option_sections.h"

#include "admin/admin_commands.h"

const char kSectionConfiguration[] = "configuration";

namespace {

// Rule sections remove nothing: their rules live in their own tables.
const KOVOptionSection kSections[] = {
    {kSectionConfiguration, "", 0, 7000, 7073},
    {"general", "General Options", KOVAdminCode("EGOp"), 7001, 7002},
    {"customer information", "Customer Information Options", KOVAdminCode("ECOp"), 7003, 7066},
    {"pricing", "Price Rules", KOVAdminCode("EPOp"), 1, 0},
    {"shipping", "Shipping Rules", KOVAdminCode("ESOp"), 1, 0},
    {"tax", "Tax Rules", KOVAdminCode("ETOp"), 1, 0},
    {"inventory", "Inventory Options", KOVAdminCode("EIOp"), 7067, 7068},
    {"send order", "Order Processing Options", KOVAdminCode("EOOp"), 7069, 7073},
};

}  // namespace

const KOVOptionSection *KOVOptionSections(uint32_t *count) {
  *count = sizeof kSections / sizeof kSections[0];
  // The pointer refers to static storage, valid for the whole run and not to be freed.
  return kSections;
}

const KOVOptionSection *KOVFindOptionSection(const KOVString &name) {
  for (const KOVOptionSection &section : kSections) {
    // The loop variable is a reference, so the address returned is the table's own entry, not that
    // of a copy.
    if (name.equalsIgnoringCase(section.name)) return &section;
  }
  return nullptr;
}
