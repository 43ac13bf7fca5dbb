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
