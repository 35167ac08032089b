#include "admin/admin_markup.h"

#include "admin/admin_commands.h"
#include "foundation/text/html_escape.h"

void KOVAppendValue(KOVString &out, const KOVString &value) { out.append(KOVEscapeHTML(value)); }

// Only the value is escaped; the name is appended as it stands, so it must hold no markup.
void KOVAppendHiddenField(KOVString &out, const KOVString &name, const KOVString &value) {
  out.append("<input type=\"hidden\" name=\"").append(name).append("\" value=\"");
  KOVAppendValue(out, value);
  out.append("\">");
}

void KOVAppendId(KOVString &out, const KOVString &id) {
  out.append(" id=\"");
  KOVAppendValue(out, id);
  out.append("\"");
}

void KOVAppendLabel(KOVString &out, const KOVString &id, const char *text) {
  out.append("<label for=\"");
  KOVAppendValue(out, id);
  out.append("\">").append(text).append("</label>");
}

void KOVAppendAriaLabel(KOVString &out, const char *text) {
  out.append(" aria-label=\"").append(text).append("\"");
}

void KOVAppendButton(KOVString &out, uint32_t code) { out.append(KOVAdminButtonName(code)); }

const char *KOVRowColour(uint32_t index) { return index % 2 == 0 ? "#cccccc" : "#aaaaaa"; }
