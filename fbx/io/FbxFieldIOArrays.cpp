// Array values of both syntaxes and the deflated payload of binary arrays.
#include "fbx/io/FbxFieldIO.h"

#include "fbx/base/FbxFile.h"
#include "fbx/io/FbxArrayCompressor.h"
#include "fbx/io/FbxFieldStream.h"
#include "fbx/io/FbxNumberText.h"

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Cap on count times tupleSize that WriteArrayHeaderChecks enforces, 2^30 entries; it also keeps
// that product within int and uint32_t in the writers below.
constexpr long long kMaxArrayEntries = 1LL << 30;
// Once the running column passes 2048, a newline is placed after the current tuple, so array text
// lines run only a little past this length.
constexpr long long kTextLineBreak = 2048;
constexpr const char* kCompressError = "Error writing compressed array data";

// Each overload picks the formatter for one element type; signed and unsigned char are widened
// first, so they reach the int and unsigned overloads and are written as numbers.
inline int FormatElement(char* out, signed char v) { return FbxFormatInteger(out, static_cast<int>(v)); }
inline int FormatElement(char* out, unsigned char v) { return FbxFormatInteger(out, static_cast<unsigned>(v)); }
inline int FormatElement(char* out, short v) { return FbxFormatInteger(out, v); }
inline int FormatElement(char* out, unsigned short v) { return FbxFormatInteger(out, v); }
inline int FormatElement(char* out, int v) { return FbxFormatInteger(out, v); }
inline int FormatElement(char* out, unsigned int v) { return FbxFormatInteger(out, v); }
inline int FormatElement(char* out, long long v) { return FbxFormatInteger(out, v); }
inline int FormatElement(char* out, unsigned long long v) { return FbxFormatInteger(out, v); }
inline int FormatElement(char* out, float v) { return FbxFormatFloatArray(out, v); }
inline int FormatElement(char* out, double v) { return FbxFormatDouble(out, v); }

// Gathers array text and hands it to the stream in large pieces.
class TextStage
{
public:
    // The stream is not owned; the destructor's Flush sends whatever is still buffered when the
    // stage goes out of scope, which in WriteArrayText is after the closing "} ".
    explicit TextStage(FbxFieldStream* stream) : mStream(stream) {}
    ~TextStage() { Flush(); }
    void Flush()
    {
        if (mUsed) mStream->Write(mText, mUsed);
        mUsed = 0;
    }
    // Room for one more element or separator.
    char* Reserve()
    {
        // Guarantees FbxNumberTextSize + 8 free bytes at the returned pointer, so a caller may
        // write one number plus a few separator bytes there and then Commit what it wrote; Put
        // relies on the same bound.
        if (mUsed + FbxNumberTextSize + 8 > sizeof mText) Flush();
        return mText + mUsed;
    }
    void Commit(size_t n) { mUsed += n; }
    void Put(const char* text, size_t n)
    {
        std::memcpy(Reserve(), text, n);
        mUsed += n;
    }
    // Text of any length.
    void Append(const char* text, size_t n)
    {
        // Flushing first keeps the output order; text longer than the whole 16384-byte buffer,
        // such as one very long tuple from a formatting thread, goes straight to the stream.
        if (mUsed + n > sizeof mText) Flush();
        if (n > sizeof mText) {
            mStream->Write(text, n);
            return;
        }
        std::memcpy(mText + mUsed, text, n);
        mUsed += n;
    }
    void PutTabs(int count)
    {
        while (count-- > 0) Put("\t", 1);
    }

private:
    FbxFieldStream* mStream;
    size_t mUsed = 0;
    char mText[16384];
};

} // namespace

