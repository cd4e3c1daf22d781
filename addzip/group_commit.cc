#include "addzip/group_commit.h"

#include <utility>

namespace quillmar {

void GroupCommit::Start(dos::Host& host, std::vector<Target> targets) {
  Join();
  targets_ = std::move(targets);
  failures_.assign(targets_.size(), std::string());
  // Without a thread (none to be had, or syncs that cost nothing to wait
  // for) the commit is done now.
  if (targets_.empty() || !host.SyncsWaitForStorage() ||
      !host.StartThread(&thread_, [this] { Run(); })) {
    Run();
  }
}

void GroupCommit::Run() {
  for (size_t i = 0; i < targets_.size(); ++i) {
    dos::HostFile& file = *targets_[i].file;
    if (targets_[i].whole_file_system ? file.SyncFileSystem() : file.Sync()) continue;
    failures_[i] = file.error();
    if (failures_[i].empty()) failures_[i] = "can't sync";
  }
}

void GroupCommit::Join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace quillmar
