// The main of a test program that runs in a network namespace of its own
// where it can (as root), and in the machine's own network otherwise.
#include "PrivateNetwork.h"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
  std::string why;
  if (halvtest::enterPrivateNetwork(&why))
    std::printf("In a private network namespace (loopback only).\n");
  else
    std::printf("In the machine's own network: %s.\n", why.c_str());
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
