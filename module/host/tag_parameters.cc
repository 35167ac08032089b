#include "host/tag_parameters.h"

#include "host/host_services.h"

bool KOVReadOptionalParameter(KOVRequest *request, const KOVHashedString &name, KOVString &value,
                              const KOVString &defaultValue, uint32_t occurrence) {
  return KOVHost(request).tagParameter(name.string(), occurrence, value, defaultValue);
}

KOVString KOVOptionalParameter(KOVRequest *request, const KOVHashedString &name,
                               const char *defaultValue) {
  KOVString value;
  // Not given: the default.
  (void)KOVReadOptionalParameter(request, name, value, KOVString(defaultValue));
  return value;
}

bool KOVReadRequiredParameter(KOVRequest *request, const KOVHashedString &name, KOVString &value) {
  if (KOVReadOptionalParameter(request, name, value, KOVString())) return true;
  KOVString tag;
  (void)KOVHost(request).tagName(tag);  // a tag the host cannot name reads as empty
  KOVString message("An &lt;");
  message.append(tag).append("&gt; tag was found but it is missing its &quot;");
  message.append(name.string()).append("&quot; parameter.");
  KOVString suggestion("Check the &lt;");
  suggestion.append(tag).append("&gt; tag to see if the &quot;");
  suggestion.append(name.string()).append("&quot; parameter is missing or misspelled.");
  KOVShowErrorPage(request, message, suggestion);
  return false;
}

void KOVShowErrorPage(KOVRequest *request, const KOVString &message, const KOVString &suggestion) {
  // A refused page is the dispatcher's to replace (host_services.h).
  (void)KOVHost(request).showError(message, suggestion);
}