// Named: the threads' records appear in member templates of FbxFieldIO.
namespace fbx_array_text {

// Large arrays are formatted by several threads, a round of chunks at a
// time, each chunk into its own text with the length of every tuple's text;
// the separators and line breaks are then placed in order, so the text is
// the same as one thread would write. A round holds at most
// threads x kChunkTuples tuples of text.
constexpr long long kParallelElements = 1 << 15;
constexpr int kChunkTuples = 8192;
constexpr unsigned kMaxFormatThreads = 16;

// Holds one chunk's tuples back to back with no separators between tuples; lengths lets the merge
// step split them and insert commas and line breaks. Only the sum of lengths counts as used text,
// since text.size() is just the buffer size.
struct FormattedTuples
{
    std::vector<char> text;
    std::vector<uint32_t> lengths;  // of each tuple's text, inner commas included
};

// Reads tuples stride bytes apart, copying each element out with memcpy so unaligned data can be
// read; the buffer starts at 24 bytes per element and doubles whenever fewer than
// FbxNumberTextSize + 2 bytes remain before an element, room for a comma and one number.
template <class T>
void FormatTuples(const unsigned char* first, int tuples, int tupleSize, int stride, FormattedTuples& out)
{
    out.lengths.resize(static_cast<size_t>(tuples));
    out.text.resize(static_cast<size_t>(tuples) * static_cast<size_t>(tupleSize) * 24 + FbxNumberTextSize + 2);
    size_t used = 0;
    const unsigned char* tuple = first;
    for (int i = 0; i < tuples; ++i, tuple += stride) {
        const size_t start = used;
        for (int j = 0; j < tupleSize; ++j) {
            if (out.text.size() - used < FbxNumberTextSize + 2) out.text.resize(out.text.size() * 2);
            T value;
            std::memcpy(&value, tuple + static_cast<size_t>(j) * sizeof(T), sizeof(T));
            if (j > 0) out.text[used++] = ',';
            used += static_cast<size_t>(FormatElement(out.text.data() + used, value));
        }
        out.lengths[static_cast<size_t>(i)] = static_cast<uint32_t>(used - start);
    }
}

// How many threads format an array of this size; 1 keeps it on this thread.
unsigned FormatThreads(int count, int tupleSize)
{
    // Example: 20000 tuples of 3 is 60000 elements, over the 32768 threshold, giving 3 chunks of
    // at most 8192 tuples, so 8 hardware threads yield 3 threads; a hardware_concurrency of 0 or 1
    // keeps everything on one thread.
    if (static_cast<long long>(count) * tupleSize < kParallelElements) return 1;
    unsigned threads = std::thread::hardware_concurrency();
    if (threads > kMaxFormatThreads) threads = kMaxFormatThreads;
    const unsigned chunks = static_cast<unsigned>((count + kChunkTuples - 1) / kChunkTuples);
    return threads < 2 ? 1 : (threads < chunks ? threads : chunks);
}

} // namespace fbx_array_text

// Tests run in this order and only the first failure is reported, as FbxStatusInvalidParameter;
// when CanWrite fails, false is returned without setting a status here. The product is taken in
// long long so a large count times tupleSize cannot overflow int before the comparison.
bool FbxFieldIO::WriteArrayHeaderChecks(int count, const void* data, int tupleSize)
{
    if (!CanWrite()) return false;
    const char* error = nullptr;
    if (mOpenValueCount == 0)
        error = "Write field error : Field not opened";
    else if (count < 0)
        error = "Write Array Count : negative count";
    else if (count != 0 && !data)
        error = "Write Field Error : NULL pointer received";
    else if (!mFbx7Mode)
        error = "Write field error : Arrays are not supported in FBX files versions prior to 7.0";
    else if (tupleSize < 1)
        error = "Write Array Error : Size must be at least one";
    else if (static_cast<long long>(count) * tupleSize > kMaxArrayEntries)
        error = "Write Array Error : Attempt to write too many entries in the array";
    if (!error) return true;
    mStatus->SetCode(FbxStatusInvalidParameter, "%s", error);
    return false;
}

// Returns the number of bytes put on the stream: the raw length, or the deflated size. A
// non-positive compressor result is treated as the negated count written before the failure, so
// total - r still counts those bytes and the header can record them.
long long FbxFieldIO::WriteByteRun(const void* bytes, size_t length, bool compress)
{
    if (!compress) {
        Write(bytes, length);
        return static_cast<long long>(length);
    }
    FbxArrayCompressor compressor;
    compressor.SetLevel(mCompressLevel);
    FbxStreamSink sink(mStream);
    FbxArrayCompressor::StreamRecord* stream = compressor.DeflateBegin();
    if (!stream) {
        mStatus->SetCode(FbxStatusUnknownError, kCompressError);
        return 0;
    }
    // Fed in pieces that fit the compressor's int counts.
    const size_t kPiece = 1u << 30;
    const unsigned char* next = static_cast<const unsigned char*>(bytes);
    long long total = 0;
    for (size_t left = length; left > 0;) {
        size_t n = left < kPiece ? left : kPiece;
        long long r = compressor.DeflateWrite(stream, sink, next, 1, static_cast<int>(n), 0, 1);
        if (r <= 0) {
            compressor.DeflateEnd(stream);
            mStatus->SetCode(FbxStatusUnknownError, kCompressError);
            return total - r;
        }
        total += r;
        next += n;
        left -= n;
    }
    long long f = compressor.DeflateFinish(stream, sink);
    if (f <= 0) {
        mStatus->SetCode(FbxStatusUnknownError, kCompressError);
        return total - f;
    }
    return total + f;
}

