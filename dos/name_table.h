// Finding a name without regard to case: one listing of a directory, kept as a
// compact table of its names in case-folded order and used for every later
// look-up in that directory until the directory changes.
#ifndef DOS_NAME_TABLE_H_
#define DOS_NAME_TABLE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace dos {

// The names of one directory listing, sorted by their ASCII upper-case form
// and, among names equal but for case, by their bytes. About the name's
// length plus 5 bytes per entry.
class NameTable {
 public:
  // Replaces the table with the names of `dir`. False when it cannot be listed.
  bool Read(Host& host, const std::string& dir);
  // The first name in byte order that equals `name` but for ASCII case (the
  // exact spelling included), or nothing; with `prefer_exact`, the exact
  // spelling when the table holds it. The view lives as long as the table.
  std::optional<std::string_view> Find(std::string_view name, bool prefer_exact = false) const;
  size_t size() const { return order_.size(); }

 private:
  std::string_view NameAt(uint32_t offset) const;

  std::string names_;            // every name, each followed by a NUL byte
  std::vector<uint32_t> order_;  // offsets into names_, in folded order
};

// The entry of host directory `dir` ("" is the current directory) that names
// `name` in another case: the first such entry in byte order, or nothing when
// there is none or the directory cannot be read. The directory is listed once
// and the table kept; it is listed again when the directory's modification
// time differs from the one it had when listed, or when the name is not found
// (a change within the file system's time resolution leaves the time alone).
// With `prefer_exact` the exact spelling comes first when it is listed.
// `listed`, when given, tells whether the directory could be read. Safe to
// call from several threads.
std::optional<std::string> FindIgnoringCase(Host& host, const std::string& dir,
                                            std::string_view name, bool prefer_exact = false,
                                            bool* listed = nullptr);

// Whether some kept table has found a name in another case than asked for:
// until then KeptSpelling has nothing to say (and costs nothing to ask).
bool KeptTablesFoundOtherCases();

// The entry of `dir` that names `name`, as a kept table of it tells without
// listing it or trying the name: the exact spelling when listed, else the
// first in byte order equal but for case. Only for a table that has found a
// name in another case, of a directory whose time has not changed since and
// has a fraction of a second (on a file system that keeps whole seconds a
// change could leave the time as it was); else nothing, as when the table
// lists no such name. Safe to call from several threads.
std::optional<std::string> KeptSpelling(Host& host, const std::string& dir, std::string_view name);

}  // namespace dos

#endif  // DOS_NAME_TABLE_H_
