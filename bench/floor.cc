// The floor of the benchmarks: the least work that describing the archives of
// a DIR file takes when each archive is walked from offset 0 to its end
// record. For each entry of the DIR file, in file order: open the archive,
// walk its local and central records through one buffer, write the new end
// record body and the comment block that Quillmar writes for the same
// description (preamble, description ending in CR, LF, marker 0xED), give the
// file back its modification time and close it (its access time is left as
// it was).
//
// It forces the disk as Quillmar does, so that the ratio to it measures the
// program's own work: a journal file (its room synced, and its directory,
// once), then for each group of 512 archives a record of each written to the
// journal and synced, the group's rewrites and time stamps, a commit of
// their file system (syncfs) while the next group is walked, then the
// records cleared. Run under bench/no_sync.cc the syncs
// cost nothing, which shows what they cost.
//
// Not a module of the program: a standalone yardstick for bench/run.py, so it
// uses POSIX calls directly (pread/pwrite, futimens) to do no more system
// calls than the job needs. Only the default switches (no -e, -f, -k, -t).
//
// Usage: floor DIRFILE AREA_DIRECTORY [DIRFILE AREA_DIRECTORY...] (the areas of a
// master list one after another)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kLocalSig = 0x04034B50;
constexpr uint32_t kCentralSig = 0x02014B50;
constexpr uint32_t kEndSig = 0x06054B50;
constexpr size_t kLocalSize = 30;    // signature and body
constexpr size_t kCentralSize = 46;  // signature and body
constexpr size_t kEndSize = 22;      // signature and body
constexpr unsigned char kMarker = 0xED;
constexpr char kPreamble[] = "\r\n PCBoard File Description:\r\n\r\n";
constexpr size_t kPieceMax = 48;
constexpr size_t kLineMax = 180;  // characters fgets takes into the record

uint16_t Get16(const unsigned char* p) { return p[0] | p[1] << 8; }
uint32_t Get32(const unsigned char* p) { return Get16(p) | uint32_t{Get16(p + 2)} << 16; }

// Reads the DIR file in text mode: CR bytes dropped, data ends at Ctrl-Z,
// lines of more than 180 characters come back in parts, as fgets gives them.
class DirReader {
 public:
  explicit DirReader(const char* path) : file_(std::fopen(path, "rb")) {}
  ~DirReader() {
    if (file_) std::fclose(file_);
  }
  bool ok() const { return file_ != nullptr; }

  // Next line with its LF (when it had one); false at the end of the data.
  bool Next(std::string* line) {
    line->clear();
    while (line->size() < kLineMax && !eof_) {
      int c = std::getc(file_);
      if (c == EOF || c == 0x1A) {
        eof_ = true;
        break;
      }
      if (c == '\r') continue;
      line->push_back(static_cast<char>(c));
      if (c == '\n') break;
    }
    return !line->empty();
  }

 private:
  std::FILE* file_;
  bool eof_ = false;
};

bool IsContinuation(const std::string& line) {
  return line.size() > 31 && line[31] == '|' && line.compare(0, 31, std::string(31, ' ')) == 0;
}
bool IsEntry(const std::string& line) {
  return line.size() > 28 && line[25] == '-' && line[28] == '-';
}
std::string Piece(const std::string& line) {
  return line.size() > 32 ? line.substr(32, kPieceMax) : std::string();
}

// The block appended to the comment: preamble, description with its last byte
// made CR, LF, marker.
std::string Block(std::string description) {
  if (!description.empty()) description.back() = '\r';
  return kPreamble + description + '\n' + static_cast<char>(kMarker);
}

// The name in the first 12 columns without its filling blanks.
std::string TrimmedName(const std::string& field) {
  size_t end = field.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : field.substr(0, end + 1);
}

// Reads the archive through one buffer. A record beyond the buffer is read
// with a small read when the walk jumped over file data to get there (the
// next local header), with a full buffer when the walk runs on from the
// buffer's end (runs of headers: a central directory, small entries).
struct Walker {
  static constexpr size_t kBig = 64 * 1024;
  static constexpr size_t kSmall = 4 * 1024;
  std::vector<unsigned char> buffer = std::vector<unsigned char>(kBig);
  off_t base = 0;  // file offset of buffer[0]
  size_t filled = 0;

