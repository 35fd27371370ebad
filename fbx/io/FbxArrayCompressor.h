#pragma once

#include <cstddef>

class FbxFieldStream;

// Where compressed or inflated bytes go.
class FbxByteSink
{
public:
    virtual ~FbxByteSink() {}
    // Bytes taken; fewer than count is a failure.
    virtual size_t Write(const void* data, size_t count) = 0;
};

// A sink on a field stream (not owned).
class FbxStreamSink : public FbxByteSink
{
public:
    explicit FbxStreamSink(FbxFieldStream* stream) : mStream(stream) {}
    size_t Write(const void* data, size_t count) override;

private:
    FbxFieldStream* mStream;
};

// zlib's deflate and inflate for the arrays of binary FBX files. Arrays are
// given as count tuples of tupleSize elements of elementSize bytes, tuple i
// starting stride * i bytes after the first (stride 0: packed). The output
// is one zlib stream (RFC 1950). One deflate and one inflate stream at most
// exist at a time; results that count bytes are negative on failure and
// then carry the bytes already given to the sink.
class FbxArrayCompressor
{
public:
    struct StreamRecord;

    FbxArrayCompressor() = default;
    ~FbxArrayCompressor();
    FbxArrayCompressor(const FbxArrayCompressor&) = delete;
    FbxArrayCompressor& operator=(const FbxArrayCompressor&) = delete;

    // True when the array holds at least 1024 bytes.
    static bool IsWorthCompressing(const void* data, int count, int tupleSize, int stride, int elementSize);

    // Levels 0 to 9; any other value is ignored. 3 until set.
    void SetLevel(int level);
    int GetLevel() const;

    StreamRecord* DeflateBegin();
    long long DeflateWrite(StreamRecord* stream, FbxByteSink& sink, const void* data, int count, int tupleSize,
                           int stride, int elementSize);
    long long DeflateFinish(StreamRecord* stream, FbxByteSink& sink);
    void DeflateEnd(StreamRecord* stream);
    // Begin, write and finish in one call; 0 for no input or when no stream
    // can be begun.
    long long Compress(FbxByteSink& sink, const void* data, int count, int tupleSize, int stride, int elementSize);

    StreamRecord* InflateBegin();
    void InflateEnd(StreamRecord* stream);
    // Compressed bytes consumed; negative when the data is bad, the sink
    // fails or the stream does not reach its end.
    long long Inflate(FbxByteSink& sink, const void* compressed, size_t length);

private:
    struct State;
    State* GetState();
    long long Pump(StreamRecord* stream, FbxByteSink& sink, const unsigned char* data, size_t length, int flush);

    State* mState = nullptr;
};
