#include "FileCopy.h"

#include <cstdio>
#include <memory>

#include "CopyResult.h"
#include "platform/file_identity.h"

namespace tolvern {

namespace {

constexpr std::size_t kChunkBytes = 256;

// An open stream with a buffer of its own (a runtime may ignore the size it
// is asked for when it is to allocate the buffer itself), closed when the
// copy leaves; the destination is closed on purpose so that the result of
// its last flush is seen.
class OpenStream {
 public:
  OpenStream(const char* path, const char* mode) : file_(std::fopen(path, mode)) {
    if (file_ == nullptr) return;
    buffer_.reset(new char[kStreamBufferBytes]);
    std::setvbuf(file_, buffer_.get(), _IOFBF, kStreamBufferBytes);
  }
  ~OpenStream() { close(); }
  OpenStream(const OpenStream&) = delete;
  OpenStream& operator=(const OpenStream&) = delete;

  std::FILE* get() const { return file_; }

  // True when the stream closed cleanly (its buffered bytes were written).
  bool close() {
    std::FILE* const file = file_;
    file_ = nullptr;
    return file == nullptr || std::fclose(file) == 0;
  }

 private:
  std::FILE* file_;
  std::unique_ptr<char[]> buffer_;  // freed only after the destructor has closed the stream
};

// Only plain files are read: opening a FIFO waits for a writer, a device may
// never end, and a directory holds no bytes to copy. A kind that cannot be
// told is left to fopen, which says why it fails.
bool mustNotRead(platform::FileKind kind) {
  return kind == platform::FileKind::kOther || kind == platform::FileKind::kDirectory;
}

}  // namespace

int copyFile(const char* srcFile, const char* desFile) {
  const platform::FileFacts source = platform::describeFile(srcFile);
  if (mustNotRead(source.kind)) {
    std::fprintf(stderr, "%s: not a regular file, not copied\n", srcFile);
    return kCopySourceUnopenable;
  }
  OpenStream src(srcFile, "rb");
  if (src.get() == nullptr) {
    std::perror(srcFile);
    return kCopySourceUnopenable;
  }
  // "wb" would empty the source before the first byte is read.
  const platform::FileFacts target = platform::describeFile(desFile);
  if (platform::isSameFile(source, target)) {
    std::fprintf(stderr, "%s: is the source file %s itself, left untouched\n", desFile, srcFile);
    return kCopyTargetUnopenable;
  }
  // A FIFO would wait for a reader, and a device would take the bytes.
  if (target.kind == platform::FileKind::kOther) {
    std::fprintf(stderr, "%s: not a regular file, left untouched\n", desFile);
    return kCopyTargetUnopenable;
  }
  OpenStream des(desFile, "wb");
  if (des.get() == nullptr) {
    std::perror(desFile);
    return kCopyTargetUnopenable;
  }

  int result = kCopyOk;
  char chunk[kChunkBytes];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof(chunk), src.get());
    if (got == 0) {
      // End of file and a failed read both give nothing; only the first is success.
      if (std::ferror(src.get())) {
        std::perror(srcFile);
        result = kCopySourceUnopenable;
      }
      break;
    }
    if (std::fwrite(chunk, 1, got, des.get()) < got) {
      result = kCopyShortWrite;
      break;
    }
  }
  src.close();
  if (!des.close() && result == kCopyOk) result = kCopyShortWrite;
  return result;
}

}  // namespace tolvern