// A stride equal to the packed tuple size means one contiguous run. Example: tuples of 3 floats
// with stride 16 give tupleBytes 12, so they are written tuple by tuple, or gathered by Compress,
// skipping the 4 padding bytes.
template <class T>
long long FbxFieldIO::WriteArrayData(int count, const T* data, int tupleSize, int stride, bool compress)
{
    size_t tupleBytes = static_cast<size_t>(tupleSize) * sizeof(T);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    if (count == 0) return 0;
    if (static_cast<size_t>(stride) == tupleBytes)
        return WriteByteRun(bytes, tupleBytes * static_cast<size_t>(count), compress);
    if (!compress) {
        for (int i = 0; i < count; ++i) Write(bytes + static_cast<size_t>(i) * static_cast<size_t>(stride), tupleBytes);
        return static_cast<long long>(tupleBytes) * count;
    }
    FbxArrayCompressor compressor;
    compressor.SetLevel(mCompressLevel);
    FbxStreamSink sink(mStream);
    long long r = compressor.Compress(sink, data, count, tupleSize, stride, static_cast<int>(sizeof(T)));
    if (r <= 0) {
        mStatus->SetCode(FbxStatusUnknownError, kCompressError);
        return -r;
    }
    return r;
}

// Used only for multi-byte elements when mBigEndian is set. The chunk lives on the stack, for
// example 8192 bytes for double, and is reused after every flush.
template <class T>
long long FbxFieldIO::WriteArrayDataSwapped(int count, const T* data, int tupleSize, int stride, bool compress)
{
    // Elements are byte-reversed into a chunk of 1024 and handed on a chunk
    // at a time: raw, the same bytes as one write per element; deflated, one
    // zlib stream of the reversed elements.
    constexpr int kChunkElements = 1024;
    constexpr size_t kSize = sizeof(T);
    unsigned char chunk[kChunkElements * kSize];
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    if (count == 0) return 0;
    FbxArrayCompressor compressor;
    compressor.SetLevel(mCompressLevel);
    FbxStreamSink sink(mStream);
    FbxArrayCompressor::StreamRecord* stream = nullptr;
    if (compress && !(stream = compressor.DeflateBegin())) {
        mStatus->SetCode(FbxStatusUnknownError, "Unable to initialize array compressor");
        return 0;
    }
    long long total = 0;
    int used = 0;
    // Returns false only on a compressor failure; the absolute value of the result is added so
    // bytes written before the failure are still counted.
    auto flush = [&]() {
        if (used == 0) return true;
        if (!compress) {
            Write(chunk, static_cast<size_t>(used) * kSize);
            total += static_cast<long long>(used) * static_cast<long long>(kSize);
            used = 0;
            return true;
        }
        long long r = compressor.DeflateWrite(stream, sink, chunk, used, 1, 0, static_cast<int>(kSize));
        used = 0;
        total += r < 0 ? -r : r;
        return r >= 0;
    };
    bool fed = true;
    for (int i = 0; i < count && fed; ++i) {
        const unsigned char* tuple = bytes + static_cast<size_t>(i) * static_cast<size_t>(stride);
        for (int j = 0; j < tupleSize && fed; ++j) {
            const unsigned char* element = tuple + static_cast<size_t>(j) * kSize;
            unsigned char* out = chunk + static_cast<size_t>(used) * kSize;
            // Example for a 4-byte element: bytes b0 b1 b2 b3 are stored as b3 b2 b1 b0.
            for (size_t b = 0; b < kSize; ++b) out[b] = element[kSize - 1 - b];
            if (++used == kChunkElements) fed = flush();
        }
    }
    if (fed) fed = flush();
    if (!compress) return total;
    if (!fed) {
        compressor.DeflateEnd(stream);
        mStatus->SetCode(FbxStatusUnknownError, kCompressError);
        return total;
    }
    long long f = compressor.DeflateFinish(stream, sink);
    if (f <= 0) {
        mStatus->SetCode(FbxStatusUnknownError, kCompressError);
        return total - f;
    }
    return total + f;
}

