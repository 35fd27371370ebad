// The FBX library's stream over a run output's temporary file.
#include "export/OutputFileStream.h"

#include <cerrno>
#include <utility>

#include "platform/Files.h"

namespace VELDRUN {

OutputFileStream::OutputFileStream(std::unique_ptr<Platform::AtomicFile> file) : file_(std::move(file)) {}

OutputFileStream::~OutputFileStream() {
  // The temporary itself goes with file_ when nobody took it.
  if (stream_) std::fclose(stream_);
}

void OutputFileStream::Fail(int cause) {
  lost_ = true;
  failed_ = true;
  if (error_ == 0) error_ = cause != 0 ? cause : EIO;
}

std::unique_ptr<Platform::AtomicFile> OutputFileStream::TakeWrittenFile() {
  if (!closed_ || lost_) return nullptr;
  return std::move(file_);
}

bool OutputFileStream::Open(void*) {
  // One file, written once: a closed stream is not opened again.
  if (opened_ || !file_) return false;
  opened_ = true;
  stream_ = file_->ReleaseStream();
  if (!stream_) Fail(EBADF);
  return stream_ != nullptr;
}

bool OutputFileStream::Close() {
  if (!stream_) return !lost_;
  errno = 0;
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) Fail(errno);
  errno = 0;
  if (std::fclose(stream_) != 0) Fail(errno);
  stream_ = nullptr;
  closed_ = true;
  return !lost_;
}

bool OutputFileStream::Flush() {
  if (!stream_) return false;
  errno = 0;
  if (std::fflush(stream_) == 0) return true;
  Fail(errno);
  return false;
}

size_t OutputFileStream::Write(const void* data, size_t size) {
  if (!stream_ || !data) return 0;
  errno = 0;
  const size_t written = std::fwrite(data, 1, size, stream_);
  if (written < size) Fail(errno);
  return written;
}

size_t OutputFileStream::Read(void*, size_t) const { return 0; }

int OutputFileStream::Seek(const long long& offset, int origin) {
  if (!stream_) return -1;
  const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  errno = 0;
  if (Platform::SeekStream(stream_, offset, whence) == 0) return 0;
  Fail(errno);
  return -1;
}

long long OutputFileStream::GetPosition() const { return stream_ ? Platform::StreamPosition(stream_) : 0; }

void OutputFileStream::SetPosition(long long position) { Seek(position, 0); }

int OutputFileStream::GetError() const { return failed_ || (stream_ && std::ferror(stream_)) ? 1 : 0; }

void OutputFileStream::ClearError() {
  // The indicator only: a file that lost bytes is never handed over.
  failed_ = false;
  if (stream_) std::clearerr(stream_);
}

}  // namespace VELDRUN
