#include "wildfile/wildfile.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "dos/dos_chars.h"
#include "filmatch/filmatch.h"

namespace quillmar {

namespace {

// In the attribute mask: entries that carry no attribute bit at all. DOS
// knows no such bit, so it is never passed on to the search.
constexpr uint8_t kNoAttributes = 0x40;

// True when the entry in ff->file matches the pattern and the attribute mask.
bool AcceptEntry(file_info_struct& ff) {
  // The candidate is held whole: directory part, 8.3 name and an added dot
  // can be longer than any fixed DOS buffer.
  std::string& candidate = ff.candidate;
  candidate.assign(ff.file_path);
  candidate.append(ff.file.ff_name);
  if ((ff.status & 1) != 0 && std::strchr(ff.file.ff_name, '.') == nullptr) candidate += '.';
  if (match(ff.file_pattern, candidate.c_str()) != 1) return false;

  const uint8_t mask = static_cast<uint8_t>(ff.file_attributes);
  if (ff.file.ff_attrib == 0) return (mask & kNoAttributes) != 0;
  return (ff.file.ff_attrib & mask) != 0;
}

// Continues the search until an accepted entry; 1 when one stands in
// ff->file, 0 when the directory holds no more.
int NextAccepted(file_info_struct* ff) {
  for (;;) {
    if (dos::findnext(&ff->file) != 0 || ff->file.ff_name[0] == '\0') return 0;
    if (AcceptEntry(*ff)) return 1;
  }
}

}  // namespace

void splitpath(file_info_struct* ff) {
  size_t dir_length = 0;
  for (size_t i = 0; i < sizeof(ff->file_pattern); ++i) {
    char& c = ff->file_pattern[i];
    if (c == '\0' || c == '[' || c == '*' || c == '?') break;
    if (c == '/') c = '\\';
    if (c == '\\') dir_length = i + 1;
  }
  ff->file_path.assign(ff->file_pattern, dir_length);
}

int find_firstfile(dos::Host& host, file_info_struct* ff) {
  // No earlier search survives a refusal, so find_nextfile then finds nothing.
  ff->file = dos::ffblk{};

  // A pattern that fills the whole buffer has lost its end: refuse it.
  const void* end = std::memchr(ff->file_pattern, '\0', sizeof(ff->file_pattern));
  if (end == nullptr) return 0;
  const size_t length = static_cast<const char*>(end) - ff->file_pattern;
  if (length == 0) return 0;

  for (size_t i = 0; i < length; ++i) {
    char& c = ff->file_pattern[i];
    c = dos::AsciiUpper(c);
    if (c == '.') {
      ff->status |= 1;
    } else {
      ff->status &= static_cast<uint8_t>(~1u);
    }
  }

  int16_t error_type = 0;
  if (is_valid_pattern(ff->file_pattern, &error_type) == 0) return 0;

  splitpath(ff);

  // The directory part is held whole however long it is: on this host a
  // directory may be longer than the 80 characters of a DOS search buffer.
  const std::string search_spec = ff->file_path + "*.*";
  const int dos_attributes = static_cast<uint8_t>(ff->file_attributes) & ~kNoAttributes;
  // A mask that takes every file takes it whatever its read-only bit: for a
  // caller of the names alone the entries need not be looked at one by one.
  const dos::FindDetail detail = ff->names_only && (dos_attributes & dos::FA_ARCH) != 0
                                     ? dos::FindDetail::kNames
                                     : dos::FindDetail::kFull;
  if (dos::findfirst(host, search_spec.c_str(), &ff->file, dos_attributes, detail) != 0 ||
      ff->file.ff_name[0] == '\0') {
    return 0;
  }
  if (AcceptEntry(*ff)) return 1;
  return NextAccepted(ff);
}

int find_nextfile(file_info_struct* ff) { return NextAccepted(ff); }

std::function<bool(std::string*)> MatchedPaths(const file_info_struct& ff) {
  // What the enumeration's filter reads, copied: the structure goes on
  // changing on its own thread.
  struct Matcher {
    dos::SearchListing listing;
    std::string pattern;
    std::string dir;
    bool added_dot = false;
    uint8_t mask = 0;
    size_t next = 0;
    std::string previous;  // of names equal but for case only one is delivered
  };
  auto state = std::make_shared<Matcher>(Matcher{dos::SearchListing(ff.file), ff.file_pattern,
                                                 ff.file_path, (ff.status & 1) != 0,
                                                 static_cast<uint8_t>(ff.file_attributes), 0, ""});
  return [state](std::string* host_path) {
    Matcher& m = *state;
    while (m.next < m.listing.size()) {
      const size_t index = m.next++;
      bool is_dir = false;
      const std::string_view name = m.listing.DosName(index, &is_dir);
      if (name == m.previous) continue;
      const uint8_t attrib = is_dir ? dos::FA_DIREC : dos::FA_ARCH;
      if ((attrib & m.mask) == 0) continue;
      std::string candidate = m.dir;
      candidate.append(name);
      if (m.added_dot && name.find('.') == std::string_view::npos) candidate += '.';
      if (match(m.pattern.c_str(), candidate.c_str()) != 1) continue;
      m.previous.assign(name);
      *host_path = m.listing.HostPath(index);
      return true;
    }
    return false;
  };
}

}  // namespace quillmar