// Writes "*N {", a line indented one tab deeper holding "a: " and the tuples, then "} " at the
// field's depth. N is count times tupleSize, which the header checks keep within int, so 4 tuples
// of 3 give "*12 {". A leading comma separates the array from an earlier value of the same field.
template <class T>
void FbxFieldIO::WriteArrayText(int count, const T* data, int tupleSize, int stride)
{
    TextStage stage(mStream);
    if (mOpenValueCount > 1) stage.Put(",", 1);
    long long line = mTextColumn;
    char* out = stage.Reserve();
    out[0] = '*';
    int n = 1 + FbxFormatInteger(out + 1, count * tupleSize);
    std::memcpy(out + n, " {\n", 3);
    n += 3;
    stage.Commit(static_cast<size_t>(n));
    line += n;
    stage.PutTabs(mTextDepth + 1);
    stage.Put("a: ", 3);
    line += 3;
    // A column already past the limit breaks the line before the first tuple.
    if (line > kTextLineBreak) {
        stage.Put("\n", 1);
        line = 0;
    }
    const unsigned char* tuple = reinterpret_cast<const unsigned char*>(data);
    using namespace fbx_array_text;
    const unsigned threads = FormatThreads(count, tupleSize);
    if (threads > 1) {
        // One result buffer per thread, reused in every round so its capacity carries over.
        std::vector<FormattedTuples> round(threads);
        for (int done = 0; done < count;) {
            // Chunk 0 of each round is formatted here, the others beside it.
            std::vector<std::thread> helpers;
            int starts[kMaxFormatThreads + 1];
            unsigned chunks = 0;
            for (int at = done; chunks < threads && at < count; at += kChunkTuples) starts[chunks++] = at;
            // Closes the last chunk. Example: with 50000 tuples and 4 threads, round one starts at
            // 0, 8192, 16384 and 24576 and ends at 32768; round two starts at 32768, 40960 and
            // 49152 and ends at 50000.
            starts[chunks] = count - starts[chunks - 1] > kChunkTuples ? starts[chunks - 1] + kChunkTuples : count;
            for (unsigned c = 1; c < chunks; ++c) {
                // c is captured by value because the loop moves on before the thread runs; starts
                // and round stay alive until every helper is joined below.
                auto job = [&, c] {
                    FormatTuples<T>(tuple + static_cast<size_t>(starts[c]) * static_cast<size_t>(stride),
                                    starts[c + 1] - starts[c], tupleSize, stride, round[c]);
                };
                try {
                    helpers.emplace_back(job);
                } catch (...) {
                    job();  // no thread to be had: formatted here
                }
            }
            FormatTuples<T>(tuple + static_cast<size_t>(starts[0]) * static_cast<size_t>(stride), starts[1] - starts[0],
                            tupleSize, stride, round[0]);
            for (std::thread& helper : helpers) helper.join();
            // The merge walks the chunks in order and places commas and line breaks exactly as the
            // single-thread loop does, so both paths write identical text.
            for (unsigned c = 0; c < chunks; ++c) {
                const char* text = round[c].text.data();
                for (uint32_t length : round[c].lengths) {
                    stage.Append(text, length);
                    text += length;
                    line += length;
                    if (++done < count) {
                        stage.Put(",", 1);
                        line += 1;
                    }
                    if (line > kTextLineBreak) {
                        stage.Put("\n", 1);
                        line = 0;
                    }
                }
            }
        }
    }
    // The threads == 1 test skips this loop after the parallel path, which leaves tuple
    // unadvanced.
    for (int i = 0; threads == 1 && i < count; ++i, tuple += stride) {
        for (int j = 0; j < tupleSize; ++j) {
            T value;
            std::memcpy(&value, tuple + static_cast<size_t>(j) * sizeof(T), sizeof(T));
            // Each element gets its own Reserve, which leaves room for a comma and one number.
            char* at = stage.Reserve();
            int k = 0;
            if (j > 0) at[k++] = ',';
            k += FormatElement(at + k, value);
            stage.Commit(static_cast<size_t>(k));
            line += k;
        }
        if (i + 1 < count) {
            stage.Put(",", 1);
            line += 1;
        }
        // Lines break only after a whole tuple.
        if (line > kTextLineBreak) {
            stage.Put("\n", 1);
            line = 0;
        }
    }
    // Ends the line only if it holds text, so the closing brace starts a fresh line; afterwards
    // the column counts just the two characters of "} ".
    if (line > 0) stage.Put("\n", 1);
    stage.PutTabs(mTextDepth);
    stage.Put("} ", 2);
    mTextColumn = 2;
}

