#include "addzip/group_commit.h"

#include <utility>

namespace quillmar {

GroupCommit::~GroupCommit() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void GroupCommit::Start(dos::Host& host, std::vector<Target> targets) {
  Wait();
  targets_ = std::move(targets);
  failures_.assign(targets_.size(), std::string());
  // Syncs that cost nothing to wait for, or no thread to be had: the
  // commit is done when it is waited for, the latest it may be.
  if (targets_.empty()) return;
  if (host.SyncsWaitForStorage() && !no_thread_ && !thread_.joinable()) {
    no_thread_ = !host.StartThread(&thread_, [this] { Work(); });
  }
  if (!host.SyncsWaitForStorage() || no_thread_) {
    deferred_ = true;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    under_way_ = true;
  }
  changed_.notify_all();
}

void GroupCommit::Wait() {
  if (deferred_) {
    deferred_ = false;
    Run();
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !under_way_; });
}

void GroupCommit::Run() {
  for (size_t i = 0; i < targets_.size(); ++i) {
    dos::HostFile& file = *targets_[i].file;
    if (targets_[i].whole_file_system ? file.SyncFileSystem() : file.Sync()) continue;
    failures_[i] = file.error();
    if (failures_[i].empty()) failures_[i] = "can't sync";
  }
}

void GroupCommit::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return under_way_ || ending_; });
    if (!under_way_) return;  // ending, nothing given
    lock.unlock();
    Run();
    lock.lock();
    under_way_ = false;
    changed_.notify_all();
  }
}

}  // namespace quillmar
