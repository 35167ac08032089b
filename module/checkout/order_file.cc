#include "checkout/order_file.h"

#include "foundation/files/file_system_item.h"
#include "foundation/text/string_list.h"
#include "foundation/text/text_conversions.h"

namespace {

const char kDefaultFolder[] = "Orders";
constexpr uint32_t kMaximumCandidates = 10000;

// Whole components are compared, so "a/../b" is refused while "a..b" passes. Backslashes become
// slashes first, so that "a\..\b" splits the same way.
bool LeavesFolder(const KOVString &folder) {
  if (folder.startsWith("/") || folder.startsWith("\\")) return true;
  KOVString unified(folder);
  unified.replaceAll("\\", KOVString("/"), 0);
  KOVStringList components(unified, "/");
  for (uint32_t i = 0; i < components.count(); ++i) {
    if (components.item(i) == "..") return true;
  }
  return false;
}

bool IsLetterOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

KOVString Number(uint32_t value) { return KOVUnsignedToText(value); }

KOVString Joined(const KOVString &folder, const KOVString &location) {
  KOVString path(folder);
  if (!path.endsWith("/")) path.append('/');
  return path.append(location);
}

}  // namespace

KOVString KOVOrderFolder(const KOVString &outputFolderName) {
  KOVString folder(outputFolderName);
  folder.trimRight("/\\");
  if (folder.isEmpty() || LeavesFolder(outputFolderName)) return kDefaultFolder;
  return folder;
}

KOVString KOVOrderFileName(const BasketConfiguration &configuration, const KOVString &token,
                           const KOVLocalTime &now) {
  // A token "a-1_b.2" gives "a1b2". Tokens that differ only in punctuation share a name, and the
  // numbered suffix of the reservation keeps their files apart.
  if (configuration.textFileNamingScheme.equalsIgnoringCase("Token")) {
    KOVString kept;
    for (uint32_t i = 0; i < token.length(); ++i) {
      if (IsLetterOrDigit(token.at(i))) kept.append(token.at(i));
    }
    if (kept.isNotEmpty()) return kept;
  }
  KOVString name = Number(now.month);
  name.append('-').append(Number(now.day)).append('-').append(Number(now.year)).append(' ');
  // Unpadded parts run together, so 1:11:05 and 11:01:05 both give "1115". The name alone is
  // therefore not unique.
  name.append(Number(now.hour)).append(Number(now.minute)).append(Number(now.second));
  return name;
}

bool KOVReserveOrderFile(const KOVString &filesFolder, const BasketConfiguration &configuration,
                         const KOVString &token, const KOVLocalTime &now, KOVString &location) {
  const KOVString folder = KOVOrderFolder(configuration.outputFolderName);
  const KOVString folderPath = Joined(filesFolder, folder);
  if (!KOVFileSystemItem::isFolder(folderPath)) {
    try {
      // A folder that cannot be made shows when the host writes the order.
      (void)KOVFolderSpecification(folderPath).create();
    } catch (const KOVFileSystemItem::IsNotAFolder &) {
      // A file in the folder's place: the host reports it when it writes.
    }
  }
  const KOVString name = Joined(folder, KOVOrderFileName(configuration, token, now));
  for (uint32_t n = 0; n < kMaximumCandidates; ++n) {
    KOVString candidate(name);
    if (n > 0) candidate.append('.').append(Number(n));
    candidate.append(".txt");
    const KOVString path = Joined(filesFolder, candidate);
    if (KOVFileSystemItem::exists(path)) continue;
    KOVFileSpecification::Creation created = KOVFileSpecification::Creation::kFailed;
    try {
      created = KOVFileSpecification(path).createNew();
    } catch (const KOVFileSystemItem::IsNotAFile &) {
      continue;  // a folder of that name appeared in between
    }
    // Taken by another order since the look: the next name.
    if (created == KOVFileSpecification::Creation::kAlreadyExists) continue;
    // A location that cannot be reserved is still free; the host's write
    // reports whatever stands in its way.
    location = candidate;
    return true;
  }
  return false;
}
