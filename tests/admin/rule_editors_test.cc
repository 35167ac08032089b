// The price, shipping and tax rule editors through ProcessKOVRequest: the
// rule lists, edit forms and confirmations, and every operation on the rule
// tables, including what the next basket page prices with afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin_fixture.h"
#include "core/fault_plan.h"
#include "shop/buy_me_payload.h"
#include "shop/shop_fixture.h"

namespace {

using admintest::B;
using admintest::Hidden;
using kovhost::NameValueList;
using kovhost::ServiceKind;

const char kHandleField[] = "kovShoppingBasket_SBHandle";
// The add box at the top of a list and the hidden field of each row and form share this field
// name, so every command finds the rule it acts on in the same place.
const char kRuleField[] = "kovShoppingBasket_RuleName";
// The tests put these table names between double quotes in their SQL and also hand them to
// ruleField, so a renamed table has to be changed here only.
const char kPriceTable[] = "__KOVDB__SB_Price_Rules__";
const char kShipTable[] = "__KOVDB__SB_Ship_Rules__";
const char kTaxTable[] = "__KOVDB__SB_Tax_Rules__";

// The rule lists and the edit forms open with this same text. It leaves both the form and the
// table open, and whatever a helper appends has to close them.
const char kFrame[] =
    "<center><form method=\"post\">\r\n<table border=\"0\" cellpadding=\"2\" cellspacing=\"2\" "
    "width=\"528\">";

// "Price Rules" gives "price".
std::string NewRuleWord(const std::string &heading) {
  // The word ends at the first space, and a heading without a space is taken whole. The step below
  // lowers the first letter by ASCII arithmetic, so the heading must start with a capital A to Z:
  // "Shipping Rules" gives "shipping".
  std::string word = heading.substr(0, heading.find(' '));
  word[0] = static_cast<char>(word[0] - 'A' + 'a');
  return word;
}

// Builds the list down to the end of its add form and leaves the table open. Callers append the
// rows, if there are any, and then "</table>", so an empty list is this text plus the closing tag.
std::string ListHead(const std::string &heading, const std::string &add) {
  return std::string(kFrame) + "\r\n<tr><th bgcolor=\"#999999\" colspan=\"2\">" + heading +
         "</th></tr>\r\n<tr><td width=\"264\"><input type=\"text\" size=\"30\" "
         "name=\"kovShoppingBasket_RuleName\" aria-label=\"New " +
         NewRuleWord(heading) +
         " rule name\">\r\n</td><td width=\"264\" align=\"center\">"
         "<input type=\"submit\" name=\"" +
         B(add) +
         "\" value=\"Add Rule\">&nbsp;<input type=\"submit\" name=\"1kovShoppingBasketAction="
         "W132A4\" value=\"Back\">" +
         Hidden(kHandleField, "Shop") + "\r\n</td></tr></form>";
}

// Each row is a form of its own, so pressing Edit or Delete posts the rule name of that row alone.
// The name goes in exactly as given, both as visible text and as the hidden field, which is why
// the markup test passes a name that is already escaped.
std::string ListRow(int index, const std::string &name, const std::string &edit,
                    const std::string &ask) {
  // Row colours alternate from a zero-based index: row 0 is #cccccc, row 1 is #aaaaaa and row 2 is
  // #cccccc again. A row that moves up after a deletion therefore has to be expected with its new
  // index.
  const std::string c = index % 2 == 0 ? "#cccccc" : "#aaaaaa";
  return "\r\n<form method=\"post\"><tr><td width=\"264\" bgcolor=\"" + c + "\">" + name +
         "\r\n</td><td width=\"264\" align=\"center\" bgcolor=\"" + c +
         "\">\r\n<table><tr><td align=\"center\" bgcolor=\"" + c +
         "\"><input type=\"submit\" name=\"" + B(edit) +
         "\" value=\"Edit\">\r\n</td><td align=\"center\" bgcolor=\"" + c +
         "\"><input type=\"submit\" name=\"" + B(ask) + "\" value=\"Delete\">\r\n" +
         Hidden(kRuleField, name) + "\r\n</td></tr></table>" + Hidden(kHandleField, "Shop") +
         "\r\n</td></tr></form>";
}

// The rows come out in the order of the vector, so a test must give the names in the order the
// page is expected to show them.
std::string PriceList(const std::vector<std::string> &names) {
  std::string screen = ListHead("Price Rules", "APRu");
  for (size_t i = 0; i < names.size(); ++i) {
    screen += ListRow(static_cast<int>(i), names[i], "EPRu", "DPRC");
  }
  return screen + "</table>";
}

// A select whose id is its name; `aria` names one with no text beside it.
std::string Choice(const std::string &name, const std::vector<std::string> &words,
                   const std::string &chosen, const std::string &aria = "") {
  std::string select = "\r\n<select id=\"" + name + "\" name=\"" + name + "\"" +
                       (aria.empty() ? "" : " aria-label=\"" + aria + "\"") + ">";
  // The chosen word is compared exactly, case included. If it is not among the words, no option is
  // marked as selected. Options have no closing tag, as in the pages compared against.
  for (const std::string &word : words) {
    select += "\r\n<option value=\"" + word + (word == chosen ? "\" selected>" : "\">") + word;
  }
  return select + "\r\n</select>";
}

// The value is not escaped here, so a caller expecting markup in a field has to pass the escaped
// form.
std::string Input(const std::string &name, const std::string &value) {
  return "<input type=\"text\" size=\"5\" id=\"" + name + "\" name=\"" + name + "\" value=\"" +
         value + "\">";
}

// The text beside a control as its label.
std::string Label(const std::string &id, const std::string &text) {
  return "<label for=\"" + id + "\">" + text + "</label>";
}

// The tests fill this by position, so the order of the members is part of its use: {"basket",
// "10", "20", "5", "percent", "1", "weight"} is scope, start, end, price break, scale, step and
// scheme. All are strings, so a swapped pair would compile and only show up as a failed
// comparison.
struct PriceSegment {
  std::string scope, start, end, priceBreak, scale, step, scheme;
};

// Segments count from 1, and the number ends every field name, so the start value of the second
// segment is kovSBPriceRule_StartValue2. The save tests post fields under the same names. Every
// segment after the first is preceded by a dividing line.
std::string PriceBlock(int i, const PriceSegment &s) {
  const std::string n = std::to_string(i);
  const std::string p = "kovSBPriceRule_";
  return std::string(i > 1 ? "\r\n<tr><td colspan=\"2\"><hr></td></tr>" : "") +
         "\r\n<tr><td colspan=\"2\" valign=\"center\">" +
         Label(p + "Scope" + n, "With a scope of") + " " +
         Choice(p + "Scope" + n, {"item", "basket"}, s.scope) + ", " +
         Label(p + "StartValue" + n, "starting at") + " " + Input(p + "StartValue" + n, s.start) +
         " " + Label(p + "EndValue" + n, "and ending at") + " " + Input(p + "EndValue" + n, s.end) +
         ", " + Label(p + "PriceBreak" + n, "decrement the price by") + " " +
         Input(p + "PriceBreak" + n, s.priceBreak) +
         Choice(p + "Scale" + n, {"dollars", "percent"}, s.scale,
                "Price break in dollars or percent") +
         " " + Label(p + "Step" + n, "for every") + " " + Input(p + "Step" + n, s.step) + " " +
         Label(p + "Scheme" + n, "units of") + " " +
         Choice(p + "Scheme" + n, {"quantity", "dollar amount", "weight"}, s.scheme) +
         ".\r\n</td></tr>";
}

std::string FormButton(const std::string &command, const std::string &label) {
  return "\r\n<td bgcolor=\"#cccccc\"><input type=\"submit\" name=\"" + B(command) + "\" value=\"" +
         label + "\"></td>";
}

// The expected edit form of a price rule. When the rule does not exist, the segment blocks and the
// spacers around them are left out and `segments` is ignored, but the buttons and hidden fields
// still appear.
std::string PriceForm(const std::string &name, const std::vector<PriceSegment> &segments,
                      bool exists) {
  std::string form = std::string(kFrame) +
                     "\r\n<tr><th bgcolor=\"#999999\" colspan=\"2\">Price Rule \"" + name +
                     "\"</th></tr>";
  const char *spacer = "\r\n<tr><td colspan=\"2\">&nbsp;</td></tr>";
  if (exists) {
    form += spacer;
    for (size_t i = 0; i < segments.size(); ++i) {
      form += PriceBlock(static_cast<int>(i + 1), segments[i]);
    }
    form += spacer;
  }
  // A rule that does not exist still reports one segment in the hidden count. The Remove button
  // depends on the same number, so it shows from two segments upwards.
  const size_t n = exists ? segments.size() : 1;
  form += "\r\n<tr><td align=\"center\" colspan=\"2\" bgcolor=\"#cccccc\"><table><tr>" +
          FormButton("APRS", "Add Segment") + (n > 1 ? FormButton("DPRS", "Remove Segment") : "") +
          FormButton("SPRu", "Save") + FormButton("EPOp", "Cancel") +
          "\r\n</tr></table></td></tr>\r\n</table>\r\n</center>" + Hidden(kHandleField, "Shop") +
          Hidden(kRuleField, name) + Hidden("kovSBPriceRule_SegmentCount", std::to_string(n)) +
          Hidden("kovShoppingBasket_Options", "pricing") + "</form>";
  return form;
}

// `ending` carries the closing quote, the words for the kind of rule and the closing cell tag,
// because the wording differs in more than the kind: "Shipping" has a capital while "price" and
// "tax" do not. The No button goes back to the list, so `no` is the list command of that kind.
std::string Question(const std::string &name, const std::string &ending, const std::string &yes,
                     const std::string &no) {
  return "<center>\r\n<table border=\"0\" cellpadding=\"2\" cellspacing=\"2\" width=\"528\">"
         "\r\n<tr>\r\n<td colspan=\"2\" align=\"center\">Are you sure you want to delete the \"" +
         name + ending +
         "\r\n</tr>\r\n<form method=\"post\">\r\n<tr>\r\n<td width=\"50%\" align=\"center\">"
         "<input type=\"submit\" name=\"" +
         B(yes) +
         "\" value=\"Yes\"></td>\r\n<td width=\"50%\" align=\"center\"><input type=\"submit\" "
         "name=\"" +
         B(no) + "\" value=\"No\">" + Hidden(kHandleField, "Shop") + Hidden(kRuleField, name) +
         "</td>\r\n</tr>\r\n</form></table></center>";
}

// What the form shows for a segment that was added and never filled in. The stored fields can
// differ from this: a new rule holds an empty scope, and the form shows it as "item".
const PriceSegment kNewSegment = {"item", "0", "0", "0", "dollars", "0", "quantity"};

class RuleEditors : public admintest::AdminTest {
 protected:
  // Every request posts the handle "Shop", so the configuration of that name has to exist before
  // any test body runs.
  RuleEditors() { addConfiguration("Shop"); }

