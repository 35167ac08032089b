/*
 * Renders the option editors of a configuration and stores what their forms post back. Controls
 * are named by option number, the first number plus the field index, and each form carries the
 * handle and a section name in hidden fields. KOVSaveOptions looks that section name up in a table
 * of number ranges, reads the form argument of each number and stores it under the rule of its
 * range. The editors and the save tables therefore have to agree on section names and on numbers.
 */
#include "admin/option_editors.h"

#include "admin/admin_commands.h"
#include "admin/admin_markup.h"
#include "foundation/crypto/stored_value_cipher.h"
#include "foundation/text/text_conversions.h"
#include "host/host_services.h"
#include "store/configuration_store.h"

namespace {

using Field = BasketConfiguration::Field;

// The leading space separates it from the attribute written before it.
const char kChecked[] = " checked";

// ---- frame ----

void AppendFrameStart(KOVString &out, const char *heading, const char *columns) {
  out.append("<center><form method=\"post\">")
      .append("\r\n<table border=\"0\" cellpadding=\"2\" cellspacing=\"2\" width=\"528\">")
      .append("\r\n<tr><th bgcolor=\"#999999\" colspan=\"")
      .append(columns)
      .append("\">")
      .append(heading)
      .append("</th></tr>");
}

// Closes the table and form that AppendFrameStart opened; `columns` has to be the same in both
// calls. Save and Cancel sit in one form, so both post the handle and section. `section` must be a
// name in kSectionSaves, or saving stores nothing.
void AppendFrameEnd(KOVString &out, const char *columns, const BasketConfiguration &configuration,
                    const char *section) {
  out.append("\r\n<tr><td align=\"center\" colspan=\"")
      .append(columns)
      .append(
          "\" bgcolor=\"#cccccc\"><table><tr><td bgcolor=\"#cccccc\">"
          "<input type=\"submit\" name=\"");
  KOVAppendButton(out, KOVAdminCode("SOps"));
  out.append("\" value=\"Save\"></td><td bgcolor=\"#cccccc\"><input type=\"submit\" name=\"");
  KOVAppendButton(out, KOVAdminCode("LOps"));
  out.append("\" value=\"Cancel\"></td></tr></table></td></tr>")
      .append("\r\n</table>\r\n</center>");
  KOVAppendHiddenField(out, kAdminHandleField, configuration.handle);
  KOVAppendHiddenField(out, kAdminOptionsField, section);
  out.append("</form>");
}

// ---- inputs ----

KOVString NumberText(uint32_t index) {
  // Turns a field index into the option number used as the control's name; KOVSaveOptions reads
  // the posted values back by these numbers.
  return KOVUnsignedToText(BasketConfiguration::kFirstNumber + index);
}

// The id of the option's control ("kovSBOption7001"), and of one of its
// radio buttons ("kovSBOption7001_Access_Point"): letters and digits kept,
// anything else an underscore.
KOVString ControlId(uint32_t index, const char *value = nullptr) {
  KOVString id("kovSBOption");
  id.append(NumberText(index));
  // A single control needs no suffix. The buttons of a radio group share one name, so the value
  // has to make their ids distinct.
  if (value == nullptr) return id;
  id.append('_');
  for (const char *c = value; *c != '\0'; ++c) {
    const bool plain =
        (*c >= '0' && *c <= '9') || (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z');
    id.append(plain ? *c : '_');
  }
  return id;
}

// A radio button and its label: the text the owner reads beside it.
void AppendRadio(KOVString &out, uint32_t index, const char *value, bool checked,
                 const char *label) {
  // `value` goes into the page as it stands, which fits the fixed words the callers pass; stored
  // text belongs in KOVAppendValue instead.
  const KOVString id = ControlId(index, value);
  out.append("<input type=\"radio\"");
  KOVAppendId(out, id);
  out.append(" name=\"").append(NumberText(index)).append("\" value=\"").append(value).append("\"");
  if (checked) out.append(kChecked);
  out.append(">");
  KOVAppendLabel(out, id, label);
}

// A check box up to its closing ">". A flag reads as set when it holds
// anything; only the fixed " checked" goes into the page. `ariaLabel`, when
// given, names it more fully than the text beside it (which of two boxes
// on one line it is).
void AppendCheckBox(KOVString &out, const BasketConfiguration &configuration, uint32_t index,
                    const KOVString *ariaLabel = nullptr) {
  out.append("<input type=\"checkbox\"");
  KOVAppendId(out, ControlId(index));
  // Browsers post nothing for an unticked box, so clearing a flag depends on the kPostedOrEmpty
  // rule, which then stores an empty value.
  out.append(" name=\"").append(NumberText(index)).append("\" value=\" checked\"");
  if (configuration.field(index).isNotEmpty()) out.append(kChecked);
  if (ariaLabel != nullptr) {
    out.append(" aria-label=\"");
    KOVAppendValue(out, *ariaLabel);
    out.append("\"");
  }
}

// A check box and the text beside it as its label.
void AppendLabelledCheckBox(KOVString &out, const BasketConfiguration &configuration,
                            uint32_t index, const char *label,
                            const KOVString *ariaLabel = nullptr) {
  AppendCheckBox(out, configuration, index, ariaLabel);
  out.append(">");
  KOVAppendLabel(out, ControlId(index), label);
}

void AppendTextInput(KOVString &out, const BasketConfiguration &configuration, uint32_t index) {
  out.append("\r\n<input type=\"text\"");
  KOVAppendId(out, ControlId(index));
  out.append(" name=\"").append(NumberText(index)).append("\" value=\"");
  KOVAppendValue(out, configuration.field(index));
  out.append("\" size=\"30\">");
}

// Letter case does not matter: a stored "YES" matches "yes".
bool Is(const BasketConfiguration &configuration, uint32_t index, const char *word) {
  return configuration.field(index).equalsIgnoringCase(word);
}

// The yes/no pair: "yes" preselected only for a stored "yes".
void AppendYesNo(KOVString &out, const BasketConfiguration &configuration, uint32_t index) {
  // An empty or unknown value preselects No, so exactly one of the two buttons starts out checked
  // and the form posts a value for the option.
  const bool yes = Is(configuration, index, "yes");
  AppendRadio(out, index, "yes", yes, "Yes");
  out.append("&nbsp;");
  AppendRadio(out, index, "no", !yes, "No");
}

// "\r\n<tr><td>" + label + "\r\n</td><td>": the opening of a two-column row.
// With `labelFor` the text is the label of that option's control (one that
// has a single control: a text field, a text area).
void AppendRowStart(KOVString &out, const char *label, const char *width = nullptr,
                    const uint32_t *labelFor = nullptr) {
  if (width == nullptr) {
    out.append("\r\n<tr><td>");
  } else {
    out.append("\r\n<tr><td width=\"").append(width).append("\">");
  }
  if (labelFor != nullptr) {
    // The line break some labels begin with stays outside the label.
    const bool lineBreak = label[0] == '\r';
    // For "\r\nDescription:" the break is written first and label + 2 leaves "Description:". Only
    // the '\r' is tested, so a label that begins with it must continue with '\n'.
    if (lineBreak) out.append("\r\n");
    KOVAppendLabel(out, ControlId(*labelFor), lineBreak ? label + 2 : label);
  } else {
    out.append(label);
  }
  if (width == nullptr) {
    out.append("\r\n</td><td>");
  } else {
    out.append("\r\n</td><td width=\"").append(width).append("\">");
  }
}

// Closes the second cell and the row that AppendRowStart or one of the wide starts of the customer
// screen has opened.
const char kRowEnd[] = "\r\n</td></tr>";

// ---- customer information tables ----

const char *const kCardLabels[] = {
    "Visa",          "Mastercard",   "Discover/Novus", "American Express",
    "Carte Blanche", "Diner's Club", "Bankcard",       "JCB"};

// `value` is the word posted and compared with the stored one, so changing it would orphan stored
// settings; `label` and `explanation` are display text only.
struct MethodRow {
  const char *value;
  const char *label;
  const char *explanation;
};
// The order must match the `chosen` array in KOVAppendCustomerInformationOptions, which is indexed
// by the same row number.
const MethodRow kMethodRows[] = {
    {"Automatic", "Method 1:  Automatic", "\r\nKOV handles all customer info gathering."},
    {"Manual", "Method 2:  Manual", "\r\nDesigner handles all customer info gathering."},
    {"Selective", "Method 3:  Selective",
     "\r\nDesigner selects which inputs KOV will use and KOV will handle the gathering."},
};

// `spoken` names the box where the text beside it alone is ambiguous (the
// card's number and the purchase order's).
struct PaymentRow {
  uint32_t index;
  bool indented;
  const char *label;
  const char *spoken;
};
// An indented row belongs to the nearest unindented row above it. The order here affects only the
// display, since each row names its own field index.
const PaymentRow kPaymentRows[] = {
    {Field::kShowCreditCard, false, "Credit Card", nullptr},
    {Field::kShowCardType, true, "Type", "Credit card type"},
    {Field::kShowCardNumber, true, "Number", "Credit card number"},
    {Field::kShowExpirationMonth, true, "Expiration Month", "Credit card expiration month"},
    {Field::kShowExpirationYear, true, "Expiration Year", "Credit card expiration year"},
    {Field::kShowCardName, true, "Name", "Name on the credit card"},
    {Field::kShowPurchaseOrder, false, "Purchase Order", nullptr},
    {Field::kShowPONumber, true, "Number", "Purchase order number"},
    {Field::kShowPOCompany, true, "Company", "Purchase order company"},
    {Field::kShowCheck, false, "Check", nullptr},
};

// The position in this list is the offset from the first show and first require field of a column,
// so the order must follow the order of those fields.
const char *const kAddressLabels[] = {"Name",     "Company", "Address", "City", "State", "Province",
                                      "Zip Code", "Country", "Phone",   "Fax",  "Email"};

// Begins in the middle of a tag: the caller writes "<td " first, and the closing ">" is already
// included.
const char kColumnStart[] = "colspan=\"2\" width=\"176\" align=\"center\" valign=\"top\">";

// Writes one cell with a display box and a require box per address item. For Billing Info and k =
// 2 the boxes are firstShow + 2 and firstRequire + 2, announced as "Show Billing Info: Address"
// and "Require Billing Info: Address".
void AppendAddressColumn(KOVString &out, const BasketConfiguration &configuration,
                         const char *heading, uint32_t firstShow, uint32_t firstRequire) {
  out.append("\r\n<td ")
      .append(kColumnStart)
      .append("\r\n<table><tr><td><u><b>")
      .append(heading)
      .append("</b></u></td></tr>");
  // 11 is the length of kAddressLabels and has to change together with it.
  for (uint32_t k = 0; k < 11; ++k) {
    // Two boxes share the text beside them: it labels the first (display),
    // and each says which it is.
    KOVString show("Show ");
    show.append(heading).append(": ").append(kAddressLabels[k]);
    KOVString require("Require ");
    require.append(heading).append(": ").append(kAddressLabels[k]);
    out.append("\r\n<tr><td>");
    AppendCheckBox(out, configuration, firstShow + k, &show);
    out.append(">");
    AppendCheckBox(out, configuration, firstRequire + k, &require);
    out.append(">");
    KOVAppendLabel(out, ControlId(firstShow + k), kAddressLabels[k]);
    out.append("</td></tr>");
  }
  out.append("\r\n</table></td>");
}

// ---- save ----

enum class SaveRule { kIfPosted, kPostedOrEmpty, kPassphrase };

// A run of option numbers, both ends included, that share one rule. These are the numbers seen in
// the form, not field indexes. kIfPosted leaves the stored value alone when the argument is
// absent, kPostedOrEmpty overwrites it with an empty one, and kPassphrase stores only a non-empty
// entry, enciphered.
struct SaveGroup {
  uint32_t first;
  uint32_t last;
  SaveRule rule;
};

struct SectionSave {
  const char *name;
  const SaveGroup *groups;
  uint32_t groupCount;
};

const SaveGroup kGeneralSave[] = {{7001, 7001, SaveRule::kIfPosted},
                                  {7002, 7002, SaveRule::kPostedOrEmpty}};
// Radio choices stand under kIfPosted and check boxes under kPostedOrEmpty. The run 7004 to 7011
// has 8 numbers, as many as there are card labels. The run 7013 to 7066 has 54, which equals the
// 10 payment boxes plus 2 columns of 11 pairs (44).
const SaveGroup kCustomerSave[] = {{7003, 7003, SaveRule::kIfPosted},
                                   {7004, 7011, SaveRule::kPostedOrEmpty},
                                   {7012, 7012, SaveRule::kIfPosted},
                                   {7013, 7066, SaveRule::kPostedOrEmpty}};
const SaveGroup kInventorySave[] = {{7067, 7067, SaveRule::kIfPosted},
                                    {7068, 7068, SaveRule::kPostedOrEmpty}};
// The passphrase has a group of its own, because a blank password field means "unchanged" and must
// not clear the stored value.
const SaveGroup kOrderSave[] = {{7069, 7069, SaveRule::kIfPosted},
                                {7070, 7070, SaveRule::kPassphrase},
                                {7071, 7072, SaveRule::kIfPosted},
                                {7073, 7073, SaveRule::kPostedOrEmpty}};

// Takes the count from the array itself, 4 for kCustomerSave, so a group added there is picked up.
// It needs a real array; a pointer would give a wrong count.
#define KOV_SAVE(name, groups) \
  { name, groups, sizeof(groups) / sizeof((groups)[0]) }
// The names must equal the section texts the editors pass to AppendFrameEnd, apart from letter
// case.
const SectionSave kSectionSaves[] = {
    KOV_SAVE("general", kGeneralSave), KOV_SAVE("customer information", kCustomerSave),
    KOV_SAVE("inventory", kInventorySave), KOV_SAVE("send order", kOrderSave)};
#undef KOV_SAVE

// The configuration's wire form separates its fields by TAB and its
// readers split lines; such a byte inside a value would shift every later
// field, so it is stored as a space.
KOVString WireSafe(const KOVString &value) {
  KOVString safe(value);
  for (uint32_t i = 0; i < safe.length(); ++i) {
    char c = safe.at(i);
    // Replaced one for one, so the length stays the same: "a", CR, LF, "b" becomes "a", two
    // spaces, "b". Text typed on several lines is therefore stored as one line.
    if (c == '\t' || c == '\r' || c == '\n') safe.setAt(i, ' ');
  }
  return safe;
}

// Drops the breaks where WireSafe would put spaces, so the pieces of the cipher text join without
// gaps.
KOVString WithoutLineBreaks(const KOVString &text) {
  KOVString joined;
  for (uint32_t i = 0; i < text.length(); ++i) {
    char c = text.at(i);
    if (c != '\r' && c != '\n') joined.append(c);
  }
  return joined;
}

}  // namespace

void KOVAppendGeneralOptions(KOVString &out, const BasketConfiguration &configuration) {
  AppendFrameStart(out, "General Options", "2");
  AppendRowStart(out, "\r\nToken Storage Method:");
  const uint32_t token = Field::kTokenStorageMethod;
  // Token is the fallback: an empty or unknown stored value makes both flags false, and the Token
  // button is preselected.
  const bool cookie = Is(configuration, token, "Cookie");
  const bool both = !cookie && Is(configuration, token, "Both");
  out.append("\r\n");
  AppendRadio(out, token, "Token", !cookie && !both, "Token");
  out.append("&nbsp;\r\n");
  AppendRadio(out, token, "Cookie", cookie, "Cookie");
  out.append("&nbsp;\r\n");
  AppendRadio(out, token, "Both", both, "Both");
  out.append(kRowEnd);
  out.append("\r\n<tr><td colspan=\"2\"><hr></td></tr>");
  const uint32_t description = Field::kDescription;
  AppendRowStart(out, "\r\nDescription:", nullptr, &description);
  out.append("\r\n<textarea");
  KOVAppendId(out, ControlId(description));
  out.append(" name=\"")
      .append(NumberText(description))
      .append("\" rows=\"5\" cols=\"30\" wrap=\"virtual\">");
  // The text area holds its value between its tags, not in an attribute, and the value comes from
  // the `description` member, not from field().
  KOVAppendValue(out, configuration.description);
  out.append("</textarea>").append(kRowEnd);
  AppendFrameEnd(out, "2", configuration, "general");
}

void KOVAppendCustomerInformationOptions(KOVString &out, const BasketConfiguration &configuration) {
  // The table is 528 wide and six columns across. The wide rows split it into two cells of three
  // columns (2 x 264), the Selective Method part into three cells of two columns (3 x 176).
  const char kWideStart[] = "\r\n<tr><td width=\"264\" colspan=\"3\">";
  const char kWideMiddle[] = "\r\n</td><td width=\"264\" colspan=\"3\">";
  const char kRule[] = "\r\n<tr><td colspan=\"6\"><hr></td></tr>";
  AppendFrameStart(out, "Customer Information Options", "6");

  out.append(kWideStart)
      .append("\r\nPlease select the post argument set you wish to use with this configuration:")
      .append(kWideMiddle)
      .append("\r\n");
  // The only button of its group. With "Authorize.Net" stored it starts unchecked, and unless the
  // owner picks it the form posts nothing for this option; the kIfPosted rule then keeps the
  // stored value.
  AppendRadio(out, Field::kPostArgumentSet, "Access Point",
              !Is(configuration, Field::kPostArgumentSet, "Authorize.Net"), "Access Point");
  out.append(kRowEnd).append(kRule);

  out.append(kWideStart)
      .append("\r\nPlease select the credit cards you wish to use with this configuration:")
      .append(kWideMiddle);
  // Relies on the card fields following kAcceptVisa in the order of kCardLabels: card 2 is
  // kAcceptVisa + 2, "Discover/Novus".
  for (uint32_t card = 0; card < 8; ++card) {
    out.append("\r\n");
    AppendLabelledCheckBox(out, configuration, Field::kAcceptVisa + card, kCardLabels[card]);
    out.append("<br>");
  }
  out.append(kRowEnd).append(kRule);

  const uint32_t method = Field::kInfoGatheringMethod;
  const bool manual = Is(configuration, method, "Manual");
  const bool selective = !manual && Is(configuration, method, "Selective");
  // Automatic is the fallback: an empty value gives {true, false, false}, so one method is
  // preselected whatever is stored.
  const bool chosen[] = {!manual && !selective, manual, selective};
  for (uint32_t row = 0; row < 3; ++row) {
    out.append(kWideStart).append("\r\n");
    AppendRadio(out, method, kMethodRows[row].value, chosen[row], kMethodRows[row].label);
    out.append(kWideMiddle).append(kMethodRows[row].explanation).append(kRowEnd);
  }

  out.append(kRule)
      .append("\r\n<tr><td colspan=\"6\">")
      .append("\r\n<font size=\"+1\">Selective Method Options</font>")
      .append(kRowEnd)
      .append("\r\n<tr><td colspan=\"6\">")
      .append(
          "To display an information option, check the left checkbox next to the item.  To "
          "require an information option, check the right checkbox next to the item.  Any "
          "item checked under the Payment Info header is automatically required.")
      .append(kRowEnd)
      .append("\r\n<tr><td colspan=\"6\">&nbsp;</td></tr>");

  // Opens the row that the Payment Info cell and the two address columns share, which is why
  // AppendAddressColumn writes cells without a row.
  out.append("\r\n<tr><td ")
      .append(kColumnStart)
      .append("\r\n<table><tr><td><u><b>Payment Info</b></u></td></tr>");
  for (const PaymentRow &row : kPaymentRows) {
    out.append(row.indented ? "\r\n<tr><td>&nbsp;&nbsp;&nbsp;&nbsp;" : "\r\n<tr><td>");
    // A named object, because its address is handed on and must stay valid during the call. Rows
    // without a spoken text pass null, so that no empty aria-label replaces the visible label.
    const KOVString spoken(row.spoken != nullptr ? row.spoken : "");
    AppendLabelledCheckBox(out, configuration, row.index, row.label,
                           row.spoken != nullptr ? &spoken : nullptr);
    out.append("</td></tr>");
  }
  out.append("\r\n</table>").append("\r\n</td>");
  AppendAddressColumn(out, configuration, "Billing Info", Field::kShowBillingName,
                      Field::kRequireBillingName);
  AppendAddressColumn(out, configuration, "Shipping Info", Field::kShowShippingName,
                      Field::kRequireShippingName);
  out.append("<tr>");
  // One empty cell for each of the table's six columns.
  for (int cell = 0; cell < 6; ++cell) out.append("<td>&nbsp;</td>");
  out.append("</tr>");
  AppendFrameEnd(out, "6", configuration, "customer information");
}

void KOVAppendInventoryOptions(KOVString &out, const BasketConfiguration &configuration) {
  AppendFrameStart(out, "Inventory Options", "2");
  // No labelFor here: a yes/no pair has no single control to point at, and each button brings its
  // own label.
  AppendRowStart(out, "Perform Inventory:", "50%");
  AppendYesNo(out, configuration, Field::kPerformInventory);
  out.append(kRowEnd);
  // Held in a variable because AppendRowStart takes the index by pointer, null meaning plain text.
  const uint32_t errorURL = Field::kInventoryErrorURL;
  AppendRowStart(out, "\r\nInventory Error URL:", "50%", &errorURL);
  AppendTextInput(out, configuration, Field::kInventoryErrorURL);
  out.append(kRowEnd);
  AppendFrameEnd(out, "2", configuration, "inventory");
}

void KOVAppendOrderProcessingOptions(KOVString &out, const BasketConfiguration &configuration) {
  AppendFrameStart(out, "Order Processing Options", "2");
  AppendRowStart(out, "PGP Encrypt Order:");
  AppendYesNo(out, configuration, Field::kPgpEncryptOrder);
  out.append(kRowEnd);
  // The stored passphrase never goes back to the browser.
  const uint32_t passphrase = Field::kPgpPassphrase;
  AppendRowStart(out, "\r\nPGP Passphrase:", nullptr, &passphrase);
  // The field starts out empty whether or not a passphrase is stored, and an empty one is skipped
  // on saving, so the owner can change the other options without typing it again.
  out.append("\r\n<input type=\"password\"");
  KOVAppendId(out, ControlId(passphrase));
  out.append(" name=\"")
      .append(NumberText(passphrase))
      .append("\" value=\"\" size=\"30\" autocomplete=\"new-password\">")
      .append(kRowEnd);
  out.append("\r\n<tr><td colspan=\"2\"><hr></td></tr>");
  AppendRowStart(out, "\r\nGenerate text file for each order:");
  AppendYesNo(out, configuration, Field::kGenerateTextFile);
  out.append(kRowEnd);
  AppendRowStart(out, "\r\nText file naming scheme:");
  // Anything other than "Token", an empty value included, preselects Date/Time, which is posted as
  // "DateTime".
  const bool token = Is(configuration, Field::kTextFileNamingScheme, "Token");
  AppendRadio(out, Field::kTextFileNamingScheme, "Token", token, "Token");
  out.append("&nbsp;");
  AppendRadio(out, Field::kTextFileNamingScheme, "DateTime", !token, "Date/Time");
  out.append(kRowEnd);
  const uint32_t folder = Field::kOutputFolderName;
  AppendRowStart(out, "\r\nOutput folder name:", nullptr, &folder);
  AppendTextInput(out, configuration, Field::kOutputFolderName);
  out.append(kRowEnd);
  AppendFrameEnd(out, "2", configuration, "send order");
}

// Stores the options of one section, a call per option number. The results are dropped and nothing
// is returned, so a caller cannot tell whether a store failed. A section name not in kSectionSaves
// changes nothing.
void KOVSaveOptions(KOVRequest *request, uint32_t *table, const KOVString &section,
                    const KOVString &handle) {
  KOVHost host(request);
  // Each store stands on its own: one that fails leaves the others to run.
  for (const SectionSave &save : kSectionSaves) {
    if (!section.equalsIgnoringCase(save.name)) continue;
    for (uint32_t g = 0; g < save.groupCount; ++g) {
      const SaveGroup &group = save.groups[g];
      for (uint32_t number = group.first; number <= group.last; ++number) {
        KOVString value;
        const bool posted = host.formArgument(KOVUnsignedToText(number), value, KOVString());
        // Inside this switch `continue` goes on to the next number without reaching the store
        // below, while `break` leaves only the switch and falls through to it.
        switch (group.rule) {
          case SaveRule::kIfPosted:
            if (!posted) continue;
            break;
          case SaveRule::kPostedOrEmpty:
            break;
          case SaveRule::kPassphrase:
            // A blank field keeps the stored passphrase, so this form offers no way to clear it.
            if (!posted || value.isEmpty()) continue;
            // A long passphrase's cipher text comes in base64 lines; the
            // reader skips line breaks, so it is stored as one line.
            (void)StoreConfigurationField(request, table, handle, number,
                                          WithoutLineBreaks(KOVEncipherValue(value)));
            // Skips the common store below, which would overwrite the enciphered value with the
            // plain one.
            continue;
        }
        (void)StoreConfigurationField(request, table, handle, number, WireSafe(value));
      }
    }
    // The section names differ from each other, so no later entry can match.
    return;
  }
}
