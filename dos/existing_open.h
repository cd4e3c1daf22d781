// Opening an existing file by a DOS or host path, for the handle and stream
// layers and the read-ahead: the name as spelled first, so that a name
// spelled exactly costs no look-up, then as the path rule finds it without
// regard to case.
#ifndef DOS_EXISTING_OPEN_H_
#define DOS_EXISTING_OPEN_H_

#include <memory>
#include <string>
#include <string_view>

#include "host/host.h"

namespace dos {

class Folder;  // dos/dos_path.h

// With a lock, the file is opened read-write by Host::OpenLocked (the mode
// asked for is unused), waiting up to `wait_seconds` for another holder.
struct ExistingLock {
  double wait_seconds = 0;
  HostLock* state = nullptr;  // receives the lock's outcome
};

// Opens an existing file as ResolvePath finds it on `host`. Null on failure,
// with the host's error text in `error` (when given). `opened_path`, when
// given, receives the host path that was opened.
std::unique_ptr<HostFile> OpenExisting(Host& host, std::string_view path, HostOpenMode mode,
                                       std::string* error, std::string* opened_path = nullptr,
                                       const ExistingLock* lock = nullptr);

// OpenExisting of folder.PathOf(name) on the folder's host, with the
// folder's directory worked out once for all its names. `opened_path` is
// the room the paths tried are built in: after a failure it may hold one.
std::unique_ptr<HostFile> OpenInFolder(const Folder& folder, std::string_view name,
                                       HostOpenMode mode, std::string* error,
                                       std::string* opened_path = nullptr,
                                       const ExistingLock* lock = nullptr);

}  // namespace dos

#endif  // DOS_EXISTING_OPEN_H_
