#pragma once
// What the updater's tests need that differs between the two builds; each
// backend (support/posix, support/win32) defines these.
#include <string>

namespace tolverntest {

unsigned long currentProcessId();

// A path the build gave (an absolute path of the build machine) as this
// process reaches it. Windows under Wine: the build machine's root is drive Z:.
std::string hostPath(const std::string& buildPath);

// The environment variable through which a child learns its temporary
// directory (TMPDIR; TMP on Windows, where GetTempPathW reads it first).
const char* tempDirectoryVariable();

// True in the Windows build, where the system names some failures
// differently (an error number a test expects may differ).
bool isWindowsBuild();

// The version of Wine the test runs under; empty when it runs on no Wine.
std::string wineVersion();

// The file name suffix of programs ("" or ".exe").
const char* programSuffix();

// Marks a file or directory hidden (and, on Windows, system); on POSIX its
// leading dot already hides it.
void markHidden(const std::string& path);

// Makes directory link linkPath pointing at target (a directory). False when
// links cannot be made here.
bool makeDirectoryLink(const std::string& linkPath, const std::string& target);

// Makes linkPath a second name (a hard link) of the existing file target.
// False when this file system makes none.
bool makeHardLink(const std::string& linkPath, const std::string& target);

// Makes linkPath a symbolic link to the file target, which need not be a
// regular file. False when links cannot be made here.
bool makeFileLink(const std::string& linkPath, const std::string& target);

// Makes a FIFO at path. False where there are none (Windows).
bool makeFifo(const std::string& path);

// The permission bits of the file at path (st_mode & 07777); -1 where files
// have none (Windows) or it cannot be looked at.
int permissionBits(const std::string& path);

// Sets the process's file creation mask (POSIX umask) and gives the one
// before; does nothing and gives 0 where there is none (Windows).
unsigned setCreationMask(unsigned mask);

// Makes the file read-only: POSIX mode 0444; Windows the read-only
// attribute.
bool makeReadOnly(const std::string& path);

// Whether the test runs with the rights to mount file systems and start
// programs as another user (root on POSIX); never on Windows, where neither
// is done.
bool runsAsRoot();

// Gives the tree at path, everything in it included, to the local user
// (POSIX chown, as root). False where this cannot be done.
bool handOver(const std::string& path, const std::string& user);

// A device that reads without end (POSIX: /dev/zero); empty where a tree
// cannot link to one.
std::string endlessDevice();

// Another spelling of the existing directory path that names the same
// directory only where names ignore case: Windows, the ASCII letters' case
// swapped and the drive left out when it is the current one; empty on POSIX.
std::string otherCaseSpelling(const std::string& path);

// A ready-made source tree holding "file", "sub/inner" and the directory link
// "sub/loop" back to the tree's own root, for systems on which the test cannot
// make links itself; empty when there is none.
std::string preparedLinkLoopTree();

}  // namespace tolverntest
