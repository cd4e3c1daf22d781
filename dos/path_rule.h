// The rule that maps a DOS or host path onto a host path, written once for
// the DOS runtime: a drive letter through QUILLMAR_DRIVE_<L>, both
// separators, trailing blanks of components dropped, and each component taken
// as spelled when it exists, else found without regard to case. The modules
// call it through dos_path.h.
#ifndef DOS_PATH_RULE_H_
#define DOS_PATH_RULE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_chars.h"
#include "host/host.h"

namespace dos {

std::string_view TrimTrailingBlanks(std::string_view s);

// `dir` and `name` joined by one '/' (none after an empty `dir` or one that
// ends in '/').
std::string JoinHostPath(const std::string& dir, std::string_view name);
// The same into `*joined` (its room reused), which must not be `dir`.
void JoinHostPath(const std::string& dir, std::string_view name, std::string* joined);

// The name of the variable that maps drive `letter` (upper case), and the
// host directory it maps the drive to: nothing when it is unset or empty.
std::string DriveVariable(char letter);
std::optional<std::string> DriveDirectory(Host& host, char letter);

// A path taken apart: the host directory it starts from (empty: the current
// directory) and its components, trailing blanks dropped.
struct PathParts {
  std::string base;
  std::vector<std::string_view> components;
};

// Nothing when the drive is unmapped (or no letter) or the path is empty.
std::optional<PathParts> SplitPath(Host& host, std::string_view path);

// The parts joined as spelled; empty when there is nothing at all.
std::string SpelledPath(const PathParts& parts);

// The host path that `path` names as spelled: drive mapped, both separators,
// trailing blanks of components dropped, no look-up; "." for the current
// directory. Nothing when the drive is unmapped or the path is empty.
std::optional<std::string> LiteralPath(Host& host, std::string_view path);

// ResolvePath (dos_path.h); `exact_tried` when the caller already found that
// the path as spelled cannot be opened, so that the fast path would only ask
// again.
std::optional<std::string> Resolve(Host& host, std::string_view path, bool for_create,
                                   bool exact_tried);

// The component a name is in a folder: its name and extension as fnsplit
// cuts them, trailing blanks dropped.
std::string NameComponent(std::string_view name);

}  // namespace dos

#endif  // DOS_PATH_RULE_H_
