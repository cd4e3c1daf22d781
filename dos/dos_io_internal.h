// Platform-internal: the handle table and the opening of existing files, for
// the stream layer.
#ifndef DOS_DOS_IO_INTERNAL_H_
#define DOS_DOS_IO_INTERNAL_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"

namespace dos {

class Folder;

// Gives an open host file a DOS handle (text: read() applies text mode;
// append: the file was opened in HostOpenMode::kAppend). The file must
// stand at offset 0. Handle, or -1 when the table is full.
int AdoptHostFile(std::unique_ptr<HostFile> file, bool text, bool append = false);

// Sets the text LastError gives (the stream layer's failed opens).
void SetLastError(std::string text);

// The host file under a handle, or null.
HostFile* HostFileOf(int handle);

// The host path that `path` names as spelled: drive mapped, both separators,
// trailing blanks of components dropped, no look-up. Nothing when the drive
// is unmapped or the path is empty.
std::optional<std::string> LiteralPath(std::string_view path);

// Opens an existing file as ResolvePath finds it, trying the literal path
// first so that a name spelled exactly costs no look-up. Null on failure,
// with the host's error text in `error` (when given).
// `opened_path`, when given, receives the host path that was opened. With
// `lock` the file is opened read-write by Host::OpenLocked (`mode` unused).
struct ExistingLock {
  double wait_seconds = 0;
  HostLock* state = nullptr;  // receives the lock's outcome
};
std::unique_ptr<HostFile> OpenExisting(std::string_view path, HostOpenMode mode, std::string* error,
                                       std::string* opened_path = nullptr,
                                       const ExistingLock* lock = nullptr);

// OpenExisting of folder.PathOf(name), with the folder's directory worked out
// once for all its names.
std::unique_ptr<HostFile> OpenInFolder(const Folder& folder, std::string_view name,
                                       HostOpenMode mode, std::string* error,
                                       std::string* opened_path = nullptr,
                                       const ExistingLock* lock = nullptr);

}  // namespace dos

#endif  // DOS_DOS_IO_INTERNAL_H_
