#include "platform/host.h"

namespace dos {
namespace {

Host* current_host = nullptr;

}  // namespace

Host& CurrentHost() { return current_host != nullptr ? *current_host : PosixHost(); }

ScopedHost::ScopedHost(Host* host) : previous_(current_host) { current_host = host; }

ScopedHost::~ScopedHost() { current_host = previous_; }

}  // namespace dos
