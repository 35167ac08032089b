// Text made safe to place inside HTML.
#ifndef KOV_FOUNDATION_HTML_ESCAPE_H
#define KOV_FOUNDATION_HTML_ESCAPE_H

#include "foundation/kov_string.h"

// Replaces &, <, > and " by their character entities, for values a visitor
// chose that go into a page.
KOVString KOVEscapeHTML(const KOVString &text);

#endif  // KOV_FOUNDATION_HTML_ESCAPE_H
