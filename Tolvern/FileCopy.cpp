#include "FileCopy.h"

#include <cstdio>
#include <memory>

#include "CopyResult.h"
#include "platform/file_identity.h"
#include "platform/file_replacement.h"

namespace tolvern {

namespace {

constexpr std::size_t kChunkBytes = 256;

// A source stream with a buffer of its own (a runtime may ignore the size it
// is asked for when it is to allocate the buffer itself), closed when the
// copy leaves.
class SourceStream {
 public:
  explicit SourceStream(const char* path) : file_(std::fopen(path, "rb")) {
    if (file_ != nullptr) std::setvbuf(file_, buffer_.get(), _IOFBF, kStreamBufferBytes);
  }
  ~SourceStream() {
    if (file_ != nullptr) std::fclose(file_);
  }
  SourceStream(const SourceStream&) = delete;
  SourceStream& operator=(const SourceStream&) = delete;

  std::FILE* get() const { return file_; }

 private:
  std::unique_ptr<char[]> buffer_{new char[kStreamBufferBytes]};  // freed only after the stream is closed
  std::FILE* file_;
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
  SourceStream src(srcFile);
  if (src.get() == nullptr) {
    std::perror(srcFile);
    return kCopySourceUnopenable;
  }
  // A hard link to the source, or a link to it, holds the source's bytes
  // already.
  const platform::FileFacts target = platform::describeFile(desFile);
  if (platform::isSameFile(source, target)) return kCopyOk;
  // A FIFO would wait for a reader, and a device would take the bytes.
  if (target.kind == platform::FileKind::kOther) {
    std::fprintf(stderr, "%s: not a regular file, left untouched\n", desFile);
    return kCopyTargetUnopenable;
  }
  // Declared first so that it outlives the stream it buffers.
  const std::unique_ptr<char[]> desBuffer(new char[kStreamBufferBytes]);
  platform::FileReplacement des(desFile, source.permissions);
  if (!des.isOpen()) {
    std::perror(desFile);
    return kCopyTargetUnopenable;
  }
  std::setvbuf(des.stream(), desBuffer.get(), _IOFBF, kStreamBufferBytes);

  char chunk[kChunkBytes];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof(chunk), src.get());
    if (got == 0) break;
    if (std::fwrite(chunk, 1, got, des.stream()) < got) return kCopyShortWrite;
  }
  // End of file and a failed read both give nothing; only the first is success.
  if (std::ferror(src.get())) {
    std::perror(srcFile);
    return kCopySourceUnopenable;
  }
  if (!des.finishWriting()) return kCopyShortWrite;
  if (!des.putInPlace()) {
    std::perror(desFile);
    return kCopyTargetUnopenable;
  }
  return kCopyOk;
}

}  // namespace tolvern
