// Threads that take no signal: a signal sent to the process is for the main
// thread alone, whose waits it ends.
#ifndef HOST_SIGNAL_FREE_THREAD_H_
#define HOST_SIGNAL_FREE_THREAD_H_

#include <functional>
#include <thread>

namespace dos {

// Runs `start`, which starts a thread, with every signal blocked: the new
// thread inherits that mask and so takes no signal. The caller's mask is as
// it was afterwards, whether or not a thread started. Returns what `start`
// returns.
bool StartWithoutSignals(const std::function<bool()>& start);

// Starts `body` on `thread` as std::thread does; false when no thread can be
// had (the user's process limit, no memory).
bool StartStdThread(std::thread* thread, std::function<void()> body);

}  // namespace dos

#endif  // HOST_SIGNAL_FREE_THREAD_H_
