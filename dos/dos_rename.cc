// Renaming and removing files by DOS or host path.
#include <optional>
#include <string>

#include "dos/dos_io.h"
#include "dos/dos_path.h"
#include "host/host.h"

namespace dos {

int rename(Host& host, const char* from, const char* to) {
  std::optional<std::string> source = ResolvePath(host, from);
  std::optional<std::string> target = ResolvePath(host, to, /*for_create=*/true);
  if (!source || !target) return -1;
  return host.Rename(*source, *target) ? 0 : -1;
}

int unlink(Host& host, const char* path) {
  std::optional<std::string> resolved = ResolvePath(host, path);
  if (!resolved) return -1;
  return host.Remove(*resolved) ? 0 : -1;
}

}  // namespace dos
