// The four option editors through ProcessKOVRequest: each form for a stored
// configuration and for one without options (the defaults), and the save
// rules of each section.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "admin_fixture.h"
#include "foundation/crypto/stored_value_cipher.h"

namespace {

using admintest::Hidden;

const char kHandleField[] = "kovShoppingBasket_SBHandle";
const char kOptionsField[] = "kovShoppingBasket_Options";

// The form opens outside the table and is closed by FrameEnd, so the two must be used as a pair
// and given the same column count. The heading spans all columns: two in most editors, six in the
// customer editor.
std::string FrameStart(const std::string &heading, const std::string &columns = "2") {
  return "<center><form method=\"post\">\r\n<table border=\"0\" cellpadding=\"2\" "
         "cellspacing=\"2\" width=\"528\">\r\n<tr><th bgcolor=\"#999999\" colspan=\"" +
         columns + "\">" + heading + "</th></tr>";
}

// Save posts the code of SOps and Cancel that of LOps. Both send the hidden handle and section;
// the section is what tells the single save command which fields to store.
std::string FrameEnd(const std::string &handle, const std::string &section,
                     const std::string &columns = "2") {
  return "\r\n<tr><td align=\"center\" colspan=\"" + columns +
         "\" bgcolor=\"#cccccc\"><table><tr><td bgcolor=\"#cccccc\"><input type=\"submit\" "
         "name=\"1kovShoppingBasketAction=W132AB\" value=\"Save\"></td><td bgcolor=\"#cccccc\">"
         "<input type=\"submit\" name=\"1kovShoppingBasketAction=W132A4\" value=\"Cancel\"></td>"
         "</tr></table></td></tr>\r\n</table>\r\n</center>" +
         Hidden(kHandleField, handle) + Hidden(kOptionsField, section) + "</form>";
}

// The leading space lets the mark follow the closing quote of the value directly.
std::string Mark(bool checked) { return checked ? " checked" : ""; }

std::string Label(const std::string &id, const std::string &text) {
  return "<label for=\"" + id + "\">" + text + "</label>";
}

// A radio button with its label; the id joins the number and the value.
std::string Radio(int number, const std::string &value, bool checked, const std::string &label) {
  // An id may not contain spaces, so every character of the value other than a letter or digit
  // becomes an underscore: 7003 with "Access Point" gives kovSBOption7003_Access_Point. The posted
  // value keeps its space.
  std::string id = "kovSBOption" + std::to_string(number) + "_";
  // The cast matters because std::isalnum is undefined for a negative char.
  for (char c : value) id += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return "<input type=\"radio\" id=\"" + id + "\" name=\"" + std::to_string(number) +
         "\" value=\"" + value + "\"" + Mark(checked) + ">" + Label(id, label);
}

// Exactly one of the two buttons is checked, so a field without a stored value still shows a
// choice.
std::string YesNo(int number, bool yes) {
  return Radio(number, "yes", yes, "Yes") + "&nbsp;" + Radio(number, "no", !yes, "No");
}

// The id of a field that has a single input. Radio buttons append their value, since several of
// them share one number.
std::string Id(int number) { return "kovSBOption" + std::to_string(number); }

// The chosen argument counts the buttons in page order: 0 Token, 1 Cookie, 2 Both. The description
// must be passed already escaped, as it goes into the text area unchanged.
std::string GeneralForm(const std::string &handle, int chosen, const std::string &description) {
  return FrameStart("General Options") + "\r\n<tr><td>\r\nToken Storage Method:\r\n</td><td>\r\n" +
         Radio(7001, "Token", chosen == 0, "Token") + "&nbsp;\r\n" +
         Radio(7001, "Cookie", chosen == 1, "Cookie") + "&nbsp;\r\n" +
         Radio(7001, "Both", chosen == 2, "Both") +
         "\r\n</td></tr>\r\n<tr><td colspan=\"2\"><hr></td></tr>\r\n<tr><td>\r\n" +
         Label(Id(7002), "Description:") +
         "\r\n</td><td>\r\n<textarea id=\"kovSBOption7002\" name=\"7002\" rows=\"5\" cols=\"30\" "
         "wrap=\"virtual\">" +
         description + "</textarea>\r\n</td></tr>" + FrameEnd(handle, "general");
}

// Starts with its own line break, so callers add none before it. The value must be passed escaped,
// since it stands between double quotes.
std::string TextInput(int number, const std::string &value) {
  return "\r\n<input type=\"text\" id=\"" + Id(number) + "\" name=\"" + std::to_string(number) +
         "\" value=\"" + value + "\" size=\"30\">";
}

std::string InventoryForm(const std::string &handle, bool yes, const std::string &url) {
  return FrameStart("Inventory Options") +
         "\r\n<tr><td width=\"50%\">Perform Inventory:\r\n</td><td width=\"50%\">" +
         YesNo(7067, yes) + "\r\n</td></tr>\r\n<tr><td width=\"50%\">\r\n" +
         Label(Id(7068), "Inventory Error URL:") + "\r\n</td><td width=\"50%\">" +
         TextInput(7068, url) + "\r\n</td></tr>" + FrameEnd(handle, "inventory");
}

// Takes no passphrase argument: the expected password field has a fixed empty value, so a page
// that showed the stored one would fail the comparison. When token is false, the Date/Time button
// is the one checked.
std::string OrderForm(const std::string &handle, bool pgp, bool textFile, bool token,
                      const std::string &folder) {
  return FrameStart("Order Processing Options") + "\r\n<tr><td>PGP Encrypt Order:\r\n</td><td>" +
         YesNo(7069, pgp) + "\r\n</td></tr>\r\n<tr><td>\r\n" + Label(Id(7070), "PGP Passphrase:") +
         "\r\n</td><td>\r\n<input type=\"password\" id=\"kovSBOption7070\" name=\"7070\" "
         "value=\"\" size=\"30\" autocomplete=\"new-password\">\r\n</td></tr>\r\n<tr><td "
         "colspan=\"2\"><hr></td></tr>\r\n<tr><td>\r\nGenerate text file for each "
         "order:\r\n</td><td>" +
         YesNo(7071, textFile) +
         "\r\n</td></tr>\r\n<tr><td>\r\nText file naming scheme:\r\n</td><td>" +
         Radio(7072, "Token", token, "Token") + "&nbsp;" +
         Radio(7072, "DateTime", !token, "Date/Time") + "\r\n</td></tr>\r\n<tr><td>\r\n" +
         Label(Id(7073), "Output folder name:") + "\r\n</td><td>" + TextInput(7073, folder) +
         "\r\n</td></tr>" + FrameEnd(handle, "send order");
}

// `set` holds the field numbers whose flags are set.
std::string CustomerForm(const std::string &handle, bool accessPoint, int method,
                         const std::set<int> &set) {
  // Leaves the tag open, so each caller adds the closing bracket. The posted value is " checked"
  // with its leading space, and that text is what a save stores for a ticked box.
  auto box = [&](int number, const std::string &aria = "") {
    return "<input type=\"checkbox\" id=\"" + Id(number) + "\" name=\"" + std::to_string(number) +
           "\" value=\" checked\"" + Mark(set.count(number) != 0) +
           (aria.empty() ? "" : " aria-label=\"" + aria + "\"");
  };
  // The table has six columns. The upper part uses two halves of three columns each, the selective
  // part below three blocks of two.
  const char *wide = "\r\n<tr><td width=\"264\" colspan=\"3\">";
  const char *middle = "\r\n</td><td width=\"264\" colspan=\"3\">";
  const char *rule = "\r\n<tr><td colspan=\"6\"><hr></td></tr>";
  std::string form =
      FrameStart("Customer Information Options", "6") + wide +
      "\r\nPlease select the post argument set you wish to use with this "
      "configuration:" +
      middle + "\r\n" + Radio(7003, "Access Point", accessPoint, "Access Point") +
      "\r\n</td></tr>" + rule + wide +
      "\r\nPlease select the credit cards you wish to use with this configuration:" + middle;
  // The order fixes the numbers: Visa is 7004, Mastercard 7005, and so on up to JCB at 7011.
  const char *cards[] = {"Visa",          "Mastercard",   "Discover/Novus", "American Express",
                         "Carte Blanche", "Diner's Club", "Bankcard",       "JCB"};
  for (int i = 0; i < 8; ++i) {
    form += "\r\n" + box(7004 + i) + ">" + Label(Id(7004 + i), cards[i]) + "<br>";
  }
  form += std::string("\r\n</td></tr>") + rule;
  // The position is what the method argument refers to, and the first text of each entry is the
  // value posted for 7012. A method of 2 therefore checks Selective.
  const char *methods[][3] = {
      {"Automatic", "Method 1:  Automatic", "KOV handles all customer info gathering."},
      {"Manual", "Method 2:  Manual", "Designer handles all customer info gathering."},
      {"Selective", "Method 3:  Selective",
       "Designer selects which inputs KOV will use and KOV will handle the gathering."}};
  for (int i = 0; i < 3; ++i) {
    form += std::string(wide) + "\r\n" + Radio(7012, methods[i][0], method == i, methods[i][1]) +
            middle + "\r\n" + methods[i][2] + "\r\n</td></tr>";
  }
  form += std::string(rule) +
          "\r\n<tr><td colspan=\"6\">\r\n<font size=\"+1\">Selective Method Options</font>"
          "\r\n</td></tr>\r\n<tr><td colspan=\"6\">To display an information option, check the "
          "left checkbox next to the item.  To require an information option, check the right "
          "checkbox next to the item.  Any item checked under the Payment Info header is "
          "automatically required.\r\n</td></tr>\r\n<tr><td colspan=\"6\">&nbsp;</td></tr>"
          "\r\n<tr><td colspan=\"2\" width=\"176\" align=\"center\" valign=\"top\">"
          "\r\n<table><tr><td><u><b>Payment Info</b></u></td></tr>";
  // Labels such as "Number" and "Name" are ambiguous away from their heading, so the indented rows
  // carry a spoken text as well. 7015 and 7020 both read "Number" and differ just in that text.
  const struct {
    int number;
    bool indented;
    const char *label;
    const char *spoken;
  } payment[] = {{7013, false, "Credit Card", ""},
                 {7014, true, "Type", "Credit card type"},
                 {7015, true, "Number", "Credit card number"},
                 {7016, true, "Expiration Month", "Credit card expiration month"},
                 {7017, true, "Expiration Year", "Credit card expiration year"},
                 {7018, true, "Name", "Name on the credit card"},
                 {7019, false, "Purchase Order", ""},
                 {7020, true, "Number", "Purchase order number"},
                 {7021, true, "Company", "Purchase order company"},
                 {7022, false, "Check", ""}};
  for (const auto &row : payment) {
    form += std::string("\r\n<tr><td>") + (row.indented ? "&nbsp;&nbsp;&nbsp;&nbsp;" : "") +
            box(row.number, row.spoken) + ">" + Label(Id(row.number), row.label) + "</td></tr>";
  }
  form += "\r\n</table>\r\n</td>";
  const char *items[] = {"Name",     "Company", "Address", "City", "State", "Province",
                         "Zip Code", "Country", "Phone",   "Fax",  "Email"};
  // The first pass builds the billing block, the second the shipping block; both use the same
  // eleven items.
  for (int column = 0; column < 2; ++column) {
    const std::string heading = column == 0 ? "Billing Info" : "Shipping Info";
    form += std::string(
                "\r\n<td colspan=\"2\" width=\"176\" align=\"center\" valign=\"top\">"
                "\r\n<table><tr><td><u><b>") +
            heading + "</b></u></td></tr>";
    for (int k = 0; k < 11; ++k) {
      // Four runs of eleven numbers: show billing 7023 to 7033, show shipping 7034 to 7044,
      // require billing 7045 to 7055, require shipping 7056 to 7066. Billing Country has k = 7, so
      // its boxes are 7030 and 7052.
      const int show = (column == 0 ? 7023 : 7034) + k;
      const int require = (column == 0 ? 7045 : 7056) + k;
      // Two boxes share one visible label, which points at the left one. The aria texts name both,
      // so the right box can be told apart without seeing the columns.
      form += "\r\n<tr><td>" + box(show, "Show " + heading + ": " + items[k]) + ">" +
              box(require, "Require " + heading + ": " + items[k]) + ">" +
              Label(Id(show), items[k]) + "</td></tr>";
    }
    form += "\r\n</table></td>";
  }
  form +=
      "<tr><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td>"
      "<td>&nbsp;</td></tr>";
  return form + FrameEnd(handle, "customer information", "6");
}

class OptionEditors : public admintest::AdminTest {
 protected:
  // Each test starts with a configuration that has its 7000 row and no option rows.
  OptionEditors() { addConfiguration("Shop"); }
  kovtest::RunResult edit(const std::string &command) {
    return press(command, {{kHandleField, "Shop"}});
  }
  // Takes the fields by value because it extends them with the handle and the section. press()
  // then adds the button last, so a test lists just the fields it wants posted.
  kovtest::RunResult save(const std::string &section, kovhost::NameValueList fields) {
    fields.push_back({kHandleField, "Shop"});
    fields.push_back({kOptionsField, section});
    return press("SOps", fields);
  }
};

TEST_F(OptionEditors, EmptyConfigurationShowsTheDefaults) {
  // The defaults are Token for storage, Access Point for the post arguments and Automatic for the
  // method. No box is ticked, inventory, PGP and text files are off, and the naming scheme is
  // Date/Time.
  EXPECT_EQ(edit("EGOp").output, GeneralForm("Shop", 0, ""));
  EXPECT_EQ(edit("ECOp").output, CustomerForm("Shop", true, 0, {}));
  EXPECT_EQ(edit("EIOp").output, InventoryForm("Shop", false, ""));
  EXPECT_EQ(edit("EOOp").output, OrderForm("Shop", false, false, false, ""));
}

TEST_F(OptionEditors, StoredValuesArePreselectedIgnoringLetterCase) {
  // Values are written straight to the table, in spellings the forms would not post, to show how
  // they are read: choices in other letter cases, flags with odd texts, and markup in the free
  // texts.
  const struct {
    int number;
    const char *value;
  } stored[] = {{7001, "BOTH"},
                {7002, "Our <b>best</b> shop & \"more\""},
                {7003, "Authorize.Net"},
                {7005, " checked"},
                {7011, "checked"},
                {7012, "selective"},
                {7014, " checked"},
                {7030, " checked"},
                {7066, "x"},
                {7067, "YES"},
                {7068, "http://x/?a=1&b=\"2\""},
                {7069, "Yes"},
                {7070, "enciphered"},
                {7071, "no"},
                {7072, "token"},
                {7073, "Orders"}};
  for (const auto &row : stored) storeRow("Shop", row.number, row.value);
  EXPECT_EQ(edit("EGOp").output,
            GeneralForm("Shop", 2, "Our &lt;b&gt;best&lt;/b&gt; shop &amp; &quot;more&quot;"));
  // The 7003 value matches no button, so that choice shows none checked instead of falling back to
  // the default. The flags " checked", "checked" and "x" all count as set: what matters is that
  // the text is not empty.
  EXPECT_EQ(edit("ECOp").output, CustomerForm("Shop", false, 2, {7005, 7011, 7014, 7030, 7066}));
  EXPECT_EQ(edit("EIOp").output, InventoryForm("Shop", true, "http://x/?a=1&amp;b=&quot;2&quot;"));
  // The stored passphrase never reaches the form.
  std::string order = edit("EOOp").output;
  // "token" in lower case selects Token, and the folder is shown as stored.
  EXPECT_EQ(order, OrderForm("Shop", true, false, true, "Orders"));
  EXPECT_EQ(order.find("enciphered"), std::string::npos);

  // Changes the existing row, because storeRow would insert a second one for 7001. This covers the
  // middle button, which the stored values above left untested.
  harness.execute(
      "UPDATE \"__KOVDB__SB_Configs__\" SET \"Value\" = 'cookie' WHERE \"Name\" = 7001");
  EXPECT_EQ(edit("EGOp").output,
            GeneralForm("Shop", 1, "Our &lt;b&gt;best&lt;/b&gt; shop &amp; &quot;more&quot;"));
}

TEST_F(OptionEditors, StoredFlagOfAnyTextWritesOnlyChecked) {
  // The text would close the attribute and start a script if the page copied it into the tag.
  storeRow("Shop", 7004, "\"><script>x</script>");
  std::string form = edit("ECOp").output;
  EXPECT_EQ(form.find("<script>"), std::string::npos);
  // The box is ticked because something is stored, yet both the value and the mark are the page's
  // own fixed words.
  EXPECT_NE(
      form.find("name=\"7004\" value=\" checked\" checked><label for=\"kovSBOption7004\">Visa"),
      std::string::npos);
}

TEST_F(OptionEditors, SaveStoresExactlyThePostedFieldsByTheirRules) {
  // Gives every option a known text first, so that afterwards a kept field ("old") can be told
  // from a cleared one ("").
  for (int number = 7001; number <= 7073; ++number) storeRow("Shop", number, "old");
  // No radio button posted: those fields keep their values; every check
  // box, text area and text field not posted is cleared.
  save("general", {});
  // Ticks one card box and one require box, 7050 being Province in the billing block. All other
  // boxes of the section are left out, as a browser does with unticked ones.
  save("customer information", {{"7006", " checked"}, {"7050", " checked"}});
  save("inventory", {});
  save("send order", {});
  std::map<int, std::string> stored = rows("Shop");
  for (int number = 7001; number <= 7073; ++number) {
    // The seven radio groups and the passphrase. For these a missing field means that nothing was
    // chosen or typed, whereas for a box or text it means unticked or emptied.
    const bool ifPosted = number == 7001 || number == 7003 || number == 7012 || number == 7067 ||
                          number == 7069 || number == 7070 || number == 7071 || number == 7072;
    std::string expected = ifPosted ? "old" : "";
    if (number == 7006 || number == 7050) expected = " checked";
    EXPECT_EQ(stored[number], expected) << number;
  }

  // Posts the section in upper case; the values stored below show that its letter case does not
  // matter to a save.
  save("GENERAL", {{"7001", "Cookie"}, {"7002", "note"}});
  save("inventory", {{"7067", "yes"}, {"7068", "/sorry.html"}});
  save("send order", {{"7069", "yes"}, {"7071", "yes"}, {"7072", "Token"}, {"7073", "out"}});
  // Reads the rows again, as the earlier map is a copy from before these saves.
  stored = rows("Shop");
  EXPECT_EQ(stored[7001], "Cookie");
  EXPECT_EQ(stored[7002], "note");
  EXPECT_EQ(stored[7067], "yes");
  EXPECT_EQ(stored[7068], "/sorry.html");
  EXPECT_EQ(stored[7069], "yes");
  EXPECT_EQ(stored[7072], "Token");
  EXPECT_EQ(stored[7073], "out");

  // Rule sections and unknown names store nothing.
  const size_t before = configRowCount();
  save("pricing", {{"7001", "Both"}});
  save("nothing", {{"7001", "Both"}});
  // 7001 is a valid field, but it belongs to another section. The section name decides what is
  // stored, so neither the row count nor the value may change.
  EXPECT_EQ(configRowCount(), before);
  EXPECT_EQ(rows("Shop")[7001], "Cookie");
}

TEST_F(OptionEditors, SaveShowsTheOptionsList) {
  kovtest::RunResult saved = save("general", {{"7001", "Token"}});
  EXPECT_EQ(saved.code, 0u);
  // A position of 0 requires the page to begin with the options list, not merely to contain it
  // somewhere. The editor's form is not shown again after saving.
  EXPECT_EQ(saved.output.find("<center>\r\n<table border=\"0\" cellpadding=\"2\" cellspacing=\"2\" "
                              "width=\"528\">\r\n<tr>\r\n<th width=\"50%\" "
                              "bgcolor=\"#999999\">Configuration \"Shop\"</th>"),
            0u);
}

TEST_F(OptionEditors, PassphraseIsStoredEncipheredAndOnlyWhenTyped) {
  save("send order", {{"7070", "correct horse battery staple"}});
  std::string stored = rows("Shop")[7070];
  // Looks for one word of the phrase, so a text stored readable with something around it would
  // fail too.
  EXPECT_EQ(stored.find("horse"), std::string::npos);
  // Being unreadable is not enough: the stored text must also give back the phrase unchanged.
  EXPECT_EQ(std::string(KOVDecipherValue(KOVString(stored.c_str())).text()),
            "correct horse battery staple");
  // Posted empty or not at all: the stored passphrase stays.
  save("send order", {{"7070", ""}});
  save("send order", {});
  // Compared with the stored cipher text itself, so enciphering an empty value in its place would
  // be noticed.
  EXPECT_EQ(rows("Shop")[7070], stored);
  // A long passphrase's cipher text is kept on one line.
  const std::string longPhrase(150, 'p');
  save("send order", {{"7070", longPhrase}});
  std::string longStored = rows("Shop")[7070];
  // A TAB or line break in this value would shift the fields after it when the configuration is
  // served.
  EXPECT_EQ(longStored.find_first_of("\r\n\t"), std::string::npos);
  EXPECT_EQ(std::string(KOVDecipherValue(KOVString(longStored.c_str())).text()), longPhrase);
  // One whose cipher text is longer than the 250-byte field is refused
  // whole: the stored one stays, never cut.
  save("send order", {{"7070", std::string(200, 'q')}});
  // Cipher text cut to fit could not be deciphered correctly, so keeping the earlier value is the
  // rule here.
  EXPECT_EQ(rows("Shop")[7070], longStored);
}

TEST_F(OptionEditors, TabAndLineBreaksInPostedValuesBecomeSpaces) {
  // Each character is replaced by itself, so the pair of carriage return and line feed leaves two
  // spaces after "two".
  save("general", {{"7001", "Cookie\tx"}, {"7002", "two\r\nlines\tand a tab"}});
  save("send order", {{"7073", "out\nput"}});
  EXPECT_EQ(rows("Shop")[7001], "Cookie x");
  EXPECT_EQ(rows("Shop")[7002], "two  lines and a tab");
  EXPECT_EQ(rows("Shop")[7073], "out put");
  // The configuration still travels as one field per TAB.
  kovtest::RunResult served = harness.runAction("ShoppingBasketConfigs", {{"handle", "Shop"}});
  // The output begins with headers; the blank line that ends them is four bytes long, hence the +
  // 4.
  std::string body = served.output.substr(served.output.find("\r\n\r\n") + 4);
  // Each of the fields 7000 to 7073 is followed by a TAB, stored or not. The first three have
  // texts, the 70 empty ones from 7003 to 7072 add a bare TAB each, and 7073 ends the line with
  // its own.
  EXPECT_EQ(body, "Shop\tCookie x\ttwo  lines and a tab\t" + std::string(70, '\t') + "out put\t");
}

}  // namespace
