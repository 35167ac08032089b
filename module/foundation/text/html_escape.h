// Text made safe to place inside HTML.
#ifndef KOV_FOUNDATION_HTML_ESCAPE_H
#define KOV_FOUNDATION_HTML_ESCAPE_H

#include "foundation/text/kov_string.h"

// Replaces &, <, > and " by their character entities, for values a visitor
// chose that go into a page.
KOVString KOVEscapeHTML(const KOVString &text);

// As KOVEscapeHTML, appended to `out`: a page writes the value where it
// goes, without a string of its own. `text` is not `out`.
void KOVAppendEscapedHTML(const KOVString &text, KOVString &out);

#endif  // KOV_FOUNDATION_HTML_ESCAPE_H
