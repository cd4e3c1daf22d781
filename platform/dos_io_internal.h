// Platform-internal access to the handle table, for the stream layer.
#ifndef PLATFORM_DOS_IO_INTERNAL_H_
#define PLATFORM_DOS_IO_INTERNAL_H_

#include <memory>

#include "platform/host.h"

namespace dos {

// Gives an open host file a DOS handle (text: read() applies text mode).
// Handle, or -1 when the table is full.
int AdoptHostFile(std::unique_ptr<HostFile> file, bool text);

// The host file under a handle, or null.
HostFile* HostFileOf(int handle);

}  // namespace dos

#endif  // PLATFORM_DOS_IO_INTERNAL_H_
