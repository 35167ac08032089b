// Files that survive a crash or a power cut once written: the text goes to a
// temporary file in the same folder, is flushed to the disk (fsync), renamed
// over the final name, and the folder itself is flushed, so after a crash
// the name holds either nothing or the whole text, never a part of it.
//
// Thread-safe: every call works on files of its own.
#ifndef KOVHOST_APP_DURABLE_FILE_H
#define KOVHOST_APP_DURABLE_FILE_H

#include <string>

namespace kovhost {

// Writes `content` to `folder`/`name`, replacing what was there. False with
// the reason (a full disk, a folder that cannot be written) and nothing
// left behind: the temporary file is removed.
[[nodiscard]] bool WriteFileDurably(const std::string &folder, const std::string &name,
                                    const std::string &content, std::string *error);

// Appends `content` to the file at `path` (made when missing) and flushes
// it; the folder is flushed too when the file was new. False with the
// reason; a failed append may have left a part of `content` at the end.
[[nodiscard]] bool AppendFileDurably(const std::string &path, const std::string &content,
                                     std::string *error);

// Flushes a folder's entries (a rename or removal inside it) to the disk.
[[nodiscard]] bool SyncFolder(const std::string &folder, std::string *error);

}  // namespace kovhost

#endif  // KOVHOST_APP_DURABLE_FILE_H
