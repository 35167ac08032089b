// What the administration tests share: the owner's page (kovShoppingBasket
// in admin mode) run through ProcessKOVRequest with a posted form, button
// names written out as the owner's browser posts them, and reading the
// configuration and rule tables back.
#ifndef KOV_TESTS_ADMIN_ADMIN_FIXTURE_H
#define KOV_TESTS_ADMIN_ADMIN_FIXTURE_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "shop/rule_cache.h"
#include "support/database_inspection.h"
#include "support/module_harness.h"

namespace admintest {

using kovhost::NameValueList;

// The radix-36 texts of the command codes, as the forms post them.
inline const std::map<std::string, std::string> &CommandTexts() {
  static const std::map<std::string, std::string> texts = {
      {"LstH", "K3QC7G"}, {"ACfg", "SOTTMP"}, {"DCCo", "UVDETG"}, {"DCfg", "SOTTMS"},
      {"LOps", "W132A4"}, {"DOpC", "IPMJWK"}, {"DOps", "W1329W"}, {"SOps", "W132AB"},
      {"EGOp", "V5TVT1"}, {"ECOp", "V5TV0L"}, {"EIOp", "V5TW79"}, {"EOOp", "V5TXDX"},
      {"EPOp", "V5TXL1"}, {"ESOp", "V5TY6D"}, {"ETOp", "V5TYDH"}, {"APRu", "WJW475"},
      {"ASRu", "WJW4SH"}, {"ATRu", "WJW4ZL"}, {"EPRu", "WJW479"}, {"ESRu", "WJW4SL"},
      {"ETRu", "WJW4ZP"}, {"SPRu", "WJW47N"}, {"SSRu", "WJW4SZ"}, {"STRu", "WJW503"},
      {"DPRC", "IOGF2C"}, {"DSRC", "IOGFNO"}, {"DTRC", "IOGFUS"}, {"DPRu", "WJW478"},
      {"DSRu", "WJW4SK"}, {"DTRu", "WJW4ZO"}, {"APRS", "N49X6P"}, {"ASRS", "N49XS1"},
      {"ATRS", "N49XZ5"}, {"DPRS", "N49X6S"}, {"DSRS", "N49XS4"}, {"DTRS", "N49XZ8"},
  };
  return texts;
}

// B(code): the name of the button that posts the command.
inline std::string B(const std::string &command) {
  return "1kovShoppingBasketAction=" + CommandTexts().at(command);
}

inline std::string Hidden(const std::string &name, const std::string &value) {
  return "<input type=\"hidden\" name=\"" + name + "\" value=\"" + value + "\">";
}

constexpr char kConfigs[] = "\"__KOVDB__SB_Configs__\"";

class AdminTest : public ::testing::Test {
 protected:
  AdminTest() { RuleCache::shared().clear(); }
  ~AdminTest() override { RuleCache::shared().clear(); }

  // One request of the owner's page with the form as posted.
  kovtest::RunResult admin(const NameValueList &form = {}) {
    kovhost::HostRequest request = harness.page();
    request.tagName = "kovShoppingBasket";
    request.tagParameters = {{"mode", "admin"}};
    request.formArguments = form;
    return harness.run(KOV_REQUEST_TAG, request);
  }

  // Presses the command's button on a form that carries these fields.
  kovtest::RunResult press(const std::string &command, NameValueList form = {}) {
    form.push_back({B(command), "x"});
    return admin(form);
  }

  void addConfiguration(const std::string &handle) {
    press("ACfg", {{"kovShoppingBasket_SBHandle", handle}});
  }

  // The handle's rows as number -> value.
  std::map<int, std::string> rows(const std::string &handle) {
    std::map<int, std::string> found;
    for (const auto &row : harness.query(std::string("SELECT \"Name\", \"Value\" FROM ") +
                                             kConfigs + " WHERE \"SB Handle\" = ?1",
                                         {handle})) {
      found[std::stoi(*row[0])] = row[1] ? *row[1] : "";
    }
    return found;
  }

  void storeRow(const std::string &handle, int number, const std::string &value) {
    harness.execute(std::string("INSERT INTO ") + kConfigs +
                        " (\"SB Handle\", \"Name\", \"Value\") VALUES (?1, ?2, ?3)",
                    {handle, std::to_string(number), value});
  }

  // The configurations' rows (the generation row that changes with them
  // is not one).
  size_t configRowCount() {
    return harness
        .query(std::string("SELECT \"KOVIDFIELD\" FROM ") + kConfigs + " WHERE \"Name\" <> 6999")
        .size();
  }

  // One column of a rule table by rule name ("" for NULL; "<none>" when no row).
  std::string ruleField(const std::string &table, const std::string &name,
                        const std::string &field) {
    auto found = harness.query("SELECT " + kovtest::Quoted(field) + " FROM " +
                                   kovtest::Quoted(table) + " WHERE \"Name\" = ?1",
                               {name});
    if (found.empty()) return "<none>";
    return found[0][0] ? *found[0][0] : "";
  }

  kovtest::ModuleHarness harness;
};

}  // namespace admintest

#endif  // KOV_TESTS_ADMIN_ADMIN_FIXTURE_H
