// Renaming and removing files by DOS or host path.
#include <optional>
#include <string>

#include "dos/dos_io.h"
#include "dos/dos_path.h"
#include "host/host.h"

namespace dos {

int rename(const char* from, const char* to) {
  std::optional<std::string> source = ResolvePath(from);
  std::optional<std::string> target = ResolvePath(to, /*for_create=*/true);
  if (!source || !target) return -1;
  return CurrentHost().Rename(*source, *target) ? 0 : -1;
}

int unlink(const char* path) {
  std::optional<std::string> resolved = ResolvePath(path);
  if (!resolved) return -1;
  return CurrentHost().Remove(*resolved) ? 0 : -1;
}

}  // namespace dos
