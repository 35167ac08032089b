// The administration dispatcher through ProcessKOVRequest: reading the
// command, the configuration list, adding and deleting configurations, the
// options list, its confirmations and the reset of each option section.
#include <gtest/gtest.h>

#include <string>

#include "admin_fixture.h"
#include "core/fault_plan.h"

namespace {

using admintest::B;
using admintest::Hidden;
using kovhost::ServiceKind;

// The add row's text box and the hidden fields of the other forms share this name, so a command
// reads its handle from the same field whichever form was posted.
const char kHandleField[] = "kovShoppingBasket_SBHandle";
const char kOptionsField[] = "kovShoppingBasket_Options";

// Stops after the add form with the table still open: rows from ListRow and then kListTail
// complete the page. An empty list is therefore ListHead() + kListTail, the form several tests
// below compare against.
std::string ListHead() {
  return "<center>\r\n<table border=\"0\" cellpadding=\"2\" cellspacing=\"2\" width=\"528\">"
         "\r\n<tr>\r\n<th width=\"50%\" bgcolor=\"#999999\"><label "
         "for=\"kovShoppingBasket_SBHandle\">Shopping Basket Name</label></th>"
         "\r\n<th width=\"50%\" bgcolor=\"#999999\">Operation</th>\r\n</tr>"
         "<form method=\"post\"><tr><td bgcolor=\"#ffffff\"><input type=\"text\" size=\"30\" "
         "id=\"kovShoppingBasket_SBHandle\" name=\"kovShoppingBasket_SBHandle\"></td><td "
         "bgcolor=\"#ffffff\" align=\"center\">"
         "<input type=\"submit\" name=\"1kovShoppingBasketAction=SOTTMP\" value=\"Add\"></td>"
         "</tr></form>";
}

// The handle goes in exactly as passed, into both the hidden field and the visible cell, so a
// caller whose handle holds markup must pass the escaped text. Edit posts the code of LOps; Delete
// posts DCCo, which asks before anything is removed.
std::string ListRow(const std::string &colour, const std::string &handle) {
  const std::string c = colour;
  return "<form method=\"post\"><tr><td bgcolor=\"" + c + "\">" + Hidden(kHandleField, handle) +
         handle + "</td><td align=\"center\" bgcolor=\"" + c + "\"><table><tr><td bgcolor=\"" + c +
         "\"><input type=\"submit\" name=\"1kovShoppingBasketAction=W132A4\" value=\"Edit\"></td>"
         "<td bgcolor=\"" +
         c +
         "\"><input type=\"submit\" name=\"1kovShoppingBasketAction=UVDETG\" value=\"Delete\">"
         "</td></tr></table></td></tr></form>";
}

const char kListTail[] = "\r\n</table>\r\n</center>";

// Expected page of LOps and of DOps. The handle is the text as displayed, already escaped. The
// first form carries the section "configuration", which is what makes its default button cover the
// whole configuration instead of one section.
std::string OptionsList(const std::string &handle) {
  std::string screen =
      "<center>\r\n<table border=\"0\" cellpadding=\"2\" cellspacing=\"2\" width=\"528\">"
      "\r\n<tr>\r\n<th width=\"50%\" bgcolor=\"#999999\">Configuration \"" +
      handle +
      "\"</th>\r\n<th width=\"50%\" bgcolor=\"#999999\">Operation</th>\r\n</tr>"
      "\r\n<form method=\"post\"><tr>\r\n<td bgcolor=\"#ffffff\">&nbsp;</td>"
      "\r\n<td bgcolor=\"#ffffff\" align=\"center\"><input type=\"submit\" "
      "name=\"1kovShoppingBasketAction=IPMJWK\" value=\"Default All\">&nbsp;<input "
      "type=\"submit\" name=\"1kovShoppingBasketAction=K3QC7G\" value=\"Back\"></td>\r\n</tr>" +
      Hidden(kHandleField, handle) + Hidden(kOptionsField, "configuration") + "</form>";
  // The edit texts are the codes of EGOp, ECOp, EPOp, ESOp, ETOp, EIOp and EOOp. The section text
  // is posted back by that row's form, so it has to match the names the reset and save commands
  // accept.
  const struct {
    const char *label, *edit, *section;
  } rows[] = {{"General Options", "V5TVT1", "general"},
              {"Customer Information Options", "V5TV0L", "customer information"},
              {"Price Rules", "V5TXL1", "pricing"},
              {"Shipping Rules", "V5TY6D", "shipping"},
              {"Tax Rules", "V5TYDH", "tax"},
              {"Inventory Options", "V5TW79", "inventory"},
              {"Order Processing Options", "V5TXDX", "send order"}};
  int i = 0;
  for (const auto &row : rows) {
    // Counting starts at 0, so General Options is #cccccc, Customer Information Options #aaaaaa,
    // and the seventh row #cccccc again.
    const std::string c = i++ % 2 == 0 ? "#cccccc" : "#aaaaaa";
    // Every row's Default button posts the same code as Default All; what tells them apart is the
    // hidden section field at the end of the row's form.
    screen += "\r\n<form method=\"post\"><tr>\r\n<td bgcolor=\"" + c + "\">" + row.label +
              "</td>\r\n<td bgcolor=\"" + c + "\" align=\"center\"><table><tr><td bgcolor=\"" + c +
              "\"><input type=\"submit\" name=\"1kovShoppingBasketAction=" + row.edit +
              "\" value=\"Edit\"></td><td bgcolor=\"" + c +
              "\"><input type=\"submit\" name=\"1kovShoppingBasketAction=IPMJWK\" "
              "value=\"Default\"></td></tr></table></td>\r\n</tr>" +
              Hidden(kHandleField, handle) + Hidden(kOptionsField, row.section) + "</form>";
  }
  return screen + "\r\n</table>\r\n</center>";
}

class ConfigurationList : public admintest::AdminTest {};

// Recomputes each entry of CommandTexts() from its four-letter name, so a mistyped text in the
// fixture fails here instead of making other tests press a wrong button.
TEST_F(ConfigurationList, ButtonNamesAreTheCodesInRadix36) {
  // The first letter of the name is the code's least significant byte.
  auto code = [](const std::string &name) {
    uint32_t value = 0;
    // Starts at the last letter, so the first one is shifted least. For "SOps" the bytes enter as
    // 73, 70, 4F, 53 and give 0x73704F53.
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(name[i]);
    return value;
  };
  auto radix36 = [](uint32_t value) {
    std::string digits;
    // The lowest digit comes out first, hence the insertion at the front. 0x73704F53 is
    // 1936740179, which leaves 11 (B), then 10 (A), 2, 3, 1 and 32 (W): "W132AB". Testing at the
    // end of the loop makes zero yield "0" and not an empty text.
    do {
      digits.insert(digits.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[value % 36]);
      value /= 36;
    } while (value != 0);
    return digits;
  };
  for (const auto &command : admintest::CommandTexts()) {
    EXPECT_EQ(radix36(code(command.first)), command.second) << command.first;
  }
  // Pins the byte order by itself with a literal value, independent of the table above.
  EXPECT_EQ(code("SOps"), 0x73704F53u);
}

TEST_F(ConfigurationList, FirstVisitDefinesTheTableAndShowsOnlyTheAddRow) {
  // No button is posted, and the page falls back to the list; the same request has to create the
  // configuration table.
  kovtest::RunResult shown = admin();
  EXPECT_EQ(shown.code, 0u);
  EXPECT_TRUE(shown.errorPages.empty());
  EXPECT_EQ(shown.output, ListHead() + kListTail);
  EXPECT_TRUE(kovtest::HasTable(*harness.database(), "__KOVDB__SB_Configs__"));
}

TEST_F(ConfigurationList, HandlesAreListedOnceInLowerCasedOrder) {
  // The order of creation differs from the sorted order, and upper and lower case are mixed: plain
  // byte order would put "Main" before "beta". The last two handles differ from "Main" in letter
  // case alone.
  for (const char *handle : {"beta", "Alpha", "gamma", "Main", "main", "MAIN"}) {
    addConfiguration(handle);
  }
  // A row with an empty handle is no configuration.
  storeRow("", 7001, "Cookie");
  // The page shows each handle in its stored spelling, and the colours alternate over the rows
  // listed, so the skipped empty handle takes no turn.
  kovtest::RunResult shown = admin();
  EXPECT_EQ(shown.output, ListHead() + ListRow("#cccccc", "Alpha") + ListRow("#aaaaaa", "beta") +
                              ListRow("#cccccc", "gamma") + ListRow("#aaaaaa", "Main") + kListTail);
  // "main" and "MAIN" were not created beside "Main".
  EXPECT_TRUE(rows("main").empty());
  // Adding a configuration writes a single row, number 7000, whose value is the handle itself.
  EXPECT_EQ(rows("Main"), (std::map<int, std::string>{{7000, "Main"}}));
}

TEST_F(ConfigurationList, ALetterCaseDuplicateInTheTableIsListedAsFirstSeen) {
  // The first visit defines the table; without it the direct inserts below would have nowhere to
  // go. They bypass ACfg, which would have turned the second spelling away.
  admin();
  storeRow("Shop", 7000, "Shop");
  storeRow("SHOP", 7000, "SHOP");
  EXPECT_EQ(admin().output, ListHead() + ListRow("#cccccc", "Shop") + kListTail);
}

TEST_F(ConfigurationList, CommandIsTheLastButtonInEitherLetterCase) {
  // Lower-case digits, and a later button that replaces an earlier one.
  admin({{kHandleField, "Shop"}, {"1kovShoppingBasketAction=sottmp", "Add"}});
  // The lower-case text was read as SOTTMP, the code of ACfg, so the handle now exists.
  EXPECT_EQ(rows("Shop"), (std::map<int, std::string>{{7000, "Shop"}}));
  kovtest::RunResult shown =
      admin({{kHandleField, "Shop"}, {B("LOps"), "Edit"}, {B("DCCo"), "Delete"}});
  // Both buttons are valid commands, so the question proves that DCCo, posted last, won over LOps.
  EXPECT_NE(shown.output.find("Are you sure you want to delete the \"Shop\" configuration?"),
            std::string::npos);
  // A field name differing in case is no button; an empty code is "LstH".
  EXPECT_EQ(admin({{kHandleField, "Shop"}, {"1KOVShoppingBasketAction=UVDETG", "x"}}).output,
            ListHead() + ListRow("#cccccc", "Shop") + kListTail);
  EXPECT_EQ(admin({{kHandleField, "Shop"}, {"1kovShoppingBasketAction=", "x"}}).output,
            ListHead() + ListRow("#cccccc", "Shop") + kListTail);
}

TEST_F(ConfigurationList, WithoutAHandleEveryCommandListsTheConfigurations) {
  addConfiguration("Shop");
  // The form holds the button and no handle field at all; the next request sends the field but
  // leaves it empty. Both must behave alike.
  EXPECT_EQ(press("DCfg").output, ListHead() + ListRow("#cccccc", "Shop") + kListTail);
  EXPECT_EQ(press("LOps", {{kHandleField, ""}}).output,
            ListHead() + ListRow("#cccccc", "Shop") + kListTail);
  // The delete command above reached the list without touching the stored row.
  EXPECT_EQ(rows("Shop").size(), 1u);
}

TEST_F(ConfigurationList, UnknownCommandShowsTheListWithItsHandles) {
  addConfiguration("Shop");
  // ZZZZ is well-formed radix-36, 1679615, but matches no command code. A handle is posted with it
  // so that the list cannot be put down to the missing-handle rule.
  kovtest::RunResult shown =
      admin({{kHandleField, "Shop"}, {"1kovShoppingBasketAction=ZZZZ", "x"}});
  EXPECT_EQ(shown.code, 0u);
  EXPECT_EQ(shown.output, ListHead() + ListRow("#cccccc", "Shop") + kListTail);
}

TEST_F(ConfigurationList, DeleteAsksFirstThenRemovesEveryRowOfTheHandle) {
  addConfiguration("Shop");
  addConfiguration("Other");
  storeRow("Shop", 7001, "Cookie");
  // Deleting takes two requests: DCCo shows the question and changes nothing, and DCfg, posted by
  // its Yes button, removes the rows.
  kovtest::RunResult asked = press("DCCo", {{kHandleField, "Shop"}});
  // Yes carries the code of DCfg and No that of LstH. Both buttons sit in one form with the hidden
  // handle, so the second request knows which configuration was meant.
  EXPECT_EQ(asked.output,
            "<center>\r\n<table border=\"0\" cellpadding=\"2\" cellspacing=\"2\" width=\"528\">"
            "\r\n<tr>\r\n<td colspan=\"2\" align=\"center\">Are you sure you want to delete the "
            "\"Shop\" configuration?</td>\r\n</tr>\r\n<form method=\"post\">\r\n<tr>"
            "\r\n<td width=\"50%\" align=\"center\"><input type=\"submit\" "
            "name=\"1kovShoppingBasketAction=SOTTMS\" value=\"Yes\"></td>"
            "\r\n<td width=\"50%\" align=\"center\"><input type=\"submit\" "
            "name=\"1kovShoppingBasketAction=K3QC7G\" value=\"No\">" +
                Hidden(kHandleField, "Shop") + "</td>\r\n</tr>\r\n</form></table></center>");
  // The handle row and the 7001 row are both still there after the question.
  EXPECT_EQ(rows("Shop").size(), 2u);

  kovtest::RunResult deleted = press("DCfg", {{kHandleField, "Shop"}});
  EXPECT_EQ(deleted.code, 0u);
  // The answer is already the new list: it is built after the removal, so the deleted handle is
  // gone from it and the remaining one moves up to the first colour.
  EXPECT_EQ(deleted.output, ListHead() + ListRow("#cccccc", "Other") + kListTail);
  EXPECT_TRUE(rows("Shop").empty());
  EXPECT_EQ(rows("Other").size(), 1u);
}

TEST_F(ConfigurationList, FailingSelectionOrReadDeletesNothing) {
  // Sets up three rows, two for "Shop" and one for "Other". The count of 3 below therefore means
  // that nothing was removed from either.
  addConfiguration("Shop");
  addConfiguration("Other");
  storeRow("Shop", 7001, "Cookie");
  // The handle list has been loaded when the delete's own selection fails:
  // no row of any configuration may go.
  for (uint32_t selector : {KOV_DB_CLEAR_SELECTION, KOV_DB_SELECT_RECORDS}) {
    // Drops the fault of the previous pass, so that each selector is tested on its own.
    harness.host().faults().clear();
    harness.host().faults().failOnCall(ServiceKind::kDatabase, selector, 1);
    press("DCfg", {{kHandleField, "Shop"}});
    EXPECT_EQ(configRowCount(), 3u) << selector;
  }
  // The second row's identifier cannot be read: the first is kept too.
  harness.host().faults().clear();
  // Letting the first row go before the second was read would leave two rows. Expecting three
  // requires that all identifiers are read before the first removal.
  harness.host().faults().failOnCall(ServiceKind::kDatabase, KOV_DB_GET_FIELD_VALUE, 4);
  press("DCfg", {{kHandleField, "Shop"}});
  EXPECT_EQ(configRowCount(), 3u);
  harness.host().faults().clear();
  // The same request without a fault leaves just the row of "Other", which shows that the counts
  // above were due to the faults and not to a command that does nothing.
  press("DCfg", {{kHandleField, "Shop"}});
  EXPECT_EQ(configRowCount(), 1u);
}

TEST_F(ConfigurationList, FailedCreateIsNotListedAsAdded) {
  // Creates the table before record creation is made to fail, so the fault hits the new
  // configuration's row and not the setup.
  admin();
  harness.host().faults().failAlways(ServiceKind::kDatabase, KOV_DB_ADD_RECORD);
  kovtest::RunResult shown = press("ACfg", {{kHandleField, "Shop"}});
  EXPECT_EQ(shown.code, 0u);
  // The result code is still 0 after the failure, so the missing row in the list is what tells the
  // owner that nothing was added.
  EXPECT_EQ(shown.output, ListHead() + kListTail);
}

TEST_F(ConfigurationList, HandleThatCannotTravelInTheWireFormIsNotAdded) {
  // A configuration is served as TAB-separated fields on one line, so a handle with one of these
  // characters would split the text its reader receives.
  for (const char *handle : {"Tab\there", "Line\nbreak", "Carriage\rreturn"}) {
    EXPECT_EQ(press("ACfg", {{kHandleField, handle}}).output, ListHead() + kListTail) << handle;
  }
  // Checks the table as well as the page, since a row could be stored without being listed.
  EXPECT_EQ(configRowCount(), 0u);
}

TEST_F(ConfigurationList, MarkupInAHandleIsShownAsText) {
  const std::string handle = "<script>alert(\"x\")</script>&";
  const std::string escaped = "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&amp;";
  addConfiguration(handle);
  // The row is stored unescaped and escaped when written out. ListRow places the escaped text in
  // the hidden value too; the browser turns it back when posting, so later commands still find the
  // handle.
  EXPECT_EQ(admin().output, ListHead() + ListRow("#cccccc", escaped) + kListTail);
  EXPECT_EQ(press("LOps", {{kHandleField, handle}}).output, OptionsList(escaped));
  std::string asked = press("DCCo", {{kHandleField, handle}}).output;
  EXPECT_EQ(asked.find("<script"), std::string::npos);
  // The section name is posted text that the question repeats, and a name that matches no section
  // is asked about as well, so it needs the same escaping as the handle.
  std::string section = press("DOpC", {{kHandleField, handle}, {kOptionsField, "<b>x</b>"}}).output;
  EXPECT_EQ(section.find("<b>"), std::string::npos);
  EXPECT_NE(section.find("default the &lt;b&gt;x&lt;/b&gt; options?"), std::string::npos);
}

TEST_F(ConfigurationList, OptionsListOfAStoredAndOfAnUnknownHandle) {
  addConfiguration("Shop");
  kovtest::RunResult shown = press("LOps", {{kHandleField, "Shop"}});
  EXPECT_EQ(shown.code, 0u);
  EXPECT_EQ(shown.output, OptionsList("Shop"));
  // No rows: the handle shown is the stored one, empty.
  EXPECT_EQ(press("LOps", {{kHandleField, "Nobody"}}).output, OptionsList(""));
}

TEST_F(ConfigurationList, DefaultOptionsAsksForASection) {
  addConfiguration("Shop");
  // Without a section there is nothing to ask about, so the command returns to the options list.
  EXPECT_EQ(press("DOpC", {{kHandleField, "Shop"}}).output, OptionsList("Shop"));
  // Yes posts DOps and No posts LOps. The section travels in a hidden field next to the handle,
  // because the reset request has no other way to learn it.
  EXPECT_EQ(press("DOpC", {{kHandleField, "Shop"}, {kOptionsField, "inventory"}}).output,
            "<center>\r\n<table border=\"0\" cellpadding=\"2\" cellspacing=\"2\" width=\"528\">"
            "\r\n<tr>\r\n<td colspan=\"2\" align=\"center\">Are you sure you want to default the "
            "inventory options?</td>\r\n</tr>\r\n<form method=\"post\">\r\n<tr>"
            "\r\n<td width=\"50%\" align=\"center\"><input type=\"submit\" "
            "name=\"1kovShoppingBasketAction=W1329W\" value=\"Yes\"></td>"
            "\r\n<td width=\"50%\" align=\"center\"><input type=\"submit\" "
            "name=\"1kovShoppingBasketAction=W132A4\" value=\"No\">" +
                Hidden(kHandleField, "Shop") + Hidden(kOptionsField, "inventory") +
                "</td>\r\n</tr>\r\n</form></table></center>");
}

TEST_F(ConfigurationList, ResetRemovesExactlyTheSectionsFieldNumbers) {
  // The inclusive range of numbers each section clears. A pair of 1 and 0 is an empty range: no
  // number satisfies both bounds, so nothing may be removed. The mixed letter case shows that
  // section names are matched without regard to it.
  const struct {
    const char *section;
    int first, last;
  } cases[] = {{"general", 7001, 7002},
               {"Customer Information", 7003, 7066},
               {"INVENTORY", 7067, 7068},
               {"send order", 7069, 7073},
               {"pricing", 1, 0},
               {"shipping", 1, 0},
               {"tax", 1, 0},
               {"no such section", 1, 0}};
  // Makes sure the table exists before the loop's first DELETE; the row itself is wiped by that
  // statement.
  addConfiguration("Other");
  for (const auto &c : cases) {
    harness.execute(std::string("DELETE FROM ") + admintest::kConfigs);
    // Numbers 7000 to 7073 are 74 rows, filled anew for each case because the previous one removed
    // some of them.
    for (int number = 7000; number <= 7073; ++number) storeRow("Shop", number, "v");
    for (int number = 7000; number <= 7073; ++number) storeRow("Other", number, "w");
    kovtest::RunResult shown = press("DOps", {{kHandleField, "Shop"}, {kOptionsField, c.section}});
    // The heading shows the value of row 7000, which was filled with "v" here, so that appears in
    // place of "Shop". It also shows that the handle row outlived the reset.
    EXPECT_EQ(shown.output, OptionsList("v")) << c.section;
    std::map<int, std::string> left = rows("Shop");
    for (int number = 7000; number <= 7073; ++number) {
      // For "INVENTORY" this is true for 7067 and 7068 alone, so 72 of the 74 rows must remain.
      // One row too many or too few fails with its number in the message.
      bool reset = number >= c.first && number <= c.last;
      EXPECT_EQ(left.count(number), reset ? 0u : 1u) << c.section << " " << number;
    }
    EXPECT_EQ(rows("Other").size(), 74u) << c.section;
  }
  // The rule tables keep their rows whatever is reset.
  press("EPOp", {{kHandleField, "Shop"}});
  // The price editor was opened just before, and its table must still hold six rows after a reset
  // of the pricing section.
  press("DOps", {{kHandleField, "Shop"}, {kOptionsField, "pricing"}});
  EXPECT_EQ(harness.query("SELECT * FROM \"__KOVDB__SB_Price_Rules__\"").size(), 6u);
}

TEST_F(ConfigurationList, DefaultAllKeepsOnlyTheHandleRow) {
  addConfiguration("Shop");
  storeRow("Shop", 7001, "Cookie");
  storeRow("Shop", 7070, "secret");
  // "configuration" is the section posted by Default All. It clears the numbers of all sections,
  // the passphrase in 7070 included, but spares 7000, without which the handle would vanish from
  // the list.
  press("DOps", {{kHandleField, "Shop"}, {kOptionsField, "configuration"}});
  EXPECT_EQ(rows("Shop"), (std::map<int, std::string>{{7000, "Shop"}}));
}

TEST_F(ConfigurationList, ResetWhoseSelectionFailsRemovesNothing) {
  addConfiguration("Shop");
  storeRow("Shop", 7067, "yes");
  // Lets the request's first selection succeed and fails the second, so the error strikes after
  // the request has begun its database work.
  harness.host().faults().failOnCall(ServiceKind::kDatabase, KOV_DB_SELECT_RECORDS, 2);
  press("DOps", {{kHandleField, "Shop"}, {kOptionsField, "inventory"}});
  // The handle row and the inventory row, both kept.
  EXPECT_EQ(rows("Shop").size(), 2u);
}

TEST_F(ConfigurationList, ApostropheInAHandleThroughAddOptionsAndDelete) {
  // An apostrophe would end a quoted value early if it reached a selection unquoted, so the handle
  // goes through adding, listing, options, saving and deleting. On the page it is written as it
  // is.
  addConfiguration("Joe's");
  EXPECT_EQ(admin().output, ListHead() + ListRow("#cccccc", "Joe's") + kListTail);
  EXPECT_EQ(press("LOps", {{kHandleField, "Joe's"}}).output, OptionsList("Joe's"));
  press("SOps", {{kHandleField, "Joe's"}, {kOptionsField, "general"}, {"7001", "Both"}});
  // The save posted 7001 but not 7002; the description is stored as an empty row instead of being
  // left out.
  EXPECT_EQ(rows("Joe's"),
            (std::map<int, std::string>{{7000, "Joe's"}, {7001, "Both"}, {7002, ""}}));
  press("DCfg", {{kHandleField, "Joe's"}});
  EXPECT_TRUE(rows("Joe's").empty());
}

TEST_F(ConfigurationList, TableThatCannotBeOpenedOrDefined) {
  harness.host().faults().failAlways(ServiceKind::kDatabase, KOV_DB_OPEN_TABLE);
  kovtest::RunResult unopened = admin();
  EXPECT_EQ(unopened.code, 0u);
  EXPECT_EQ(unopened.output, "");
  // Removes the open fault, since otherwise the next request would stop there again and not get as
  // far as defining the fields.
  harness.host().faults().clear();

  // A table that cannot be opened gives an empty page with code 0, whereas one that cannot be
  // defined gives an error code and an error page.
  harness.host().faults().failAlways(ServiceKind::kDatabase, KOV_DB_ADD_FIELD);
  kovtest::RunResult undefined = admin();
  EXPECT_EQ(undefined.code, KOV_RESULT_GENERAL);
  EXPECT_EQ(undefined.output, "");
  // Stops the test if the count is wrong, because the next lines index the first page.
  ASSERT_EQ(undefined.errorPages.size(), 1u);
  EXPECT_EQ(undefined.errorPages[0].message, "The database could not be created.");
  EXPECT_EQ(undefined.errorPages[0].suggestion,
            "Please contact the webmaster to report this problem.");
}

TEST_F(ConfigurationList, FailingLoadShowsNoScreen) {
  addConfiguration("Shop");
  harness.host().faults().failAlways(ServiceKind::kDatabase, KOV_DB_SELECT_RECORDS);
  kovtest::RunResult listed = admin();
  EXPECT_EQ(listed.output, "");
  // The database's own result code is passed on as the request's result, and no partial list is
  // written. The options command below follows the same rule.
  EXPECT_EQ(listed.code, kovhost::HostResultCode(kovhost::HostResult::kInjectedFault));
  kovtest::RunResult options = press("LOps", {{kHandleField, "Shop"}});
  EXPECT_EQ(options.output, "");
  EXPECT_EQ(options.code, kovhost::HostResultCode(kovhost::HostResult::kInjectedFault));
}

}  // namespace