  // Makes [offset, offset + need) available in the buffer; false at EOF.
  const unsigned char* At(int fd, off_t offset, size_t need) {
    off_t end = base + static_cast<off_t>(filled);
    if (offset < base || offset + static_cast<off_t>(need) > end) {
      bool runs_on = filled == 0 || offset <= end;
      size_t size = runs_on || need > kSmall ? kBig : kSmall;
      ssize_t got = pread(fd, buffer.data(), size, offset);
      base = offset;
      filled = got > 0 ? static_cast<size_t>(got) : 0;
      if (filled < need) return nullptr;
    }
    return buffer.data() + (offset - base);
  }

  // Describes one open archive; returns the bytes added (0 when nothing).
  long Describe(int fd, const std::string& description) {
    base = 0;
    filled = 0;
    off_t pos = 0;
    for (;;) {
      const unsigned char* sig = At(fd, pos, 4);
      if (!sig) return 0;
      uint32_t value = Get32(sig);
      if (value == kLocalSig) {
        const unsigned char* h = At(fd, pos, kLocalSize);
        if (!h) return 0;
        pos += kLocalSize + Get16(h + 26) + Get16(h + 28) + Get32(h + 18);
      } else if (value == kCentralSig) {
        const unsigned char* h = At(fd, pos, kCentralSize);
        if (!h) return 0;
        pos += kCentralSize + Get16(h + 28) + Get16(h + 30) + Get16(h + 32);
      } else if (value == kEndSig) {
        return Rewrite(fd, pos, description);
      } else {
        return 0;
      }
    }
  }

  // The writes of the rewrite of the archive in `fd`, kept for its group.
  struct Planned {
    int fd = -1;
    struct timespec mtime {};
    std::vector<std::pair<off_t, std::string>> writes;
  };
  std::vector<Planned>* group = nullptr;

  long Rewrite(int fd, off_t pos, const std::string& description) {
    const unsigned char* h = At(fd, pos, kEndSize);
    if (!h) return 0;
    uint16_t old_len = Get16(h + 20);
    off_t after_old = pos + kEndSize + old_len;
    if (old_len > 0) {
      const unsigned char* last = At(fd, after_old - 1, 1);
      if (!last || *last == kMarker) return 0;
    }
    std::string block = Block(description);
    unsigned char body[kEndSize - 4];
    std::memcpy(body, h + 4, sizeof body);
    uint16_t new_len = static_cast<uint16_t>(old_len + block.size());
    body[16] = new_len & 0xFF;
    body[17] = new_len >> 8;
    Planned& planned = group->back();
    if (old_len == 0) {
      // Body and block are adjacent: one write.
      std::string tail(reinterpret_cast<char*>(body), sizeof body);
      tail += block;
      planned.writes.emplace_back(pos + 4, std::move(tail));
    } else {
      planned.writes.emplace_back(pos + 4, std::string(reinterpret_cast<char*>(body), sizeof body));
      planned.writes.emplace_back(after_old, block);
    }
    return static_cast<long>(block.size());
  }
};

// The run's journal: made once (its room and its name synced), a group's
// records written and synced before the group's rewrites, cleared after.
class Journal {
 public:
  static constexpr size_t kGroup = 512;
  static constexpr off_t kRoom = 16 * 1024;

