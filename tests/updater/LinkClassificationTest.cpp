// Which Windows entries the tree copy takes for links it does not enter:
// symbolic links and junctions, and reparse points whose tag is untold. Every other reparse point holds
// its content in place (cloud placeholders, deduplicated and compressed
// folders) and is copied like any directory. Runs on every build.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/directory_entries.h"

namespace {

constexpr std::uint32_t kDirectory = 0x10;      // FILE_ATTRIBUTE_DIRECTORY
constexpr std::uint32_t kReparse = 0x400;       // FILE_ATTRIBUTE_REPARSE_POINT
constexpr std::uint32_t kOffline = 0x1000;      // FILE_ATTRIBUTE_OFFLINE, as on cloud placeholders
constexpr std::uint32_t kRecallOnOpen = 0x40000;  // FILE_ATTRIBUTE_RECALL_ON_OPEN

TEST(WindowsLinkEntry, OnlySymbolicLinksAndJunctionsAreLinks) {
  const struct {
    const char* what;
    std::uint32_t attributes;
    std::uint32_t tag;
    bool link;
  } cases[] = {
      {"symbolic link to a directory", kDirectory | kReparse, 0xA000000C, true},
      {"junction", kDirectory | kReparse, 0xA0000003, true},
      {"symbolic link to a file", kReparse, 0xA000000C, true},
      {"reparse point whose tag the system does not tell (Wine's Unix links)", kDirectory | kReparse, 0, true},
      {"plain directory", kDirectory, 0, false},
      {"plain directory with a stale tag value", kDirectory, 0xA000000C, false},
      {"OneDrive placeholder (IO_REPARSE_TAG_CLOUD_6)", kDirectory | kReparse | kOffline | kRecallOnOpen, 0x9000601A,
       false},
      {"cloud files (IO_REPARSE_TAG_CLOUD)", kDirectory | kReparse, 0x9000001A, false},
      {"deduplicated (IO_REPARSE_TAG_DEDUP)", kReparse, 0x80000013, false},
      {"compressed in place (IO_REPARSE_TAG_WOF)", kDirectory | kReparse, 0x80000017, false},
      {"app execution alias (IO_REPARSE_TAG_APPEXECLINK)", kReparse, 0x8000001B, false},
      {"Unix socket (IO_REPARSE_TAG_AF_UNIX)", kReparse, 0x80000023, false},
      {"hierarchical storage (IO_REPARSE_TAG_HSM)", kDirectory | kReparse, 0xC0000004, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.link, platform::isWindowsLinkEntry(c.attributes, c.tag)) << c.what;
  }
}

}  // namespace