template <class T>
void FbxFieldIO::WriteArray(int count, const T* data, int tupleSize, int stride, char letter)
{
    // A stride of 0 means packed tuples of tupleSize elements.
    if (!WriteArrayHeaderChecks(count, data, tupleSize)) return;
    if (stride < 0) {
        mStatus->SetCode(FbxStatusInvalidParameter, "Write Array Error : negative stride");
        return;
    }
    if (stride == 0) stride = tupleSize * static_cast<int>(sizeof(T));
    if (!mBinary) {
        WriteArrayText(count, data, tupleSize, stride);
        ++mOpenValueCount;
        CheckStreamError();
        return;
    }
    // A binary array is the type letter, then three 32-bit words (element count, encoding 1 for
    // deflated or 0 for raw, and payload byte length), then the payload.
    uint32_t elements = static_cast<uint32_t>(count) * static_cast<uint32_t>(tupleSize);
    unsigned long long rawBytes = static_cast<unsigned long long>(elements) * sizeof(T);
    // The payload length is a 32-bit word.
    if (rawBytes > 0xFFFFFFFFull) {
        mStatus->SetCode(FbxStatusUnknownError, "Unable to write file %s: array of more than 4 GiB",
                         mMessageName.Buffer());
        return;
    }
    // Deflates only when compression is on, the raw size reaches mCompressMinSize and the
    // compressor judges the data worth it.
    bool compress = mCompressArrays && static_cast<long long>(rawBytes) >= mCompressMinSize &&
                    FbxArrayCompressor::IsWorthCompressing(data, count, tupleSize, stride, static_cast<int>(sizeof(T)));
    Write(&letter, 1);
    long long headerAt = mStream->Tell();
    WriteWord32(elements);
    uint32_t encoding = compress ? 1u : 0u;
    Write(&encoding, 4);
    WriteWord32(static_cast<uint32_t>(rawBytes));
    long long written = mBigEndian && sizeof(T) > 1 ? WriteArrayDataSwapped(count, data, tupleSize, stride, compress)
                                                    : WriteArrayData(count, data, tupleSize, stride, compress);
    // When deflated or cut short, the header is rewritten with the real payload length and the
    // write position returned to the end. Example: 4000 doubles are 32000 raw bytes; deflated to
    // 9000, the third word becomes 9000.
    if (static_cast<unsigned long long>(written) != rawBytes) {
        long long back = mStream->Tell();
        mStream->Seek(headerAt, FbxFile::eBegin);
        WriteWord32(elements);
        Write(&encoding, 4);
        WriteWord32(static_cast<uint32_t>(written));
        mStream->Seek(back, FbxFile::eBegin);
    }
    // 13 is the letter plus the three header words.
    BinaryValueWritten(static_cast<uint32_t>(13 + written));
    ++mOpenValueCount;
    CheckStreamError();
}

void FbxFieldIO::FieldWriteArrayC(int count, const signed char* data, int tupleSize, int stride)
{
    WriteArray(count, data, tupleSize, stride, 'c');
}
// Unsigned bytes share the letter 'c' with signed ones; the 16-, 32- and 64-bit pairs below
// likewise share 'h', 'i' and 'l'.
void FbxFieldIO::FieldWriteArrayUC(int count, const unsigned char* data, int tupleSize, int stride)
{
    WriteArray(count, data, tupleSize, stride, 'c');
}
void FbxFieldIO::FieldWriteArrayB(int count, const bool* data, int tupleSize, int stride)
{
    // Read as bytes: "%d" of each byte.
    WriteArray(count, reinterpret_cast<const unsigned char*>(data), tupleSize, stride, 'b');
}
void FbxFieldIO::FieldWriteArrayS16(int count, const short* data, int tupleSize, int stride)
{
    WriteArray(count, data, tupleSize, stride, 'h');
}
void FbxFieldIO::FieldWriteArrayU16(int count, const unsigned short* data, int tupleSize, int stride)
{
    WriteArray(count, data, tupleSize, stride, 'h');
}
void FbxFieldIO::FieldWriteArrayI(int count, const int* data, int tupleSize, int stride)
{
    WriteArray(count, data, tupleSize, stride, 'i');
}
void FbxFieldIO::FieldWriteArrayUI(int count, const unsigned int* data, int tupleSize, int stride)
{
    WriteArray(count, data, tupleSize, stride, 'i');
}
void FbxFieldIO::FieldWriteArrayLL(int count, const long long* data, int tupleSize, int stride)
{
    WriteArray(count, data, tupleSize, stride, 'l');
}
void FbxFieldIO::FieldWriteArrayULL(int count, const unsigned long long* data, int tupleSize, int stride)
{
    WriteArray(count, data, tupleSize, stride, 'l');
}
void FbxFieldIO::FieldWriteArrayF(int count, const float* data, int tupleSize, int stride)
{
    WriteArray(count, data, tupleSize, stride, 'f');
}
void FbxFieldIO::FieldWriteArrayD(int count, const double* data, int tupleSize, int stride)
{
    WriteArray(count, data, tupleSize, stride, 'd');
}
