// Inside the DOS runtime: the handle table, for the stream layer.
#ifndef DOS_DOS_IO_INTERNAL_H_
#define DOS_DOS_IO_INTERNAL_H_

#include <memory>
#include <string>

#include "host/host.h"

namespace dos {

// Gives an open host file a DOS handle (text: read() applies text mode;
// append: the file was opened in HostOpenMode::kAppend). The file must
// stand at offset 0. Handle, or -1 when the table is full.
int AdoptHostFile(std::unique_ptr<HostFile> file, bool text, bool append = false);

// Sets the text LastError gives (the stream layer's failed opens).
void SetLastError(std::string text);

}  // namespace dos

#endif  // DOS_DOS_IO_INTERNAL_H_
