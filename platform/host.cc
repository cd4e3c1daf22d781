/*
 * Keeps the process-wide current host, the POSIX one by default; a ScopedHost swaps it and puts
 * the previous one back.
 */
#include "platform/host.h"

namespace dos {
namespace {

Host* current_host = nullptr;

}  // namespace

Host& CurrentHost() { return current_host != nullptr ? *current_host : PosixHost(); }

ScopedHost::ScopedHost(Host* host) : previous_(current_host) { current_host = host; }

ScopedHost::~ScopedHost() { current_host = previous_; }

bool Host::ListNames(const std::string& path, std::vector<std::string>* names) {
  std::vector<HostDirEntry> entries;
  // Cleared first, so a failed listing leaves no stale names.
  names->clear();
  if (!ListDir(path, &entries)) return false;
  for (HostDirEntry& entry : entries) names->push_back(std::move(entry.name));
  return true;
}

}  // namespace dos
