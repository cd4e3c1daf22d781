/*
 * Turns a DOS or host path into a host path in two stages: SplitPath cuts it into a starting
 * directory and components, and the other functions join those again. LiteralPath joins them as
 * spelled, while Resolve also asks the host which entries exist and falls back on FindIgnoringCase
 * for names in another case. Nothing is kept here between calls; directory listings are remembered
 * behind FindIgnoringCase.
 */
#include "dos/path_rule.h"

#include <utility>

#include "dos/dos_chars.h"
#include "dos/dos_name.h"
#include "dos/name_table.h"

namespace dos {

std::string_view TrimTrailingBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string JoinHostPath(const std::string& dir, std::string_view name) {
  std::string joined;
  JoinHostPath(dir, name, &joined);
  return joined;
}

// `joined` is cleared before `dir` is read, so passing the same string for both would lose the
// directory.
void JoinHostPath(const std::string& dir, std::string_view name, std::string* joined) {
  joined->clear();
  joined->reserve(dir.size() + 1 + name.size());
  joined->append(dir);
  if (!joined->empty() && joined->back() != '/') joined->push_back('/');
  joined->append(name);
}

std::string DriveVariable(char letter) { return std::string("QUILLMAR_DRIVE_") + letter; }

std::optional<std::string> DriveDirectory(Host& host, char letter) {
  std::optional<std::string> mapped = host.GetEnv(DriveVariable(letter));
  if (!mapped || mapped->empty()) return std::nullopt;
  return mapped;
}

// The components are views into `path`, so its characters must outlive the result. With C mapped
// to /dos, both "c:\A\B.ZIP" and "c:A\B.ZIP" give base "/dos" and components "A", "B.ZIP".
std::optional<PathParts> SplitPath(Host& host, std::string_view path) {
  PathParts parts;
  if (path.size() >= 2 && path[1] == ':') {
    char letter = AsciiUpper(path[0]);
    if (letter < 'A' || letter > 'Z') return std::nullopt;
    std::optional<std::string> mapped = DriveDirectory(host, letter);
    if (!mapped) return std::nullopt;
    parts.base = std::move(*mapped);
    path.remove_prefix(2);
  } else if (!path.empty() && IsSeparator(path.front())) {
    parts.base = "/";
  } else if (path.empty()) {
    return std::nullopt;
  }
  size_t start = 0;
  // Doubled or trailing separators and all-blank components yield empty pieces, which are dropped.
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view component = TrimTrailingBlanks(path.substr(start, end - start));
    if (!component.empty()) parts.components.push_back(component);
    start = end + 1;
  }
  return parts;
}

std::string SpelledPath(const PathParts& parts) {
  std::string spelled = parts.base;
  for (std::string_view component : parts.components) spelled = JoinHostPath(spelled, component);
  return spelled;
}

namespace {

std::string Literal(const PathParts& parts) {
  std::string exact = SpelledPath(parts);
  if (exact.empty()) exact.assign(1, '.');
  return exact;
}

}  // namespace

std::optional<std::string> LiteralPath(Host& host, std::string_view path) {
  std::optional<PathParts> parts = SplitPath(host, path);
  if (!parts) return std::nullopt;
  return Literal(*parts);
}

std::optional<std::string> Resolve(Host& host, std::string_view path, bool for_create,
                                   bool exact_tried) {
  std::optional<PathParts> parts = SplitPath(host, path);
  if (!parts) return std::nullopt;

  // Fast path: the path as spelled exists, so no directory is listed.
  const std::vector<std::string_view>& components = parts->components;
  if (!exact_tried) {
    std::string exact = Literal(*parts);
    if (host.Stat(exact, nullptr)) return exact;
  } else if (!for_create && !components.empty()) {
    // Most often only the last name differs in case (a DOS file base on
    // Linux): when the directory exists as spelled, its table decides.
    PathParts directory{parts->base, {components.begin(), components.end() - 1}};
    // An empty base stays empty rather than becoming ".", so the result is "name" and not
    // "./name".
    std::string dir = directory.components.empty() ? directory.base : Literal(directory);
    bool listed = false;
    std::optional<std::string> found =
        FindIgnoringCase(host, dir, components.back(), /*prefer_exact=*/true, &listed);
    if (found) return JoinHostPath(dir, *found);
    // The directory was read and holds no such name, so the answer is final; if it could not be
    // read, the walk below looks for its own components in another case.
    if (listed) return std::nullopt;
  }

  std::string resolved = parts->base;
  for (size_t i = 0; i < components.size(); ++i) {
    std::string candidate = JoinHostPath(resolved, components[i]);
    bool last = i + 1 == components.size();
    if (host.Stat(candidate, nullptr)) {
      resolved = std::move(candidate);
      continue;
    }
    std::optional<std::string> found = FindIgnoringCase(host, resolved, components[i]);
    if (found) {
      resolved = JoinHostPath(resolved, *found);
    } else if (last && for_create) {
      // Only the last component may be missing: with /dos/work present, creating "WORK\NEW.TXT"
      // under /dos gives "/dos/work/NEW.TXT", but a missing directory gives nothing.
      resolved = std::move(candidate);
    } else {
      return std::nullopt;
    }
  }
  // Reached with no base and no components, as for a path of blanks alone.
  if (resolved.empty()) resolved.assign(1, '.');
  return resolved;
}

std::string NameComponent(std::string_view name) {
  std::string base, ext;
  fnsplit(name, nullptr, nullptr, &base, &ext);
  // Trimming after the join removes blanks only at the very end, not those before an extension.
  base += ext;
  base.resize(TrimTrailingBlanks(base).size());
  return base;
}

}  // namespace dos
