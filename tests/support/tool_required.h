// A test that needs a tool from outside the project (strace, say) is skipped
// without it, unless ORBITS_REQUIRE_TOOLS is set (as the test script does,
// having installed them all), when its absence is a failure.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#define REQUIRE_TOOL(path)                                       \
  do {                                                           \
    if (access(path, X_OK) != 0) {                               \
      const char* r = std::getenv("ORBITS_REQUIRE_TOOLS");       \
      if (r != nullptr && *r != '\0') FAIL() << "no " << (path); \
      GTEST_SKIP() << "no " << (path);                           \
    }                                                            \
  } while (0)
