#pragma once
// The FBX library's stream over one of the run's outputs: the writer writes
// the temporary that Platform::OutputSet::Create made through this stream,
// so the library knows a stream and nothing of the run's outputs; the run
// holds the file in its set once the export succeeded.
#include <cstddef>
#include <cstdio>
#include <memory>

#include "fbx/base/FbxFile.h"
#include "platform/AtomicFile.h"

namespace VELDRUN {

class OutputFileStream final : public FbxStream {
 public:
  // Writes `file`, open as OutputSet::Create gives it.
  explicit OutputFileStream(std::unique_ptr<Platform::AtomicFile> file);
  // Closes the file when still open; a file not taken goes with its
  // temporary.
  ~OutputFileStream() override;
  OutputFileStream(const OutputFileStream&) = delete;
  OutputFileStream& operator=(const OutputFileStream&) = delete;

  // The file once the stream was closed with every write, seek and the
  // close done without error: for OutputSet::Hold. Null otherwise, and the
  // temporary then goes with this stream.
  std::unique_ptr<Platform::AtomicFile> TakeWrittenFile();
  // errno of the first failed write, seek or close; 0 when none.
  int ErrorNumber() const { return error_; }

  // Opened once; written (and sought, for the patches of the binary
  // syntax) through the descriptor the temporary was created with.
  int GetState() override { return stream_ ? eOpen : eClosed; }
  bool Open(void* streamData) override;
  bool Close() override;
  bool Flush() override;
  size_t Write(const void* data, size_t size) override;
  // An output is never read back: nothing.
  size_t Read(void* buffer, size_t size) const override;
  // The stream names no reader or writer: the caller names the writer.
  int GetReaderID() const override { return -1; }
  int GetWriterID() const override { return -1; }
  // Origin 0 start, 1 current, 2 end; 0 on success, -1 otherwise.
  int Seek(const long long& offset, int origin) override;
  long long GetPosition() const override;
  void SetPosition(long long position) override;
  // Non-zero once a transfer failed, until ClearError.
  int GetError() const override;
  void ClearError() override;

 private:
  void Fail(int cause);

  std::unique_ptr<Platform::AtomicFile> file_;
  // The temporary's stream, taken from file_ at Open, closed by Close.
  std::FILE* stream_ = nullptr;
  bool opened_ = false;
  bool closed_ = false;
  // A transfer failed: the indicator GetError reports, and what stays
  // whatever clears it, so that such a file is never taken.
  bool failed_ = false;
  bool lost_ = false;
  int error_ = 0;
};

}  // namespace VELDRUN
