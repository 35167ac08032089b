/*
 * Turns the fields of a posted form back into hidden inputs, each name and value passed through
 * KOVEscapeHTML before it enters the markup.
 */
#include "checkout/hidden_inputs.h"

#include "foundation/text/html_escape.h"
#include "host/host_services.h"

const char kKOVBasketDigestField[] = "kovBasketDigest";

KOVString KOVHiddenInput(const KOVString &name, const KOVString &value) {
  KOVString input("\r\n<input type=\"hidden\" name=\"");
  input.append(KOVEscapeHTML(name)).append("\" value=\"").append(KOVEscapeHTML(value));
  return input.append("\">");
}

KOVString KOVPostedValuesAsHiddenInputs(KOVRequest *request) {
  KOVHost host(request);
  KOVString inputs("\r\n\r\n");
  KOVString name;
  KOVString value;
  // The index also counts the skipped digest field; the loop ends at the first index without a
  // field.
  for (uint32_t index = 0; host.formArgumentAt(index, name, value); ++index) {
    if (name == kKOVBasketDigestField) continue;
    inputs.append(KOVHiddenInput(name, value));
  }
  return inputs.append("\r\n\r\n\r\n");
}
