// The commit of a group's archives once all their writes are done: the file
// system of each synced (or an archive alone, where its file system is not
// known), before their records are cleared. Where the host's syncs wait for
// real storage the commit runs on a thread of its own, kept for the run, so
// that the run reads and writes the next group's archives meanwhile; else
// it runs when it is waited for, in its place among the host's calls.
#ifndef ADDZIP_GROUP_COMMIT_H_
#define ADDZIP_GROUP_COMMIT_H_

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"

namespace quillmar {

class GroupCommit {
 public:
  // What one sync covers: the file system a file is on, or the file alone.
  struct Target {
    dos::HostFile* file = nullptr;
    bool whole_file_system = true;
  };

  GroupCommit() = default;
  // Waits for a commit still under way, and ends the thread.
  ~GroupCommit();
  GroupCommit(const GroupCommit&) = delete;
  GroupCommit& operator=(const GroupCommit&) = delete;

  // Starts syncing `targets`, whose files must stay open and untouched
  // until Wait returns. A commit still under way is waited for first.
  void Start(dos::Host& host, std::vector<Target> targets);
  // Waits for the commit; then failures()[i] is "" when targets[i] was
  // synced, else the host's word on why not ("can't sync" when it gave none).
  void Wait();
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  void Run();
  void Work();

  std::vector<Target> targets_;
  std::vector<std::string> failures_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool under_way_ = false;  // targets given to the thread, not synced yet
  bool ending_ = false;
  bool no_thread_ = false;  // none could be had: each commit runs when waited for
  bool deferred_ = false;   // a commit to run when it is waited for
  std::thread thread_;
};

}  // namespace quillmar

#endif  // ADDZIP_GROUP_COMMIT_H_
