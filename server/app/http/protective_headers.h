// The headers every answer of the site carries, so that a browser neither
// guesses content types, nor runs scripts or plug-ins from elsewhere, nor
// lets another site frame a page (the basket and admin forms), nor sends the
// address of a page (which may hold the visitor's kovToken) to other sites.
#ifndef KOVHOST_APP_PROTECTIVE_HEADERS_H
#define KOVHOST_APP_PROTECTIVE_HEADERS_H

#include "core/host_request.h"

namespace kovhost {

// Scripts, images, fonts and frames come only from the site itself; styles
// may also be inline, as in the server's own error pages.
extern const char kContentSecurityPolicy[];

// X-Content-Type-Options, Content-Security-Policy and Referrer-Policy.
const NameValueList &ProtectiveHeaders();

}  // namespace kovhost

#endif  // KOVHOST_APP_PROTECTIVE_HEADERS_H
