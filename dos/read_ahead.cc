#include "dos/read_ahead.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "dos/dos_path.h"
#include "dos/existing_open.h"
#include "dos/text_mode.h"

namespace dos {
namespace {

// The path the walk opens the archive by: the area's drive and directory
// (as LocationParts takes them), the entry's name and extension.
std::string ArchivePath(const std::string& drive, const std::string& dir,
                        const std::string& name_field) {
  std::string name, ext;
  fnsplit(name_field, nullptr, nullptr, &name, &ext);
  return fnmerge(drive, dir, name, ext);
}

}  // namespace

ReadAhead::ReadAhead(Host& host, std::string dir_file, std::string area, DirFileLines lines,
                     uint64_t ahead, int64_t bytes_ahead)
    : host_(host),
      dir_file_(std::move(dir_file)),
      area_(std::move(area)),
      lines_(std::move(lines)),
      ahead_(ahead),
      bytes_ahead_(bytes_ahead) {
  StartIfCold();
}

ReadAhead::ReadAhead(Host& host, AreaList list, DirFileLines lines, uint64_t ahead,
                     int64_t bytes_ahead)
    : host_(host),
      list_(std::move(list)),
      lines_(std::move(lines)),
      ahead_(ahead),
      bytes_ahead_(bytes_ahead) {
  StartIfCold();
}

ReadAhead::ReadAhead(Host& host, PathList paths, uint64_t ahead, int64_t bytes_ahead)
    : host_(host), paths_(std::move(paths)), ahead_(ahead), bytes_ahead_(bytes_ahead) {
  StartIfCold();
}

// A cache found cold in an earlier walk is cold here too: the first archives
// are asked for before the walk opens them.
void ReadAhead::StartIfCold() {
  if (host_.ReadsWaitForStorage()) StartReader();
}

void ReadAhead::StartReader() {
  // The host's thread takes no signal: a stop signal is for the main thread,
  // whose waits it ends. A thread that cannot start (the user's process
  // limit, no memory) is no error: the walk goes on without reading ahead,
  // and asks no more.
  if (no_thread_) return;
  no_thread_ = !host_.StartThread(&reader_, [this] { Read(); });
}

ReadAhead::~ReadAhead() {
  if (!reader_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  room_.notify_one();
  reader_.join();
}

void ReadAhead::HandedOn() {
  const uint64_t handed = handed_.fetch_add(1) + 1;
  if (!reader_.joinable()) {
    if (host_.ReadsWaitForStorage()) StartReader();
    return;
  }
  if (waiting_.load() && handed >= resume_at_.load()) {
    std::lock_guard<std::mutex> lock(mutex_);
    room_.notify_one();
  }
}

void ReadAhead::ForgetHandedOn() {
  const uint64_t handed = handed_.load();
  while (asked_count_ > 0 && asked_[asked_first_].index < handed) {
    bytes_asked_ -= asked_[asked_first_].bytes;
    asked_first_ = (asked_first_ + 1) % asked_.size();
    --asked_count_;
  }
}

bool ReadAhead::Ask(uint64_t index, const std::string& path) {
  int64_t bytes = 0;
  if (!host_.Prefetch(path, &bytes)) return false;
  // The window's entries not handed on are all it holds: room for them
  // all, taken once.
  if (asked_.empty()) asked_.resize(static_cast<size_t>(ahead_) + 1);
  asked_[(asked_first_ + asked_count_) % asked_.size()] = {index, bytes};
  ++asked_count_;
  bytes_asked_ += bytes;
  return true;
}

bool ReadAhead::WaitForRoom(uint64_t index) {
  ForgetHandedOn();
  // A reader that has caught up waits until a quarter of the window is free,
  // not for each archive handed on: one wake-up serves a run of them. So it
  // does at the bound of the bytes ahead, until a quarter of them are
  // handed on (or the one archive that holds them).
  uint64_t resume = 0;  // the count handed on that gives room; 0: there is room
  if (index >= handed_.load() + ahead_) {
    resume = index + std::max<uint64_t>(ahead_ / 4, 1) - ahead_;
  }
  if (bytes_asked_ >= bytes_ahead_) {
    int64_t left = bytes_asked_;
    for (size_t i = 0; i < asked_count_; ++i) {
      const Asked& asked = asked_[(asked_first_ + i) % asked_.size()];
      left -= asked.bytes;
      if (left <= bytes_ahead_ - bytes_ahead_ / 4) {
        resume = std::max(resume, asked.index + 1);
        break;
      }
    }
  }
  if (resume == 0) return !stop_.load();
  std::unique_lock<std::mutex> lock(mutex_);
  resume_at_ = resume;
  waiting_ = true;
  room_.wait(lock, [&] { return stop_.load() || handed_.load() >= resume_at_.load(); });
  waiting_ = false;
  ForgetHandedOn();
  return !stop_.load();
}

void ReadAhead::Read() {
  uint64_t index = 0;  // entries seen so far
  if (paths_.next) {
    std::string path;
    for (; paths_.next(&path); ++index) {
      if (index < handed_.load()) continue;
      if (!WaitForRoom(index)) return;
      Ask(index, path);
    }
    return;
  }
  if (!list_.area_of) {
    ReadDirFile(dir_file_, area_, &index);
    return;
  }
  std::unique_ptr<HostFile> file = OpenExisting(host_, list_.path, HostOpenMode::kRead, nullptr);
  if (file == nullptr || list_.record_size == 0) return;
  std::string record(list_.record_size, '\0');
  for (;;) {
    size_t got = 0;
    while (got < record.size()) {
      int64_t n = file->Read(record.data() + got, static_cast<int64_t>(record.size() - got));
      if (n <= 0) return;
      got += static_cast<size_t>(n);
    }
    std::string dir_file, area;
    if (!list_.area_of(record, &dir_file, &area)) return;
    if (!ReadDirFile(dir_file, area, &index)) return;
  }
}

bool ReadAhead::ReadDirFile(const std::string& dir_file, const std::string& area,
                            uint64_t* index_in) {
  // A DIR file that cannot be opened lists nothing, for the walk as for this;
  // without a way to read its lines, nothing is asked for.
  if (!lines_.archive_of || lines_.line_size < 2) return !stop_.load();
  std::unique_ptr<HostFile> file = OpenExisting(host_, dir_file, HostOpenMode::kRead, nullptr);
  if (file == nullptr) return !stop_.load();
  // The area's directory worked out once, as the walk works it out: a name
  // is asked for as spelled there first, and looked for only when it is
  // not there.
  const Folder folder(host_, area);
  uint64_t& index = *index_in;
  std::string drive, dir;
  LocationParts(host_, area, &drive, &dir);
  std::vector<char> line(lines_.line_size);
  size_t length = 0;
  // Each entry after those the walk has handed on already is asked for.
  auto take = [&]() {
    line[length] = '\0';
    length = 0;
    std::optional<std::string> name = lines_.archive_of(line.data());
    if (!name) return true;
    uint64_t entry = index++;
    if (entry < handed_.load()) return true;
    if (!WaitForRoom(entry)) return false;
    if (std::optional<std::string> spelled = folder.SpelledHostPath(*name);
        spelled && Ask(entry, *spelled)) {
      return true;
    }
    folder.FoundDir();  // a directory spelled in another case is found once
    if (std::optional<std::string> path = ResolvePath(host_, ArchivePath(drive, dir, *name))) {
      Ask(entry, *path);
    }
    return true;
  };
  char buffer[16384];
  for (;;) {
    int64_t n = file->Read(buffer, sizeof(buffer));
    if (n <= 0) break;
    for (size_t at = 0; at < static_cast<size_t>(n);) {
      LineStep step = TakeLine(buffer + at, static_cast<size_t>(n) - at, line.data(), &length,
                               line.size(), true);
      at += step.consumed;
      if (step.ended) return take();
      if (step.complete && !take()) return false;
    }
  }
  return take();
}

}  // namespace dos