  // Presses one editor button for a rule. The second letter of the command picks the kind: P for
  // price, S for shipping, T for tax. For price rules, EPOp shows the list, APRu adds, EPRu edits,
  // SPRu saves, DPRC asks before a deletion, DPRu deletes, and APRS and DPRS add and remove a
  // segment. The other kinds follow the same pattern.
  kovtest::RunResult rule(const std::string &command, const std::string &name,
                          NameValueList fields = {}) {
    // `fields` is the function's own copy, so the handle and name added here do not reach the
    // caller's list, and one list can be posted more than once.
    fields.push_back({kHandleField, "Shop"});
    fields.push_back({kRuleField, name});
    return press(command, fields);
  }

  // The basket page of one visitor, from the shop's own address.
  kovtest::RunResult basket(const NameValueList &form = {},
                            const std::string &body = "[&kovSBItemPriceTotal;]") {
    // This is a copy of the harness page, so the shop address and the visitor's form set below do
    // not leak into the owner's later requests. The fixed token makes every call the same visitor,
    // which lets a call without form fields show the products put in by an earlier one.
    kovhost::HostRequest request = harness.page();
    request.siteDomain = "shop.example";
    request.formArguments = form;
    request.tagName = "kovShoppingBasket";
    request.tagParameters = {{"handle", "Shop"}};
    request.tagBody = body;
    request.pageArguments = {{"kovToken", "VISITOR1"}};
    return harness.run(KOV_REQUEST_TAG, request);
  }

