// Small builders shared by the administration screens. Every value that
// comes from the database or the posted form goes through KOVAppendValue,
// so that a handle, rule name or option text holding markup is shown as
// text and never runs in the owner's browser.
#ifndef KOV_ADMIN_ADMIN_MARKUP_H
#define KOV_ADMIN_ADMIN_MARKUP_H

#include <cstdint>

#include "foundation/text/kov_string.h"

// Appends the value with &, <, > and " as character entities.
void KOVAppendValue(KOVString &out, const KOVString &value);
// "<input type=\"hidden\" name=\"" + name + "\" value=\"" + value + "\">".
void KOVAppendHiddenField(KOVString &out, const KOVString &name, const KOVString &value);
// " id=\"" + id + "\"": a control's id, for the label that names it.
void KOVAppendId(KOVString &out, const KOVString &id);
// "<label for=\"" + id + "\">" + text + "</label>": the text beside a control,
// made its label (a click on it reaches the control, and a screen reader
// says it).
void KOVAppendLabel(KOVString &out, const KOVString &id, const char *text);
// " aria-label=\"" + text + "\"": the name of a control with no text beside it.
void KOVAppendAriaLabel(KOVString &out, const char *text);
// The button name of the command code.
void KOVAppendButton(KOVString &out, uint32_t code);
// The row colour of the index-th row (from 0): "#cccccc", "#aaaaaa", ...
const char *KOVRowColour(uint32_t index);

#endif  // KOV_ADMIN_ADMIN_MARKUP_H
