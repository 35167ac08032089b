/*
 * Builds the HTML of the configuration list, the options list and their two confirmations by
 * appending to one output string. Each row or question is a form of its own: the name of the
 * pressed submit button carries the command code, and hidden fields carry the handle and, where
 * needed, the section it applies to. The delete and default buttons of the lists post codes other
 * than the ones behind the Yes buttons. The file-local helpers write fragments that leave tags
 * open, so the order of the appends matters.
 */
#include "admin/configuration_screens.h"

#include "admin/admin_commands.h"
#include "admin/admin_markup.h"
#include "admin/option_sections.h"

namespace {

// Leaves the first row open: the caller adds its heading cells, and kOperationHeading or the
// question's own text closes the row.
const char kTableOpen[] =
    "<center>"
    "\r\n<table border=\"0\" cellpadding=\"2\" cellspacing=\"2\" width=\"528\">"
    "\r\n<tr>";
const char kTableClose[] = "\r\n</table>\r\n</center>";
const char kOperationHeading[] =
    "\r\n<th width=\"50%\" bgcolor=\"#999999\">Operation</th>"
    "\r\n</tr>";
// Stops inside the name attribute. KOVAppendButton supplies the name, and the text appended next
// must begin with the closing quote.
const char kSubmitStart[] = "<input type=\"submit\" name=\"";

// The shared frame of the two confirmations, up to the No button's handle.
void AppendQuestion(KOVString &out, const char *question, const KOVString &subject,
                    const char *questionEnd, uint32_t yes, uint32_t no, const KOVString &handle) {
  out.append(kTableOpen).append("\r\n<td colspan=\"2\" align=\"center\">").append(question);
  KOVAppendValue(out, subject);
  out.append(questionEnd)
      .append(
          "\r\n</tr>\r\n<form method=\"post\">\r\n<tr>"
          "\r\n<td width=\"50%\" align=\"center\">")
      .append(kSubmitStart);
  KOVAppendButton(out, yes);
  out.append("\" value=\"Yes\"></td>\r\n<td width=\"50%\" align=\"center\">").append(kSubmitStart);
  KOVAppendButton(out, no);
  out.append("\" value=\"No\">");
  // The cell, row, form and table are still open here, so that a caller can add further hidden
  // fields before it closes them.
  KOVAppendHiddenField(out, kAdminHandleField, handle);
}

// Ends a form of the options list. The buttons name only a command, so the handle and section
// posted here tell which rows it concerns.
void AppendOptionsRowFields(KOVString &out, const KOVString &handle, const char *section) {
  KOVAppendHiddenField(out, kAdminHandleField, handle);
  KOVAppendHiddenField(out, kAdminOptionsField, section);
  out.append("</form>");
}

}  // namespace

// The Add row posts the typed name under the same field name that the listed rows use for their
// hidden handle, so the commands find the handle in one place.
void KOVAppendConfigurationList(KOVString &out, const KOVHandleList &handles) {
  // The column's heading names the Add row's text field.
  out.append(kTableOpen).append("\r\n<th width=\"50%\" bgcolor=\"#999999\">");
  KOVAppendLabel(out, KOVString(kAdminHandleField), "Shopping Basket Name");
  out.append("</th>")
      .append(kOperationHeading)
      .append(
          "<form method=\"post\"><tr><td bgcolor=\"#ffffff\">"
          "<input type=\"text\" size=\"30\"");
  KOVAppendId(out, KOVString(kAdminHandleField));
  out.append(" name=\"")
      .append(kAdminHandleField)
      .append("\"></td><td bgcolor=\"#ffffff\" align=\"center\">")
      .append(kSubmitStart);
  KOVAppendButton(out, KOVAdminCode("ACfg"));
  out.append("\" value=\"Add\"></td></tr></form>");

  KOVString key;
  KOVString handle;
  // item() returns false past the last entry, which ends the loop; with an empty list only the Add
  // row appears. The key is fetched because item() delivers both, but only the handle is shown and
  // posted.
  for (uint32_t i = 0; handles.item(i, key, handle); ++i) {
    const char *colour = KOVRowColour(i);
    out.append("<form method=\"post\"><tr><td bgcolor=\"").append(colour).append("\">");
    KOVAppendHiddenField(out, kAdminHandleField, handle);
    KOVAppendValue(out, handle);
    out.append("</td><td align=\"center\" bgcolor=\"")
        .append(colour)
        .append("\"><table><tr><td bgcolor=\"")
        .append(colour)
        .append("\">")
        .append(kSubmitStart);
    KOVAppendButton(out, KOVAdminCode("LOps"));
    out.append("\" value=\"Edit\"></td><td bgcolor=\"")
        .append(colour)
        .append("\">")
        .append(kSubmitStart);
    KOVAppendButton(out, KOVAdminCode("DCCo"));
    out.append("\" value=\"Delete\"></td></tr></table></td></tr></form>");
  }
  out.append(kTableClose);
}

