/*
 * Blocks signals on the calling thread alone, so `start` has to create its thread there, and turns
 * a failed std::thread start into false instead of an exception.
 */
#include "host/signal_free_thread.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <utility>

namespace dos {

bool StartWithoutSignals(const std::function<bool()>& start) {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  bool started = start();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return started;
}

bool StartStdThread(std::thread* thread, std::function<void()> body) {
  try {
    *thread = std::thread(std::move(body));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace dos
