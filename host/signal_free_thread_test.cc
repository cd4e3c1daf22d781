#include "host/signal_free_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host/host.h"

namespace dos {
namespace {

std::atomic<bool> signal_taken{false};
std::atomic<bool> taken_by_main{false};
pthread_t main_thread;

void TakeSignal(int) {
  taken_by_main = pthread_equal(pthread_self(), main_thread) != 0;
  signal_taken = true;
}

// A thread that cannot start (the process limit reached) leaves the signal
// mask as it was; the start itself runs with every signal blocked.
TEST(SignalFreeThreadTest, AFailedStartLeavesTheMaskAsItWas) {
  sigset_t before, after;
  pthread_sigmask(SIG_SETMASK, nullptr, &before);
  int tries = 0;
  bool all_blocked = false;
  EXPECT_FALSE(StartWithoutSignals([&] {
    ++tries;
    sigset_t during;
    pthread_sigmask(SIG_SETMASK, nullptr, &during);
    all_blocked = sigismember(&during, SIGINT) == 1 && sigismember(&during, SIGTERM) == 1 &&
                  sigismember(&during, SIGHUP) == 1 && sigismember(&during, SIGUSR1) == 1;
    return false;
  }));
  EXPECT_EQ(tries, 1);
  EXPECT_TRUE(all_blocked);
  pthread_sigmask(SIG_SETMASK, nullptr, &after);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) {
    EXPECT_EQ(sigismember(&after, signal_number), sigismember(&before, signal_number));
  }
}

// A stop signal ends the main thread's waits only if it reaches that thread:
// the host's thread never takes one, even while the main thread holds it off.
TEST(SignalFreeThreadTest, TheHostsThreadTakesNoSignal) {
  main_thread = pthread_self();
  signal_taken = false;
  taken_by_main = false;
  struct sigaction action {
  }, previous{};
  action.sa_handler = TakeSignal;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  {
    std::atomic<bool> running{false};
    std::atomic<bool> stop{false};
    std::thread thread;
    ASSERT_TRUE(PosixHost().StartThread(&thread, [&] {
      running = true;
      while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
    while (!running.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sigset_t usr1, old;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, &old);
    kill(getpid(), SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(signal_taken.load());  // the thread left it pending
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    stop = true;
    thread.join();
  }
  EXPECT_TRUE(signal_taken.load());
  EXPECT_TRUE(taken_by_main.load());
  sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
}  // namespace dos