// The first row acts on the whole configuration and posts kSectionConfiguration as its section;
// the rows after it post the name of their own section.
void KOVAppendOptionsList(KOVString &out, const KOVString &handle) {
  out.append(kTableOpen).append("\r\n<th width=\"50%\" bgcolor=\"#999999\">Configuration \"");
  KOVAppendValue(out, handle);
  out.append("\"</th>")
      .append(kOperationHeading)
      .append(
          "\r\n<form method=\"post\"><tr>\r\n<td bgcolor=\"#ffffff\">&nbsp;</td>"
          "\r\n<td bgcolor=\"#ffffff\" align=\"center\">")
      .append(kSubmitStart);
  KOVAppendButton(out, KOVAdminCode("DOpC"));
  out.append("\" value=\"Default All\">&nbsp;").append(kSubmitStart);
  KOVAppendButton(out, kAdminListHandles);
  out.append("\" value=\"Back\"></td>\r\n</tr>");
  AppendOptionsRowFields(out, handle, kSectionConfiguration);

  uint32_t count = 0;
  const KOVOptionSection *sections = KOVOptionSections(&count);
  // Entry 0 gets no row here. Colours are counted from i - 1, so the first section shown, i = 1,
  // takes colour 0, just as the first entry of the configuration list does.
  for (uint32_t i = 1; i < count; ++i) {
    const char *colour = KOVRowColour(i - 1);
    out.append("\r\n<form method=\"post\"><tr>\r\n<td bgcolor=\"")
        .append(colour)
        .append("\">")
        .append(sections[i].label)
        .append("</td>\r\n<td bgcolor=\"")
        .append(colour)
        .append("\" align=\"center\"><table><tr><td bgcolor=\"")
        .append(colour)
        .append("\">")
        .append(kSubmitStart);
    KOVAppendButton(out, sections[i].editCommand);
    out.append("\" value=\"Edit\"></td><td bgcolor=\"")
        .append(colour)
        .append("\">")
        .append(kSubmitStart);
    // The same code as Default All; only the hidden section name tells the two requests apart.
    KOVAppendButton(out, KOVAdminCode("DOpC"));
    out.append("\" value=\"Default\"></td></tr></table></td>\r\n</tr>");
    AppendOptionsRowFields(out, handle, sections[i].name);
  }
  out.append(kTableClose);
}

void KOVAppendDeleteConfigurationQuestion(KOVString &out, const KOVString &handle) {
  // The handle is passed twice: once as the text of the question and once as the hidden field that
  // Yes posts back.
  AppendQuestion(out, "Are you sure you want to delete the \"", handle, "\" configuration?</td>",
                 KOVAdminCode("DCfg"), kAdminListHandles, handle);
  out.append("</td>\r\n</tr>\r\n</form></table></center>");
}

void KOVAppendDefaultOptionsQuestion(KOVString &out, const KOVString &handle,
                                     const KOVString &section) {
  AppendQuestion(out, "Are you sure you want to default the ", section, " options?</td>",
                 KOVAdminCode("DOps"), KOVAdminCode("LOps"), handle);
  // The section shown in the question is plain text and is not posted, so Yes needs it again as a
  // field.
  KOVAppendHiddenField(out, kAdminOptionsField, section);
  out.append("</td>\r\n</tr>\r\n</form></table></center>");
}
