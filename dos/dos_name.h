// DOS names split and merged in the DOS manner, as text alone: nothing here
// asks the host.
#ifndef DOS_DOS_NAME_H_
#define DOS_DOS_NAME_H_

#include <string>
#include <string_view>

namespace dos {

// Result flags of fnsplit.
enum FnsplitFlags : int {
  WILDCARDS = 1,  // '*' or '?' in name or extension
  EXTENSION = 2,
  FILENAME = 4,
  DIRECTORY = 8,
  DRIVE = 16,
};

// Splits `path` after its leading blanks. drive: letter and colon; dir: up to
// and including the last '\' or '/' (held whole, however long); name: at most
// 8 characters; ext: the last '.' and at most 3 characters. A final "." or ".."
// component belongs to dir. Any output may be null; missing parts are empty.
// Returns the FnsplitFlags of the parts found.
int fnsplit(std::string_view path, std::string* drive, std::string* dir, std::string* name,
            std::string* ext);

// Joins the parts: the first character of a non-empty drive and ':'; dir,
// followed by '\' unless it ends in '\' or '/'; name; ext unchanged.
std::string fnmerge(std::string_view drive, std::string_view dir, std::string_view name,
                    std::string_view ext);
// The same into `*out` (its old text replaced, its room reused), which
// must be none of the parts.
void fnmerge(std::string_view drive, std::string_view dir, std::string_view name,
             std::string_view ext, std::string* out);

// The name and extension of `path` as fnsplit cuts them, without drive and
// directory ("C:\\ADS\\BBSAD.TXT" gives "BBSAD.TXT").
std::string ShortName(std::string_view path);

}  // namespace dos

#endif  // DOS_DOS_NAME_H_
