#include "abi/region_properties.h"

#include "abi/registration.h"
#include "host/host_services.h"
#include "host/tag_parameters.h"

namespace {

// The tag names as the editor lists them, followed by the null entry.
struct RegionKeys {
  const char *names[8];
  RegionKeys() {
    uint32_t count;
    const KOVTagEntry *tags = KOVTagTable(&count);
    // At most seven names are copied so that the null always has a slot; with five tags the loop
    // ends at i = 5 and the null lands in names[5].
    uint32_t i = 0;
    for (; i < count && i < 7; ++i) names[i] = tags[i].name;
    names[i] = nullptr;
  }
};

const RegionKeys &SharedRegionKeys() {
  static const RegionKeys keys;
  return keys;
}

const char kFormStart[] =
    "<table width=\"100%\" border=\"2\" cellspacing=\"1\" cellpadding=\"4\" align=\"center\">"
    "\r\n<tr>\r\n<td>"
    "\r\n<table width=\"95%\" border=\"0\" cellspacing=\"0\" cellpadding=\"1\" align=\"center\">"
    "\r\n<tr><td colspan=\"3\">Deselect any KOV tags that should be disabled for this "
    "region.<br><br></td></tr>";
const char kFormEnd[] = "\r\n</table>\r\n</td>\r\n</tr>\r\n</table>";
const char kYes[] = "yes";
const char kNo[] = "no";

void AppendCell(const KOVHost &host, const char *const *&entry, KOVString &output) {
  if (*entry == nullptr) {
    output.append("&nbsp;");
    return;
  }
  KOVString value;
  (void)host.regionProperty(*entry, value, kYes);  // a tag never stored is enabled
  output.append("<input type=\"checkbox\" name=\"").append(*entry).append("\" value=\"yes\"");
  if (value == kYes) output.append(" CHECKED");
  output.append(">").append(*entry);
  ++entry;
}

}  // namespace

bool KOVTagDisabledInRegion(KOVRequest *request, const KOVString &tagName) {
  KOVString value;
  (void)KOVHost(request).regionProperty(tagName, value, kYes);  // never stored: enabled
  return value == kNo;
}

KOVResult KOVRegionEditorForm(KOVRequest *request, KOVString &output) {
  KOVHost host(request);
  output.append(kFormStart);
  const char *const *entry = SharedRegionKeys().names;
  while (*entry != nullptr) {
    output.append("\r\n<tr><td width=\"33%\">");
    AppendCell(host, entry, output);
    output.append("</td><td width=\"33%\">");
    AppendCell(host, entry, output);
    output.append("</td><td width=\"33%\">");
    AppendCell(host, entry, output);
    output.append("</td></tr>");
  }
  output.append(kFormEnd);
  return KOVResult::kOK;
}

KOVResult KOVStoreRegionProperties(KOVRequest *request, KOVString & /*output*/) {
  KOVHost host(request);
  // Every tag is stored that can be; one the host refused makes the request
  // fail, so the editor does not show the change as made.
  bool stored = true;
  for (const char *const *entry = SharedRegionKeys().names; *entry != nullptr; ++entry) {
    KOVString value;
    // An unticked box posts nothing: absent and empty both mean no.
    (void)host.formArgument(*entry, value, KOVString());
    if (value.isEmpty()) value = kNo;
    if (value == kNo) {
      stored = host.setRegionProperty(*entry, value) && stored;
    } else {
      stored = host.removeRegionProperty(*entry) && stored;
    }
  }
  if (stored) return KOVResult::kOK;
  KOVShowErrorPage(request, "The region properties could not all be stored.",
                   "Please check the tags of this region and store them again.");
  return KOVResult::kGeneral;
}
