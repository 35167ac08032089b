/*
 * Reads a tag's parameters through KOVHost and, when a required one cannot be read, shows an error
 * page naming the tag and the parameter.
 */
#include "host/tag_parameters.h"

#include "host/host_services.h"

bool KOVReadOptionalParameter(KOVRequest *request, const KOVHashedString &name, KOVString &value,
                              const KOVString &defaultValue, uint32_t occurrence) {
  return KOVHost(request).tagParameter(name.string(), occurrence, value, defaultValue);
}

KOVString KOVOptionalParameter(KOVRequest *request, const KOVHashedString &name,
                               const char *defaultValue) {
  KOVString value;
  // The result can be dropped: on failure the value already holds the default.
  KOVReadOptionalParameter(request, name, value, KOVString(defaultValue));
  return value;
}

// On false, `value` is empty and the error page has already been requested, so the caller need not
// show another.
bool KOVReadRequiredParameter(KOVRequest *request, const KOVHashedString &name, KOVString &value) {
  if (KOVReadOptionalParameter(request, name, value, KOVString())) return true;
  KOVString tag;
  // If this fails, the page still goes out, with nothing between the angle brackets.
  KOVHost(request).tagName(tag);
  KOVString message("An &lt;");
  message.append(tag).append("&gt; tag was found but it is missing its &quot;");
  message.append(name.string()).append("&quot; parameter.");
  KOVString suggestion("Check the &lt;");
  suggestion.append(tag).append("&gt; tag to see if the &quot;");
  suggestion.append(name.string()).append("&quot; parameter is missing or misspelled.");
  KOVShowErrorPage(request, message, suggestion);
  return false;
}

// Going through KOVHost::showError makes the page count for KOVErrorPageWasShown, so the
// dispatcher adds no general one.
bool KOVShowErrorPage(KOVRequest *request, const KOVString &message, const KOVString &suggestion) {
  return KOVHost(request).showError(message, suggestion);
}