  explicit Journal(const std::string& dir) : path_(dir + "/.floor.journal") {
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    posix_fallocate(fd_, 0, kRoom);
    fdatasync(fd_);
    int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
      fsync(dir_fd);
      close(dir_fd);
    }
  }
  ~Journal() {
    EndCommit();
    if (fd_ < 0) return;
    unlink(path_.c_str());
    close(fd_);
  }

  // Writes and syncs a record of each planned rewrite (what it writes, and
  // as many bytes again for what it overwrites), then carries the group out.
  void Finish(std::vector<Walker::Planned>* group, long* described, long* added) {
    EndCommit();
    std::string records;
    for (const Walker::Planned& planned : *group) {
      for (const auto& [offset, bytes] : planned.writes) records += bytes + bytes;
    }
    records.append(4, '\0');
    if (!group->empty() && fd_ >= 0) {
      pwrite(fd_, records.data(), records.size(), 0);
      fdatasync(fd_);
    }
    for (Walker::Planned& planned : *group) {
      bool ok = true;
      long block = 0;
      for (const auto& [offset, bytes] : planned.writes) {
        ok = ok && pwrite(planned.fd, bytes.data(), bytes.size(), offset) ==
                       static_cast<ssize_t>(bytes.size());
        block = static_cast<long>(bytes.size());  // the last write ends with the block
      }
      if (planned.writes.size() == 1) block -= 18;
      const struct timespec times[2] = {{0, UTIME_OMIT}, planned.mtime};
      futimens(planned.fd, times);
      if (ok) {
        ++*described;
        *added += block;
      }
    }
    // The commit goes on beside the walk of the next group, as the
    // program's does.
    committing_.swap(*group);
    group->clear();
    if (!committing_.empty()) commit_ = std::thread([fd = committing_.front().fd] { syncfs(fd); });
  }

  // Waits for the commit of the group before, then clears its records and
  // closes its archives.
  void EndCommit() {
    if (commit_.joinable()) commit_.join();
    if (!committing_.empty() && fd_ >= 0) pwrite(fd_, "\0\0\0\0", 4, 0);
    for (const Walker::Planned& planned : committing_) close(planned.fd);
    committing_.clear();
  }

 private:
  std::string path_;
  int fd_ = -1;
  std::vector<Walker::Planned> committing_;
  std::thread commit_;
};

// Walks one DIR file over the archives in `area`; false when it cannot be opened.
bool WalkDirFile(const char* dir_file, std::string area, Walker& walker, Journal& journal,
                 long* described, long* added) {
  DirReader dir(dir_file);
  if (!dir.ok()) {
    std::fprintf(stderr, "floor: cannot open %s\n", dir_file);
    return false;
  }
  if (!area.empty() && area.back() != '/') area += '/';
  std::vector<Walker::Planned> group;
  walker.group = &group;
  auto hand_on = [&](const std::string& name, const std::string& description) {
    std::string path = area + TrimmedName(name);
    // Its access time left alone, as Quillmar leaves it.
    int fd = open(path.c_str(), O_RDWR | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = open(path.c_str(), O_RDWR);
    if (fd < 0) return;
    struct stat st;
    fstat(fd, &st);
    group.push_back({fd, st.st_mtim, {}});
    if (walker.Describe(fd, description) <= 0) {
      close(fd);
      group.pop_back();
      return;
    }
    if (group.size() == Journal::kGroup) journal.Finish(&group, described, added);
  };

  // The walk of the DIR file: each entry is handed on when the next entry
  // line, or the end of the file, comes.
  std::string line, name, description;
  bool first = true;
  while (dir.Next(&line)) {
    if (!IsContinuation(line) && !IsEntry(line)) continue;
    if (!first && line[31] == '|') {
      if (!description.empty()) description.back() = '\r';
      description += '\n';
      description += Piece(line);
      continue;
    }
    if (!first) hand_on(name, description);
    first = false;
    name = line.substr(0, 12);
    description = Piece(line);
  }
  if (!first) hand_on(name, description);
  journal.Finish(&group, described, added);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 != 1) {
    std::fprintf(stderr, "usage: %s DIRFILE AREA_DIRECTORY [DIRFILE AREA_DIRECTORY...]\n", argv[0]);
    return 2;
  }
  Walker walker;
  // The journal beside the first DIR file.
  std::string first = argv[1];
  const size_t slash = first.rfind('/');
  Journal journal(slash == std::string::npos ? "." : first.substr(0, std::max<size_t>(slash, 1)));
  long described = 0, added = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!WalkDirFile(argv[i], argv[i + 1], walker, journal, &described, &added)) return 1;
  }
  std::printf("%ld archives described, %ld bytes added\n", described, added);
  return 0;
}
