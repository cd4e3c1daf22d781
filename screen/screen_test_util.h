// Test support for the status screen: a fresh test world for each test, and
// readers of the screen's cells.
#ifndef SCREEN_SCREEN_TEST_UTIL_H_
#define SCREEN_SCREEN_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/console.h"
#include "testhost/memory_host.h"
#include "tests/test_world.h"

namespace quillmar {

constexpr uint8_t kRed = 4, kMagenta = 5, kLightMagenta = 13, kYellow = 14;

// Each test starts a fresh run in the test world: blank screen, the clock
// at 0.
class StatusScreenTest : public ::testing::Test {
 protected:
  // `length` screen bytes from (column, row).
  static std::string Text(int column, int row, int length) {
    std::string text;
    for (int i = 0; i < length; ++i)
      text += static_cast<char>(dos::screen().At(column + i, row).ch);
    return text;
  }
  static uint8_t Color(int column, int row) { return dos::screen().At(column, row).attr & 0x0F; }
  static uint8_t Background(int column, int row) { return dos::screen().At(column, row).attr >> 4; }

  TestWorld world_;
  dos::MemoryHost& host_ = world_.host;
};

}  // namespace quillmar

#endif  // SCREEN_SCREEN_TEST_UTIL_H_