  // The checkout's totals line for the visitor: subtotal, shipping, tax
  // and total, priced from the shop's address.
  std::string checkoutTotals() {
    // Unlike basket(), this changes the harness page itself, so the owner's address is kept and
    // put back after the run. Without that, later editor requests built from the page would carry
    // the shop's address, and the test of two different addresses would no longer test that.
    const std::string owner = harness.page().siteDomain;
    harness.page().siteDomain = "shop.example";
    kovtest::RunResult run = harness.runAction("SBBuildConfirmOrderProductList",
                                               {{"kovToken", "VISITOR1"}}, {{"template", "."}});
    harness.page().siteDomain = owner;
    // The totals are what follows the last blank line of the output, and the 4 skips its two CRLF
    // pairs. Output without a blank line is returned whole, so a failed comparison shows what came
    // instead.
    size_t end = run.output.rfind("\r\n\r\n");
    return end == std::string::npos ? run.output : run.output.substr(end + 4);
  }
};

// Asking for a list is enough to create its table. The price table starts with six rules, while
// the shipping and tax tables start empty and show only the head of the list.
TEST_F(RuleEditors, PriceListDefinesTheTableWithItsDefaultRules) {
  kovtest::RunResult shown = rule("EPOp", "");
  EXPECT_EQ(shown.code, 0u);
  EXPECT_EQ(shown.output,
            PriceList({"buyOneGetAnotherAt25PercentOff", "buyOneGetAnotherAt33PercentOff",
                       "buyOneGetAnotherAt50PercentOff", "buyOneGetOneFree", "buyThreeGetOneFree",
                       "buyTwoGetOneFree"}));
  EXPECT_EQ(rule("ESOp", "").output, ListHead("Shipping Rules", "ASRu") + "</table>");
  EXPECT_EQ(rule("ETOp", "").output, ListHead("Tax Rules", "ATRu") + "</table>");
}

TEST_F(RuleEditors, AddRuleThenEditShowsOneSegmentOfDefaults) {
  // The list request comes first because it creates the table. The DELETE then removes the default
  // rules, so that the lists and record counts below hold only what this test adds.
  rule("EPOp", "");
  harness.execute(std::string("DELETE FROM \"") + kPriceTable + "\"");
  // Editing a name that has no rule gives the form without segment blocks and is not an error. It
  // also adds nothing, since the list after APRu shows a single "sale".
  EXPECT_EQ(rule("EPRu", "sale").output, PriceForm("sale", {}, false));
  EXPECT_EQ(rule("APRu", "sale").output, PriceList({"sale"}));
  EXPECT_EQ(ruleField(kPriceTable, "sale", "SegmentCount"), "1");
  EXPECT_EQ(ruleField(kPriceTable, "sale", "StartValue"), "0");
  // A new rule stores "0" for its start value but leaves the scope empty. The form fills the gap
  // with "item", which is why the expected form below uses kNewSegment.
  EXPECT_EQ(ruleField(kPriceTable, "sale", "Scope"), "");
  EXPECT_EQ(rule("EPRu", "sale").output, PriceForm("sale", {kNewSegment}, true));

  // An empty or existing name changes nothing.
  rule("APRu", "");
  rule("APRu", "sale");
  EXPECT_EQ(harness.query(std::string("SELECT * FROM \"") + kPriceTable + "\"").size(), 1u);
}

TEST_F(RuleEditors, SaveStoresThePostedSegmentsAndTheFormShowsThem) {
  rule("EPOp", "");
  harness.execute(std::string("DELETE FROM \"") + kPriceTable + "\"");
  rule("APRu", "tiered");
  // Each press raises the stored segment count by one, from 1 to 3. The save works with that
  // stored count: the posted count of 9 is ignored, and the check at the end still finds 3.
  rule("APRS", "tiered");
  rule("APRS", "tiered");
  // Three segments; the third's fields are missing and take their
  // defaults; a "|" typed into a value must not make a fourth entry.
  NameValueList posted = {
      {"kovSBPriceRule_Scope1", "basket"},  {"kovSBPriceRule_StartValue1", "10"},
      {"kovSBPriceRule_EndValue1", "20"},   {"kovSBPriceRule_PriceBreak1", "5"},
      {"kovSBPriceRule_Scale1", "percent"}, {"kovSBPriceRule_Step1", "1"},
      {"kovSBPriceRule_Scheme1", "weight"}, {"kovSBPriceRule_StartValue2", "2"},
      {"kovSBPriceRule_EndValue2", "4"},    {"kovSBPriceRule_Scope2", "item|basket"},
      {"kovSBPriceRule_SegmentCount", "9"}};
  EXPECT_EQ(rule("SPRu", "tiered", posted).output, PriceList({"tiered"}));
  // Each field holds one entry per segment, separated by "|". The posted "item|basket" is
  // therefore stored with a space in place of its bar, otherwise the list would have four entries
  // for three segments and the later ones would shift. The third entry is the default for a field
  // that was not posted.
  EXPECT_EQ(ruleField(kPriceTable, "tiered", "Scope"), "basket|item basket|item");
  EXPECT_EQ(ruleField(kPriceTable, "tiered", "StartValue"), "10|2|0");
  EXPECT_EQ(ruleField(kPriceTable, "tiered", "EndValue"), "20|4|0");
  EXPECT_EQ(ruleField(kPriceTable, "tiered", "PriceBreak"), "5|0|0");
  EXPECT_EQ(ruleField(kPriceTable, "tiered", "Scale"), "percent|dollars|dollars");
  EXPECT_EQ(ruleField(kPriceTable, "tiered", "Step"), "1|0|0");
  EXPECT_EQ(ruleField(kPriceTable, "tiered", "Scheme"), "weight|quantity|quantity");
  EXPECT_EQ(ruleField(kPriceTable, "tiered", "SegmentCount"), "3");

  // The stored scope "item basket" is neither of the two words offered, so the form shows the
  // second segment as "item". The stored text itself is not shown.
  EXPECT_EQ(rule("EPRu", "tiered").output,
            PriceForm("tiered",
                      {{"basket", "10", "20", "5", "percent", "1", "weight"},
                       {"item", "2", "4", "0", "dollars", "0", "quantity"},
                       kNewSegment},
                      true));
}

// Adding a segment raises the count without lengthening the saved lists. A removal must therefore
// cut a list only where it has more entries than the new count, or it would throw away a saved
// value that belongs to a remaining segment.
TEST_F(RuleEditors, AddThenRemoveSegmentLeavesTheSavedListsIntact) {
  rule("EPOp", "");
  rule("APRu", "two");
  rule("APRS", "two");
  rule("SPRu", "two", {{"kovSBPriceRule_StartValue1", "1"}, {"kovSBPriceRule_StartValue2", "5"}});
  EXPECT_EQ(ruleField(kPriceTable, "two", "StartValue"), "1|5");
  // A third segment added and taken away again, without a save between.
  std::string added = rule("APRS", "two").output;
  // With three segments the form must offer both the Remove button and fields numbered 3, although
  // nothing was saved for that segment yet.
  EXPECT_NE(added.find(B("DPRS")), std::string::npos);
  EXPECT_NE(added.find("kovSBPriceRule_StartValue3"), std::string::npos);
  rule("DPRS", "two");
  EXPECT_EQ(ruleField(kPriceTable, "two", "SegmentCount"), "2");
  // The count went from 3 back to 2 and the list had two entries all along, so "1|5" has to stay
  // whole. Cutting an entry on every removal would leave "1" here.
  EXPECT_EQ(ruleField(kPriceTable, "two", "StartValue"), "1|5");
  EXPECT_EQ(ruleField(kPriceTable, "two", "Scope"), "item|item");
  // Removing from saved lists drops the last entry; one segment stays.
  std::string removed = rule("DPRS", "two").output;
  EXPECT_EQ(ruleField(kPriceTable, "two", "StartValue"), "1");
  EXPECT_EQ(ruleField(kPriceTable, "two", "SegmentCount"), "1");
  // With one segment left the Remove button is gone. The command is still posted once more below,
  // because the count must hold at 1 even when the request comes without the button.
  EXPECT_EQ(removed.find(B("DPRS")), std::string::npos);
  rule("DPRS", "two");
  EXPECT_EQ(ruleField(kPriceTable, "two", "SegmentCount"), "1");
  EXPECT_EQ(ruleField(kPriceTable, "two", "StartValue"), "1");
}

TEST_F(RuleEditors, DeleteAsksWithTheKindsWordingThenDeletesOnlyThatRule) {
  rule("EPOp", "");
  rule("ESOp", "");
  rule("ETOp", "");
  // The rules are added as Ground, then Air, while the lists below expect Air first. Shipping
  // rules are thus listed by name and not in the order they were added.
  rule("ASRu", "Ground");
  rule("ASRu", "Air");
  EXPECT_EQ(rule("DPRC", "buyOneGetOneFree").output,
            Question("buyOneGetOneFree", "\" price rule?</td>", "DPRu", "EPOp"));
  EXPECT_EQ(rule("DSRC", "Ground").output,
            Question("Ground", "\" Shipping rule?</td>", "DSRu", "ESOp"));
  // No tax rule "vat" was ever added, and the question is asked all the same. The confirmation
  // takes the posted name as it is. The list a few lines on still has Ground, so asking alone
  // deletes nothing.
  EXPECT_EQ(rule("DTRC", "vat").output, Question("vat", "\" tax rule?</td>", "DTRu", "ETOp"));
  // Without a name the list is shown instead.
  EXPECT_EQ(rule("DSRC", "").output, ListHead("Shipping Rules", "ASRu") +
                                         ListRow(0, "Air", "ESRu", "DSRC") +
                                         ListRow(1, "Ground", "ESRu", "DSRC") + "</table>");

  EXPECT_EQ(rule("DSRu", "Ground").output,
            ListHead("Shipping Rules", "ASRu") + ListRow(0, "Air", "ESRu", "DSRC") + "</table>");
  EXPECT_EQ(ruleField(kShipTable, "Ground", "Name"), "<none>");
  EXPECT_EQ(ruleField(kShipTable, "Air", "Name"), "Air");
}

// A deletion acts on the records selected before it, so a failed selection must stop it. The test
// breaks one database step at a time, then all field reads, and expects the same number of records
// as before.
TEST_F(RuleEditors, FailingSelectionOrReadChangesNoRule) {
  rule("EPOp", "");
  const size_t before = harness.query(std::string("SELECT * FROM \"") + kPriceTable + "\"").size();
  for (uint32_t selector : {KOV_DB_CLEAR_SELECTION, KOV_DB_SELECT_RECORDS}) {
    // Dropping the fault of the previous round leaves one failing step per round, so each selector
    // is tested alone.
    harness.host().faults().clear();
    // The configuration's load is the first of each; the rule's the second.
    harness.host().faults().failOnCall(ServiceKind::kDatabase, selector, 2);
    kovtest::RunResult shown = rule("DPRu", "buyOneGetOneFree");
    // The failure does not show in the result code. The request ends normally with the price list
    // on the page, and only the record count at the end proves that nothing was deleted.
    EXPECT_EQ(shown.code, 0u);
    EXPECT_NE(shown.output.find("Price Rules"), std::string::npos);
  }
  harness.host().faults().clear();
  // With field reads failing, the segment count cannot be learned. Adding a segment must then
  // write nothing: a normal APRS would have turned the 1 checked below into 2.
  harness.host().faults().failAlways(ServiceKind::kDatabase, KOV_DB_GET_FIELD_VALUE);
  rule("DPRu", "buyOneGetOneFree");
  rule("APRS", "buyOneGetOneFree");
  rule("DPRS", "buyOneGetOneFree");
  // The faults go before the checks, so that the values compared are not read while field reads
  // still fail.
  harness.host().faults().clear();
  EXPECT_EQ(harness.query(std::string("SELECT * FROM \"") + kPriceTable + "\"").size(), before);
  EXPECT_EQ(ruleField(kPriceTable, "buyOneGetOneFree", "SegmentCount"), "1");
}

TEST_F(RuleEditors, MarkupInARuleNameIsShownAsText) {
  // The name holds all four characters that need escaping: "<", ">", the double quote and "&". The
  // "&" stands at the end, where escaping in the wrong order or twice would change the expected
  // text.
  const std::string name = "<img src=x onerror=\"alert(1)\">&";
  const std::string escaped = "&lt;img src=x onerror=&quot;alert(1)&quot;&gt;&amp;";
  rule("ETOp", "");
  rule("ATRu", name);
  rule("ATRu", "plain");
  EXPECT_EQ(rule("ETOp", "").output, ListHead("Tax Rules", "ATRu") +
                                         ListRow(0, escaped, "ETRu", "DTRC") +
                                         ListRow(1, "plain", "ETRu", "DTRC") + "</table>");
  // Also a posted name with no rule, in the form and the confirmation.
  for (const char *command : {"EPRu", "DPRC", "ETRu", "DTRC"}) {
    std::string shown = rule(command, "<script>x</script>").output;
    EXPECT_EQ(shown.find("<script>"), std::string::npos) << command;
    EXPECT_NE(shown.find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos) << command;
  }
  // The next-rule choices of another rule name it escaped.
  std::string form = rule("ETRu", "plain").output;
  // The name appears twice in an option, inside the value attribute and as its text, and both have
  // to be escaped.
  EXPECT_NE(form.find("<option value=\"" + escaped + "\">" + escaped), std::string::npos);
  EXPECT_EQ(form.find("<img"), std::string::npos);
}

TEST_F(RuleEditors, MarkupInSegmentEntriesIsShownAsText) {
  rule("EPOp", "");
  rule("ETOp", "");
  rule("APRu", "p");
  rule("ATRu", "t");
  // The leading quote and bracket would end a value attribute and its tag, so a field that printed
  // this raw would let the script element start.
  const std::string markup = "\"><script>x</script>";
  const std::string escaped = "&quot;&gt;&lt;script&gt;x&lt;/script&gt;";
  rule("SPRu", "p", {{"kovSBPriceRule_Scope1", markup}});
  rule("STRu", "t", {{"kovSBTaxRule_Location1", markup}});
  // The scope is a choice between fixed words, so a stored value that is not among them shows as
  // "item" and its text never reaches the page. The tax location is free text and comes back in
  // its field, escaped.
  EXPECT_NE(rule("EPRu", "p").output.find("<option value=\"item\" selected>"), std::string::npos);
  const std::string form = rule("ETRu", "t").output;
  EXPECT_EQ(form.find("<script>"), std::string::npos);
  EXPECT_NE(form.find("value=\"" + escaped + "\""), std::string::npos);
  // A number field holding markup is refused, and the refusal shows it as text.
  kovtest::RunResult refused = rule("SPRu", "p", {{"kovSBPriceRule_StartValue1", markup}});
  // An assertion that ends the test is needed here, since the lines below read the first error
  // page and there might be none.
  ASSERT_EQ(refused.errorPages.size(), 1u);
  EXPECT_EQ(refused.errorPages[0].message.find("<script>"), std::string::npos);
  EXPECT_NE(refused.errorPages[0].message.find(escaped), std::string::npos);
}

TEST_F(RuleEditors, ShippingFormShowsTheBaseChargeOnlyForAnExistingRule) {
  rule("ESOp", "");
  rule("ASRu", "Ground");
  const std::string p = "kovSBShippingRule_";
  const std::string segment =
      "\r\n<tr><td colspan=\"2\" valign=\"center\">" + Label(p + "Scope1", "With a scope of") +
      " " + Choice(p + "Scope1", {"item", "basket"}, "item") + " " +
      Label(p + "ItemBaseCharge1", "and a base shipping cost of") + " " +
      Input(p + "ItemBaseCharge1", "0") +
      Choice(p + "ItemBaseChargeScale1", {"dollars", "percent"}, "dollars",
             "Base shipping cost in dollars or percent") +
      ", " + Label(p + "StartValue1", "starting at") + " " + Input(p + "StartValue1", "0") + " " +
      Label(p + "EndValue1", "and ending at") + " " + Input(p + "EndValue1", "0") + ", " +
      Label(p + "Charge1", "increment the shipping charge by") + " " + Input(p + "Charge1", "0") +
      Choice(p + "Scale1", {"dollars", "percent"}, "dollars",
             "Shipping charge in dollars or percent") +
      " " + Label(p + "Step1", "for every") + " " + Input(p + "Step1", "0") + " " +
      Label(p + "Scheme1", "units of") + " " +
      Choice(p + "Scheme1", {"quantity", "dollar amount", "weight"}, "quantity") +
      ".\r\n</td></tr>";
  // A rule with one segment gets no Remove button, just as in the price form.
  const std::string buttons =
      "\r\n<tr><td align=\"center\" colspan=\"2\" bgcolor=\"#cccccc\"><table><tr>" +
      FormButton("ASRS", "Add Segment") + FormButton("SSRu", "Save") +
      FormButton("ESOp", "Cancel") + "\r\n</tr></table></td></tr>\r\n</table>\r\n</center>" +
      Hidden(kHandleField, "Shop");
  EXPECT_EQ(rule("ESRu", "Ground").output,
            std::string(kFrame) +
                "\r\n<tr><th bgcolor=\"#999999\" colspan=\"2\">Shipping Rule \"Ground\"</th></tr>"
                "\r\n<tr><td colspan=\"2\">&nbsp;</td></tr>"
                "\r\n<tr><td align=\"center\" colspan=\"2\">\r\n" +
                Label(p + "BaseCharge", "Base shipping charge:") + "  \r\n" +
                Input(p + "BaseCharge", "0") +
                Choice(p + "BaseChargeScale", {"dollars", "percent"}, "dollars",
                       "Base shipping charge in dollars or percent") +
                "\r\n</td></tr>\r\n<tr><td colspan=\"2\"><hr></td></tr>" + segment +
                "\r\n<tr><td colspan=\"2\">&nbsp;</td></tr>" + buttons +
                Hidden(kRuleField, "Ground") + Hidden(p + "SegmentCount", "1") +
                Hidden("kovShoppingBasket_Options", "shipping") + "</form>");
  // No rule has the name "None", so the form comes without its segments and without the base
  // charge row.
  std::string missing = rule("ESRu", "None").output;
  EXPECT_EQ(missing.find("Base shipping charge"), std::string::npos);

  // Only three fields are posted. The others take their defaults, as the item base charge scale
  // shows with "dollars".
  rule("SSRu", "Ground",
       {{p + "BaseCharge", "4.95"}, {p + "BaseChargeScale", "percent"}, {p + "Scheme1", "weight"}});
  EXPECT_EQ(ruleField(kShipTable, "Ground", "BaseCharge"), "4.95");
  EXPECT_EQ(ruleField(kShipTable, "Ground", "BaseChargeScale"), "percent");
  EXPECT_EQ(ruleField(kShipTable, "Ground", "Scheme"), "weight");
  EXPECT_EQ(ruleField(kShipTable, "Ground", "ItemBaseChargeScale"), "dollars");
  // A save replaces the whole rule. Fields that are not posted go back to their defaults and do
  // not keep the stored values: 4.95 becomes 0 and "percent" becomes "dollars". A caller must post
  // every field it wants to keep.
  rule("SSRu", "Ground", {});
  EXPECT_EQ(ruleField(kShipTable, "Ground", "BaseCharge"), "0");
  EXPECT_EQ(ruleField(kShipTable, "Ground", "BaseChargeScale"), "dollars");
}

// The choices leave out the rule being edited and start with an empty option for no next rule.
// "state" comes before "city", which is the order in which they were added, unlike the rule lists.
TEST_F(RuleEditors, TaxFormOffersEveryOtherRuleAsNextRule) {
  rule("ETOp", "");
  for (const char *name : {"state", "country", "city"}) rule("ATRu", name);
  // The name is posted in capitals while the rule is called "state". The form still marks "state"
  // as selected, so next rules are matched without regard to case. The location is not posted and
  // is saved as "*", whereas a rule that was never saved reads "any location".
  rule("STRu", "country", {{"kovSBTaxRule_NextRule1", "STATE"}});
  const std::string p = "kovSBTaxRule_";
  EXPECT_EQ(
      rule("ETRu", "country").output,
      std::string(kFrame) +
          "\r\n<tr><th bgcolor=\"#999999\" colspan=\"2\">Tax Rule \"country\"</th></tr>"
          "\r\n<tr><td colspan=\"2\">&nbsp;</td></tr>"
          "\r\n<tr><td colspan=\"2\" valign=\"center\">" +
          Label(p + "Scope1", "With a scope of") + " " +
          Choice(p + "Scope1", {"item", "basket"}, "item") + "\r\n, " +
          Label(p + "Percent1", "apply a tax of") + " \r\n" + Input(p + "Percent1", "0") +
          "\r\n% " + Label(p + "Location1", "for customers residing in") +
          " \r\n<input type=\"text\" size=\"30\" id=\"kovSBTaxRule_Location1\" "
          "name=\"kovSBTaxRule_Location1\" value=\"*\">\r\n " +
          Label(p + "NextRule1", "and continue to rule") +
          " \r\n<select id=\"kovSBTaxRule_NextRule1\" name=\"kovSBTaxRule_NextRule1\">"
          "\r\n<option value=\"\">"
          "\r\n<option value=\"state\" selected>state\r\n<option value=\"city\">city"
          "\r\n</select>.\r\n</td></tr>\r\n<tr><td colspan=\"2\">&nbsp;</td></tr>"
          "\r\n<tr><td align=\"center\" colspan=\"2\" bgcolor=\"#cccccc\"><table><tr>" +
          FormButton("ATRS", "Add Segment") + FormButton("STRu", "Save") +
          FormButton("ETOp", "Cancel") + "\r\n</tr></table></td></tr>\r\n</table>\r\n</center>" +
          Hidden(kHandleField, "Shop") + Hidden(kRuleField, "country") +
          Hidden(p + "SegmentCount", "1") + Hidden("kovShoppingBasket_Options", "tax") + "</form>");
  // A new rule's empty location reads "any location".
  EXPECT_NE(rule("ETRu", "city")
                .output.find("name=\"kovSBTaxRule_Location1\" value=\"any "
                             "location\""),
            std::string::npos);
}

// A save follows each next rule through the stored rules and empties the entry if the chain comes
// back to the rule being saved. The save itself goes through, and only the offending entries are
// lost.
TEST_F(RuleEditors, TaxChainThatLeadsBackIsRefusedOnSave) {
  rule("ETOp", "");
  for (const char *name : {"a", "b", "c", "d"}) rule("ATRu", name);
  const std::string next = "kovSBTaxRule_NextRule1";
  // The shortest loop is a rule that names itself. "A" against "a" shows that the comparison
  // ignores case here as well.
  rule("STRu", "a", {{next, "A"}});
  EXPECT_EQ(ruleField(kTaxTable, "a", "NextRule"), "");
  rule("STRu", "a", {{next, "b"}});
  EXPECT_EQ(ruleField(kTaxTable, "a", "NextRule"), "b");
  rule("STRu", "b", {{next, "a"}});  // a -> b -> a
  EXPECT_EQ(ruleField(kTaxTable, "b", "NextRule"), "");
  // With a -> b already stored, these two saves make the chain a -> b -> c -> d. It ends at d, so
  // both are accepted.
  rule("STRu", "b", {{next, "c"}});
  rule("STRu", "c", {{next, "d"}});
  // The second segment gives d two next rules, and each has to be checked on its own.
  rule("ATRS", "d");
  rule("STRu", "d", {{next, "c"}, {"kovSBTaxRule_NextRule2", "b"}});
  // d -> c -> d would loop; d -> b -> c -> d too: both entries emptied.
  EXPECT_EQ(ruleField(kTaxTable, "d", "NextRule"), "|");
  // A name without a rule cannot lead back, so "nowhere" is stored as posted. The empty second
  // entry keeps its place after the bar, so the list still has one entry per segment.
  rule("STRu", "d", {{next, "nowhere"}, {"kovSBTaxRule_NextRule2", ""}});
  EXPECT_EQ(ruleField(kTaxTable, "d", "NextRule"), "nowhere|");
  EXPECT_EQ(ruleField(kTaxTable, "d", "Location"), "*|*");
  EXPECT_EQ(ruleField(kTaxTable, "d", "Percent"), "0|0");
}

// The first save is accepted because "second" leads nowhere yet. The second one would close the
// loop, so its next rule is emptied and the chain stops after the two rules.
TEST_F(RuleEditors, TwoRuleTaxLoopCannotTaxTwiceOver) {
  rule("ETOp", "");
  rule("ATRu", "first");
  rule("ATRu", "second");
  rule("STRu", "first", {{"kovSBTaxRule_Percent1", "5"}, {"kovSBTaxRule_NextRule1", "second"}});
  rule("STRu", "second", {{"kovSBTaxRule_Percent1", "5"}, {"kovSBTaxRule_NextRule1", "first"}});
  EXPECT_EQ(ruleField(kTaxTable, "second", "NextRule"), "");
}

TEST_F(RuleEditors, RuleTableThatCannotBeOpenedOrDefined) {
  // The configuration table exists; the rule table cannot be given fields.
  harness.host().faults().failAlways(ServiceKind::kDatabase, KOV_DB_ADD_FIELD);
  // The failed definition is reported in three ways: a general error code, empty output and one
  // error page. The failed open further down ends with code 0 and empty output instead, so the two
  // cases must not be merged.
  kovtest::RunResult undefined = rule("EPOp", "");
  EXPECT_EQ(undefined.code, KOV_RESULT_GENERAL);
  EXPECT_EQ(undefined.output, "");
  ASSERT_EQ(undefined.errorPages.size(), 1u);
  EXPECT_EQ(undefined.errorPages[0].message, "The database could not be created.");
  harness.host().faults().clear();
  // The second open of the request is the rule table's.
  harness.host().faults().failOnCall(ServiceKind::kDatabase, KOV_DB_OPEN_TABLE, 2);
  kovtest::RunResult unopened = rule("EPOp", "");
  EXPECT_EQ(unopened.code, 0u);
  EXPECT_EQ(unopened.output, "");
}

// Follows saved rules through to the prices a visitor sees, with the owner at admin.example and
// the basket at shop.example. Anything still priced from old rules at the shop's address would
// show up as the old totals.
TEST_F(RuleEditors, NextBasketPageUsesWhatWasSavedWhateverTheOwnersAddress) {
  // The owner edits from another address than the visitors use.
  harness.page().siteDomain = "admin.example";
  for (const char *command : {"EPOp", "ESOp", "ETOp"}) rule(command, "");
  rule("APRu", "sale");
  rule("ASRu", "ship");
  rule("ATRu", "vat");
  // Each save posts a single field, so the rest of the segment goes back to its defaults: scope
  // item, scale dollars, and start, end and step 0. The three numbers are therefore all that
  // differs between the two rounds.
  auto saveAll = [&](const std::string &priceBreak, const std::string &base,
                     const std::string &percent) {
    rule("SPRu", "sale", {{"kovSBPriceRule_PriceBreak1", priceBreak}});
    rule("SSRu", "ship", {{"kovSBShippingRule_BaseCharge", base}});
    rule("STRu", "vat", {{"kovSBTaxRule_Percent1", percent}});
  };
  saveAll("10", "5", "10");

  // The offer is used as the name of a form field, and its posted value is the quantity. The
  // product refers to its rules by name, so the basket has to look up what they say at the time of
  // each page.
  const std::string product = shoptest::offer({{KOVBuyMePayload::kProductID, "P1"},
                                               {KOVBuyMePayload::kPrice, "30"},
                                               {KOVBuyMePayload::kPriceRule, "sale"},
                                               {KOVBuyMePayload::kShippingRule, "ship"},
                                               {KOVBuyMePayload::kTaxRule, "vat"}});
  kovtest::RunResult before = basket({{product, "2"}});
  ASSERT_EQ(before.code, 0u) << (before.errorPages.empty() ? "" : before.errorPages[0].message);
  // Two at 30 make 60, and the price break of 10 is taken once from the line, not once per unit,
  // which gives 50.00. Shipping adds 5.00, so the basket total is 55.00 without tax. The checkout
  // adds 10 percent of 50.00 as tax and comes to 60.00.
  EXPECT_EQ(before.output, "[50.00]");
  EXPECT_EQ(before.pageVariables["kovSBShippingTotal"], "5.00");
  EXPECT_EQ(before.pageVariables["kovSBTotal"], "55.00");
  EXPECT_EQ(checkoutTotals(), "50.00,5.00,5.00,60.00");

  saveAll("20", "7", "20");
  // Nothing is posted, so this is the same basket priced again: 60 less 20 is 40.00, and 7.00
  // shipping makes 47.00. Tax is 20 percent of 40.00, or 8.00, for a checkout total of 55.00.
  kovtest::RunResult after = basket();
  EXPECT_EQ(after.output, "[40.00]");
  EXPECT_EQ(after.pageVariables["kovSBShippingTotal"], "7.00");
  EXPECT_EQ(after.pageVariables["kovSBTotal"], "47.00");
  EXPECT_EQ(checkoutTotals(), "40.00,7.00,8.00,55.00");

  // A segment added with a range the line falls outside of, then saved.
  rule("APRS", "sale");
  // The first segment starts at 5, above the quantity of 2, and its price break goes back to 0
  // because it is not posted. The second starts at 2 and takes 1 off, so 60 becomes 59.00. Its end
  // value of 0 does not keep it from applying.
  rule("SPRu", "sale",
       {{"kovSBPriceRule_StartValue1", "5"},
        {"kovSBPriceRule_StartValue2", "2"},
        {"kovSBPriceRule_PriceBreak2", "1"}});
  EXPECT_EQ(basket().output, "[59.00]");
  // This drops the second segment, the only one that changed the price, so the line is back at its
  // full 60.00.
  rule("DPRS", "sale");
  EXPECT_EQ(basket().output, "[60.00]");

  // Segments added or removed and rules deleted reach the basket as well.
  rule("DTRu", "vat");
  kovtest::RunResult deleted = basket();
  EXPECT_EQ(deleted.code, KOV_RESULT_UNDEFINED_RULE);
}

// A value the basket would misread is refused with a page that names the
// rule, the segment and the field, and nothing of the rule changes; the
// list is not shown, the error page is the answer.
TEST_F(RuleEditors, RuleValuesThatCannotBeRightAreRefused) {
  for (const char *command : {"EPOp", "ESOp", "ETOp"}) rule(command, "");
  rule("APRu", "sale");
  // The second segment is needed by the case that posts PriceBreak2 and expects the message to
  // name segment 2.
  rule("APRS", "sale");
  rule("ASRu", "ship");
  rule("ATRu", "vat");
  const std::string price = "kovSBPriceRule_";
  const std::string ship = "kovSBShippingRule_";
  const std::string tax = "kovSBTaxRule_";
  // Percentages are accepted at exactly 0 and 100 and refused at 150, while 150 dollars is fine. A
  // negative price break is refused in either scale, and "Percent" with a capital still counts as
  // a percentage. An empty number is refused, unlike a field that is not posted at all, which
  // takes its default. The tax location is free text, so "not a number" is accepted there.
  const struct {
    const char *command;
    const char *name;
    NameValueList posted;
    const char *message;  // "" when the save is taken
  } cases[] = {
      {"SPRu",
       "sale",
       {{price + "PriceBreak2", "abc"}},
       "The price rule &quot;sale&quot; was not saved: the price break of segment 2, "
       "&quot;abc&quot;, is not a number."},
      {"SPRu",
       "sale",
       {{price + "StartValue1", ""}},
       "The price rule &quot;sale&quot; was not saved: the start value of segment 1, "
       "&quot;&quot;, is not a number."},
      {"SPRu",
       "sale",
       {{price + "Step1", "1,5"}},
       "The price rule &quot;sale&quot; was not saved: the step of segment 1, &quot;1,5&quot;, "
       "is not a number."},
      {"SPRu",
       "sale",
       {{price + "PriceBreak1", "150"}, {price + "Scale1", "percent"}},
       "The price rule &quot;sale&quot; was not saved: the price break of segment 1 is 150 "
       "percent; a percentage must be from 0 to 100."},
      {"SPRu",
       "sale",
       {{price + "PriceBreak1", "-50"}, {price + "Scale1", "Percent"}},
       "The price rule &quot;sale&quot; was not saved: the price break of segment 1 is -50 "
       "percent; a percentage must be from 0 to 100."},
      {"SPRu",
       "sale",
       {{price + "PriceBreak1", "-50"}, {price + "Scale1", "dollars"}},
       "The price rule &quot;sale&quot; was not saved: the price break of segment 1 is -50; a "
       "price break cannot be negative."},
      {"SPRu", "sale", {{price + "PriceBreak1", "100"}, {price + "Scale1", "percent"}}, ""},
      {"SPRu", "sale", {{price + "PriceBreak1", "0"}, {price + "Scale1", "percent"}}, ""},
      {"SPRu", "sale", {{price + "PriceBreak1", "150"}, {price + "Scale1", "dollars"}}, ""},
      {"SSRu",
       "ship",
       {{ship + "BaseCharge", "free"}},
       "The shipping rule &quot;ship&quot; was not saved: the base shipping charge, "
       "&quot;free&quot;, is not a number."},
      {"SSRu",
       "ship",
       {{ship + "Charge1", "x"}},
       "The shipping rule &quot;ship&quot; was not saved: the shipping charge of segment 1, "
       "&quot;x&quot;, is not a number."},
      {"STRu",
       "vat",
       {{tax + "Percent1", "-10"}},
       "The tax rule &quot;vat&quot; was not saved: the tax of segment 1 is -10 percent; a tax "
       "cannot be negative."},
      {"STRu",
       "vat",
       {{tax + "Percent1", ""}},
       "The tax rule &quot;vat&quot; was not saved: the tax of segment 1, &quot;&quot;, is not "
       "a number."},
      {"STRu", "vat", {{tax + "Percent1", "7.25"}, {tax + "Location1", "not a number"}}, ""},
  };
  for (const auto &c : cases) {
    // The trace reads the first posted field, so every case must post at least one.
    SCOPED_TRACE(std::string(c.command) + " " + c.posted[0].name + "=" + c.posted[0].value);
    // The second letter of the command selects the table, and anything other than P or S is taken
    // as tax.
    const char *table = c.command[1] == 'P'   ? kPriceTable
                        : c.command[1] == 'S' ? kShipTable
                                              : kTaxTable;
    // Read anew for each case, because the accepted saves do change the rules. Ordering by the
    // record id gives both reads the same row order, so the comparison can differ only if the
    // contents do.
    const auto before =
        harness.query(std::string("SELECT * FROM \"") + table + "\" ORDER BY \"KOVIDFIELD\"");
    kovtest::RunResult saved = rule(c.command, c.name, c.posted);
    if (*c.message == '\0') {
      EXPECT_EQ(saved.code, 0u);
      EXPECT_TRUE(saved.errorPages.empty());
      continue;
    }
    EXPECT_EQ(saved.code, KOV_RESULT_INVALID_PARAMETER);
    ASSERT_EQ(saved.errorPages.size(), 1u);
    EXPECT_EQ(saved.errorPages[0].message, c.message);
    EXPECT_EQ(saved.output, "");
    // The whole table is compared, not just the refused field. A save that wrote some fields
    // before it met the bad value would fail here.
    EXPECT_EQ(harness.query(std::string("SELECT * FROM \"") + table + "\" ORDER BY \"KOVIDFIELD\""),
              before);
  }
}

}  // namespace
