#pragma once
// The field layer of FBX files: sections of named fields holding values and
// blocks, as text or binary, over a file, a stream or memory. Its members
// are defined by job:
//   FbxFieldIO.cpp        file names, creating and closing a file, a stream or
//                         memory, section versions
//   FbxFieldIORead.cpp    opening and reading: head, header extension,
//                         sections, fields, blocks and their values
//   FbxFieldIOWrite.cpp   writing fields, blocks and single values of both
//                         syntaxes, the head, header extension, section start
//                         and binary footer
//   FbxFieldIOArrays.cpp  array values of both syntaxes and the deflated
//                         payload of binary arrays
//   FbxFieldIOMedia.cpp   the media folder beside the file, embedded files
//                         read out into it, the templates folder

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxContainers.h"
#include "fbx/base/FbxStatus.h"
#include "fbx/base/FbxString.h"
#include "fbx/base/FbxTime.h"
#include "fbx/io/FbxPasswordScramble.h"
#include "platform/AtomicFile.h"

class FbxFieldStream;
class FbxFile;
class FbxReader;
class FbxStream;
class FbxWriter;

// The camera part of the header information as a record of its own (the
// exporter's default render resolution).
class FbxHeaderCameraInfo
{
public:
    FbxHeaderCameraInfo() { Reset(); }
    virtual ~FbxHeaderCameraInfo() {}
    // Flag false, names empty, sizes 0.
    virtual void Reset();

    bool mCameraResolutionPresent;
    FbxString mCameraName;
    FbxString mCameraResolutionMode;
    double mCameraResolutionW;
    double mCameraResolutionH;
};

// Header data a writer hands to the header extension.
class FbxHeaderInfo
{
public:
    FbxHeaderInfo() { Reset(); }
    virtual ~FbxHeaderInfo() {}
    // Flags false, strings empty, numbers 0.
    virtual void Reset();
    virtual bool ReadExtraHeaderFields(class FbxFieldIO*) { return true; }
    void SetCameraInfo(const FbxHeaderCameraInfo& camera);

    bool mCameraResolutionPresent;
    FbxString mCameraName;
    FbxString mCameraResolutionMode;
    double mCameraResolutionW;
    double mCameraResolutionH;
    int mFileVersion;
    bool mTimeStampPresent;
    FbxLocalTime mTimeStamp;
    FbxString mCreator;
    bool mIOPlugin;
    bool mPLE;
};

// major = version / 1000, minor = (version % 1000) / 100, revision =
// version % 100; returns the version rounded down to a multiple of 100.
int FbxSplitFileVersion(int version, int& major, int& minor, int& revision);

// The field layer under the FBX writers. A writer creates one FbxFieldIO
// with its FbxStatus, creates the file through it, writes the document as
// a tree of named fields holding typed values, and closes the file.
//
// One object writes either syntax; the choice is made at file creation:
//   text   name: value,value,... { children }   (one field per line)
//   binary length-prefixed records (header patched once the end is known)
//
// Writing a field:
//   FieldWriteBegin("Name");           // opens the field
//   FieldWriteI(1); FieldWriteD(2.5);   // values; text separates with ","
//   FieldWriteBlockBegin();            // optional child block
//     ... child fields ...
//   FieldWriteBlockEnd();
//   FieldWriteEnd();                   // closes the field (text: line feed)
// The FieldWriteNamedX(name, value) forms do begin, value, end in one call.
// Arrays (FieldWriteArrayX) are one value of the open field.
//
// Errors: every write returns at once, writing nothing, while the status
// holds a non-zero code or the stream is not open, so the first error
// silences the rest of the file; writers check the status between sections.
//
// Number texts use '.' whatever the process locale: floats "%f" with
// trailing zeros trimmed, doubles "%.15g", floats in arrays "%.7g".
//
// Files created by name are written beside the target under a temporary
// name and renamed onto it by CloseFile when everything was written; an
// existing file of that name stays untouched until then, and is kept when
// the write fails.
class FbxFieldIO
{
public:
    explicit FbxFieldIO(FbxStatus* status);
    virtual ~FbxFieldIO();
    FbxFieldIO(const FbxFieldIO&) = delete;
    FbxFieldIO& operator=(const FbxFieldIO&) = delete;

    // The clock that stamps a created file; null means the local time.
    // Lets a caller write byte-identical files.
    using ClockProc = void (*)(FbxLocalTime& time);
    void SetClock(ClockProc clock) { mClock = clock; }

    // ---- Settings and queries -------------------------------------------
    void SetCacheSize(int kilobytes) { mCacheSize = kilobytes; }
    int GetCacheSize() const { return mCacheSize; }
    // Arrays allowed; text line limit 256 when on, 120 when off.
    void SetFbx7Mode(bool on);
    bool GetFbx7Mode() const { return mFbx7Mode; }
    void SetCompressArrays(bool on) { mCompressArrays = on; }
    bool GetCompressArrays() const { return mCompressArrays; }
    void SetCompressMinSize(int bytes) { mCompressMinSize = bytes; }
    int GetCompressMinSize() const { return mCompressMinSize; }
    void SetCompressLevel(int level) { mCompressLevel = level; }
    int GetCompressLevel() const { return mCompressLevel; }
    bool CompressArrays() const { return mFbx7Mode && mCompressArrays; }

    bool IsBinary() const { return mBinary; }
    bool IsBigEndian() const { return mBigEndian; }
    // Byte order of binary numbers and record words. Taken from a file that
    // is read; set here only to check the byte-swapped output.
    void SetBigEndian(bool on) { mBigEndian = on; }
    bool IsEncrypted() const { return mEncrypted; }
    bool IsModernVersion() const { return mModernVersion; }
    int GetFileVersion() const { return mFileVersion; }
    // 0 when index is negative or not below the section count.
    int GetSectionVersion(int index) const;
    int GetCurrentSectionVersion() const;
    int GetLastSectionIndex() const;
    int GetCurrentSectionIndex() const { return mCurrentSection; }
    bool IsHeaderWritten() const { return mHeaderWritten != 0; }
    bool IsPasswordProtected() const { return mPasswordProtected; }
    bool IsExtracting() const { return mExtracting; }
    bool IsNested() const { return mNested; }
    void SetNested(bool nested) { mNested = nested; }
    const FbxString& GetShortName() const { return mShortName; }
    const FbxString& GetFullName() const { return mFullName; }
    void SetMediaFolder(const char* folder) { mMediaFolder = folder; }
    const FbxString& GetMediaFolder() const { return mMediaFolder; }
    void SetAttachedObject(void* object) { mAttachedObject = object; }
    void* GetAttachedObject() const { return mAttachedObject; }
    void StreamReserved(long long value, void* data);
    int GetAccessMode() const { return mAccessMode; }
    const FbxLocalTime& GetCreationTime() const { return mCreationTime; }
    // "%04d-%02d-%02d %02d:%02d:%02d:%03d" of the creation time.
    FbxString GetCreationTimeText() const;

    // Path operations; each returns a scratch text valid until the next call.
    const char* GetRelativeFileName(const char* name);  // seen from the FBX file's folder
    const char* GetFullFileName(const char* name);      // relative name made absolute
    const char* GetRelativePath(const char* name);

    // ---- File lifecycle -------------------------------------------------
    // Creates a file by name (".fbx" appended unless the extension is fbx or
    // tmp). Version 5800, 6100, 7100-7400 stay; 7000 and 7099 become 7100;
    // anything else 7400. False with "Unable to create file %s" in the status.
    bool ProjectCreate(const char* name, FbxWriter* writer, int version, bool binary, bool encrypted);
    // The same on a caller's stream; nothing is renamed.
    bool ProjectCreateOnStream(FbxStream* stream, void* streamData, FbxWriter* writer, int version, bool binary,
                               bool encrypted);
    // Combined forms of older writers: create, head, a whole header
    // extension from info and the section start in one call. The version is
    // info's (none: 7400). True when everything was written.
    bool ProjectCreateWithHeader(const char* name, FbxWriter* writer, bool binary, bool encrypted,
                                 const FbxHeaderInfo* info);
    bool ProjectCreateOnStreamWithHeader(FbxStream* stream, void* streamData, FbxWriter* writer, bool binary,
                                         bool encrypted, const FbxHeaderInfo* info);
    // Into a caller's memory block of size bytes; a file that does not fit
    // fails with the status set. GetMemoryUsed tells the length written.
    bool ProjectCreateOnMemory(void* block, size_t size, FbxWriter* writer, bool binary, bool encrypted,
                               const FbxHeaderInfo* info);
    // By the name exactly as given (no extension rule), keeping the creation
    // time of the previous file; messages name it by folder and short name.
    bool ProjectCreateExactName(const char* name, FbxWriter* writer, bool binary, bool encrypted,
                                const FbxHeaderInfo* info);
    // Head, header extension and section start on a file already created.
    bool ProjectWriteHeaderAndSection(const FbxHeaderInfo* info);
    // Bytes written into the memory block of the last memory file, kept
    // after it is closed until the next create or open.
    size_t GetMemoryUsed() const { return mMemoryUsed; }
    // Ends the written content: in binary files the closing null record and
    // the footer (once). The stream stays open.
    bool ProjectClose();
    // Finishes like ProjectClose when needed, closes the stream and, for a
    // file created by name, puts it in place. False when anything failed
    // (the status says what); the target is then unchanged.
    bool CloseFile(long long value = 0, void* data = nullptr);
    // Per-file field state: sections, header flag, open field, blocks, text
    // position. Returns true.
    bool ResetFieldState();

    // ---- Head, header extension, section, footer ------------------------
    bool WriteHeader();
    void WriteHeaderExtensionBegin();
    void WriteHeaderExtension(const FbxHeaderInfo* info);
    void WriteHeaderExtensionEnd();
    void WriteHeaderExtensionBlock(const FbxHeaderInfo* info);  // begin, fields, end
    bool BeginSection();
    bool WriteFooter();
    // The NodeId password field of encrypted files, holding the password's
    // salted hash (never the password). Other files ignore a password (false,
    // nothing written), and so do text files, an empty password and a read
    // section's open block.
    bool SetPassword(const char* password);
    // Key text mixed into the password hash, written and checked alike;
    // kFbxPasswordKeyDefault unless set.
    void SetPasswordKey(const char* keyText);
    // Reading: true when the file carries no password or password is its
    // own (the protection is then lifted); else false with "Invalid
    // password" (code 5) in the status.
    bool AcceptPassword(const char* password);

    // ---- Fields ---------------------------------------------------------
    void FieldWriteBegin(const char* name);
    void FieldWriteEnd();
    void FieldWriteBlockBegin();
    void FieldWriteBlockEnd();
    // Begin name, string text, block begin, then a whole "Type" field when
    // type is not null.
    void FieldWriteObjectBegin(const char* name, const char* text, const char* type = nullptr);
    void FieldWriteObjectEnd();
    // A ";" line at the current depth (text files only).
    void WriteComment(const char* text);

    // ---- Values of the open field ---------------------------------------
    void FieldWriteC(char value);
    void FieldWriteB(bool value);
    void FieldWriteS(const char* value);
    void FieldWriteS(const FbxString& value);
    void FieldWriteF(float value);
    void FieldWriteFn(const float* values, int count);
    void FieldWriteF3(const float* values) { FieldWriteFn(values, 3); }
    void FieldWriteF4(const float* values) { FieldWriteFn(values, 4); }
    void FieldWriteD(double value);
    void FieldWriteDn(const double* values, int count);
    void FieldWriteD3(const double* values) { FieldWriteDn(values, 3); }
    void FieldWriteD4(const double* values) { FieldWriteDn(values, 4); }
    void FieldWriteI(int value);
    void FieldWriteUI(unsigned int value);
    void FieldWriteLL(long long value);
    void FieldWriteULL(unsigned long long value);
    void FieldWriteShort(short value);
    void FieldWriteUShort(unsigned short value);
    void FieldWriteByte(signed char value);
    void FieldWriteUByte(unsigned char value);
    // Ticks when the current section's version is above 2000, else seconds.
    void FieldWriteT(FbxTime value);
    void FieldWriteTimeSpan(const FbxTimeSpan& span);
    // Raw bytes: base64 in text files; at most GetMaxRawSize bytes.
    bool FieldWriteR(const void* data, int size);
    int GetMaxRawSize() const;
    // A whole file as raw bytes, by path or else by the second path; a path
    // already embedded in this file is not written again.
    bool FieldWriteEmbeddedFile(const char* path, const char* secondPath = nullptr);

    // Named forms: begin, value(s), end.
    void FieldWriteNamedC(const char* name, char value);
    void FieldWriteNamedB(const char* name, bool value);
    void FieldWriteNamedS(const char* name, const char* value);
    void FieldWriteNamedFbxString(const char* name, const FbxString& value);
    void FieldWriteNamedF(const char* name, float value);
    void FieldWriteNamedFn(const char* name, const float* values, int count);
    void FieldWriteNamedF3(const char* name, const float* values) { FieldWriteNamedFn(name, values, 3); }
    void FieldWriteNamedF4(const char* name, const float* values) { FieldWriteNamedFn(name, values, 4); }
    void FieldWriteNamedD(const char* name, double value);
    void FieldWriteNamedDn(const char* name, const double* values, int count);
    void FieldWriteNamedD3(const char* name, const double* values) { FieldWriteNamedDn(name, values, 3); }
    void FieldWriteNamedD4(const char* name, const double* values) { FieldWriteNamedDn(name, values, 4); }
    void FieldWriteNamedI(const char* name, int value);
    void FieldWriteNamedLL(const char* name, long long value);
    void FieldWriteNamedShort(const char* name, short value);
    void FieldWriteNamedUShort(const char* name, unsigned short value);
    void FieldWriteNamedByte(const char* name, signed char value);
    void FieldWriteNamedUByte(const char* name, unsigned char value);
    void FieldWriteNamedT(const char* name, FbxTime value);
    void FieldWriteNamedTimeSpan(const char* name, const FbxTimeSpan& span);
    void FieldWriteNamedR(const char* name, const void* data, int size);

    // ---- Arrays (FBX 7 mode only) ---------------------------------------
    // count tuples of tupleSize elements; tuple i starts stride * i bytes
    // after data (stride 0: packed). The file holds the elements packed.
    // Text: "*N {", a line "a: " with the elements, then "} ". Binary: type
    // letter, element count, encoding, payload length, payload (deflated
    // when compression is on and the array holds at least the minimum size
    // and 1024 bytes).
    void FieldWriteArrayC(int count, const signed char* data, int tupleSize = 1, int stride = 0);
    void FieldWriteArrayUC(int count, const unsigned char* data, int tupleSize = 1, int stride = 0);
    void FieldWriteArrayB(int count, const bool* data, int tupleSize = 1, int stride = 0);
    void FieldWriteArrayS16(int count, const short* data, int tupleSize = 1, int stride = 0);
    void FieldWriteArrayU16(int count, const unsigned short* data, int tupleSize = 1, int stride = 0);
    void FieldWriteArrayI(int count, const int* data, int tupleSize = 1, int stride = 0);
    void FieldWriteArrayUI(int count, const unsigned int* data, int tupleSize = 1, int stride = 0);
    void FieldWriteArrayLL(int count, const long long* data, int tupleSize = 1, int stride = 0);
    void FieldWriteArrayULL(int count, const unsigned long long* data, int tupleSize = 1, int stride = 0);
    void FieldWriteArrayF(int count, const float* data, int tupleSize = 1, int stride = 0);
    void FieldWriteArrayD(int count, const double* data, int tupleSize = 1, int stride = 0);
    // The shared checks; true when the array may be written.
    bool WriteArrayHeaderChecks(int count, const void* data, int tupleSize);
    // One contiguous run of the binary payload, raw or deflated; bytes
    // written (negated after a compressor failure).
    long long WriteByteRun(const void* bytes, size_t length, bool compress);

    // ---- Reading --------------------------------------------------------
    // Opens a file, recognises its head (binary or text), reads the header
    // extension (into info when given), checks the version (a version-7 file
    // needs FBX 7 mode) and finds the sections; selectFirstSection parses
    // section 0 for the field reads below. False with the cause in the status.
    bool ProjectOpen(const char* name, FbxReader* reader = nullptr, bool checkCRC = false,
                     bool selectFirstSection = true, FbxHeaderInfo* info = nullptr);
    bool ProjectOpenOnStream(FbxStream* stream, void* streamData, FbxReader* reader = nullptr,
                             bool checkCRC = false, bool selectFirstSection = true, FbxHeaderInfo* info = nullptr);
    // A caller's memory block whose first size bytes are a whole file (for a
    // file written into memory, GetMemoryUsed); access mode 2.
    bool ProjectOpenOnMemory(void* block, size_t size, FbxReader* reader = nullptr, bool checkCRC = false,
                             bool selectFirstSection = true, FbxHeaderInfo* info = nullptr);
    // The folder named like the file with the given extension (".fbd",
    // ".fbm") and "/" appended; empty when it does not exist, unless create
    // is set: then it is made with its missing parents ("Unable to create
    // directory %s" when that fails).
    FbxString GetSideFolder(const char* extension, bool create);
    int GetSectionCount() const { return mSectionVersions.GetCount(); }
    // Parses section index for the field reads; refused while one is current.
    bool SelectSection(int index);
    // As ProjectOpen by name, without the ".fbd" project layout and without
    // the head check: a file whose head is not recognised is read as a text
    // file of version 1000.
    bool ProjectOpenDirect(const char* name, FbxReader* reader = nullptr, bool checkCRC = false,
                           bool selectFirstSection = true, FbxHeaderInfo* info = nullptr);
    // A caller's open file, attached without ownership and read from its
    // start. Access mode 0 for a file opened to read, 1 to write or append,
    // 2 to read and update; a file without a usable mode is refused.
    bool ProjectOpenOnFile(FbxFile* file, FbxReader* reader = nullptr, bool checkCRC = false,
                           bool selectFirstSection = true, FbxHeaderInfo* info = nullptr);
    // Up to 16 bytes at the stream's position, which is kept; the count read.
    int PeekBytes(unsigned char bytes[16]);

    // ---- Further sections of an existing binary file ---------------------
    // Opens a plain binary file by name for a further section (access mode
    // 2); text and encrypted files are refused.
    bool ProjectOpenForUpdate(const char* name, FbxReader* reader = nullptr);
    // Starts a section after the file's last one, or in place of it
    // (replaceLast; never the first, which holds the header). The file is
    // copied under a temporary name up to there, a footer added when the
    // last section lacks one, and the section's identification written;
    // fields follow and CloseFile puts the file in place, so a failed update
    // leaves the file as it was. False with the status set.
    bool ProjectAddSection(bool replaceLast);

    // Moves a file saved under the temporary name (name with ".fbx" ensured,
    // then ".tmp") onto the target (name, ".fbx" appended unless it is the
    // extension) and removes a leftover ".fbd" folder of the target. True when
    // the file ends up under the target name; the message buffer (nothing is
    // written when size is 0) tells what failed.
    static bool ProjectSaveTemporaryFile(const char* name, char* message, int messageSize);

    // ---- Embedded media -------------------------------------------------
    // The folder extracted media go to, ending in '/': the one set by
    // SetMediaFolder, else the ".fbm" folder beside the file, else
    // <temp>/<Adler-32 of the lower-case full name>/<name>.fbm/. Missing
    // folders are made when create is set. The shared temp folder is made
    // 0700 and refused when it exists as a link or belongs to someone else.
    // Empty when no folder can be had.
    FbxString GetMediaFolderPath(bool create);
    // Writes the remaining raw values of the current field into the media
    // folder under the final part of fileName (empty, "." and ".." are
    // refused), in a numbered subfolder "1/", "2/", ... when that name was
    // already extracted from this file. An existing file is left as it is
    // and reported. absolutePath and relativePath (seen from the FBX file)
    // name the result.
    virtual bool FieldReadEmbeddedFile(const char* fileName, FbxString& absolutePath, FbxString& relativePath);
    // <media folder>templates/ and one subfolder for each dot-separated part
    // of name but the last, each made when missing; with resolveMediaFolder
    // the media folder is found or made first. Empty when a part is empty,
    // "." or "..", holds a separator, or a folder cannot be made.
    FbxString GetTemplatesFolder(const char* name, bool resolveMediaFolder);

    // Field access in the current block. Fields of one name are taken in file
    // order: FieldReadBegin finds the first one not yet ended.
    bool FieldReadBegin(const char* name);
    bool FieldReadBegin(const char* name, int occurrence);
    int FieldGetInstanceCount(const char* name) const;
    int FieldGetCount() const;
    const char* FieldGetName(int index) const;
    void FieldReadResetPosition();
    void FieldReadEnd();
    bool FieldReadIsBlock() const;
    bool FieldReadBlockBegin();
    void FieldReadBlockEnd();
    // Values left in the current field; all its values; the letter of the
    // next one ('S' when none; 'a' for a text array, 'T' for other text tokens).
    int FieldReadGetCount() const;
    int FieldReadGetValueCount() const;
    char FieldReadGetType() const;

    // The value under the cursor, which then moves on; 0, false or empty when
    // there is none. Binary numbers of one width share their letter whatever
    // their sign: signed reads extend the sign, unsigned reads take the
    // value's own width, so a number reads back as written by any read of
    // its sign at least as wide.
    char FieldReadC();
    const char* FieldReadS();
    int FieldReadI();
    long long FieldReadLL();
    unsigned long long FieldReadULL();
    float FieldReadF();
    double FieldReadD();
    bool FieldReadB();
    short FieldReadShort();
    unsigned short FieldReadUShort();
    unsigned int FieldReadUI();
    signed char FieldReadByte();
    unsigned char FieldReadUByte();
    // Raw bytes (base64 decoded in text files); valid until the next read.
    const void* FieldReadR(int* size);
    void FieldReadFn(float* values, int count);
    void FieldRead3F(float* values) { FieldReadFn(values, 3); }
    void FieldRead4F(float* values) { FieldReadFn(values, 4); }
    void FieldReadDn(double* values, int count);
    void FieldRead3D(double* values) { FieldReadDn(values, 3); }
    void FieldRead4D(double* values) { FieldReadDn(values, 4); }
    FbxTime FieldReadT();
    bool FieldReadTimeSpan(FbxTimeSpan& span);

    // Named forms: the first field of that name not yet ended gives its first
    // value (or values) and is ended; without one the default is returned
    // (the defaults copied, zeros when defaults is null).
    char FieldReadNamedC(const char* name, char defaultValue = 0);
    FbxString FieldReadNamedS(const char* name, const char* defaultValue = "");
    int FieldReadNamedI(const char* name, int defaultValue = 0);
    long long FieldReadNamedLL(const char* name, long long defaultValue = 0);
    unsigned long long FieldReadNamedULL(const char* name, unsigned long long defaultValue = 0);
    float FieldReadNamedF(const char* name, float defaultValue = 0);
    double FieldReadNamedD(const char* name, double defaultValue = 0);
    bool FieldReadNamedB(const char* name, bool defaultValue = false);
    short FieldReadNamedShort(const char* name, short defaultValue = 0);
    unsigned short FieldReadNamedUShort(const char* name, unsigned short defaultValue = 0);
    unsigned int FieldReadNamedUI(const char* name, unsigned int defaultValue = 0);
    signed char FieldReadNamedByte(const char* name, signed char defaultValue = 0);
    unsigned char FieldReadNamedUByte(const char* name, unsigned char defaultValue = 0);
    FbxTime FieldReadNamedT(const char* name, FbxTime defaultValue = FbxTime());
    void FieldReadNamedFn(const char* name, float* values, const float* defaults, int count);
    void FieldReadNamedDn(const char* name, double* values, const double* defaults, int count);
    void FieldReadNamed3F(const char* name, float* values, const float* defaults)
    {
        FieldReadNamedFn(name, values, defaults, 3);
    }
    void FieldReadNamed4F(const char* name, float* values, const float* defaults)
    {
        FieldReadNamedFn(name, values, defaults, 4);
    }
    void FieldReadNamed3D(const char* name, double* values, const double* defaults)
    {
        FieldReadNamedDn(name, values, defaults, 3);
    }
    void FieldReadNamed4D(const char* name, double* values, const double* defaults)
    {
        FieldReadNamedDn(name, values, defaults, 4);
    }
    // The first value's raw bytes as FieldReadR gives them; defaultData and
    // defaultSize when the field is absent.
    const void* FieldReadNamedR(const char* name, int* size, const void* defaultData = nullptr, int defaultSize = 0);

    // The array under the cursor when it has the type's letter or is a text
    // array: its elements (valid until the next read) and their count;
    // otherwise null and 0.
    const double* FieldReadArrayD(int& count);
    const float* FieldReadArrayF(int& count);
    const int* FieldReadArrayI(int& count);
    const unsigned int* FieldReadArrayUI(int& count);
    const long long* FieldReadArrayLL(int& count);
    const unsigned long long* FieldReadArrayULL(int& count);
    const signed char* FieldReadArrayC(int& count);
    const unsigned char* FieldReadArrayUC(int& count);
    const short* FieldReadArrayS16(int& count);
    const unsigned short* FieldReadArrayU16(int& count);
    const bool* FieldReadArrayB(int& count);

private:
    struct ReadState;
    struct ReadValue;
    static void DestroyReadState(ReadState* state);
    // After the stream is open: head, header extension, version, sections;
    // a failure resets the object.
    bool OpenCommon(bool strict, FbxHeaderInfo* info, bool selectFirstSection, bool checkCRC = false);
    // Opens the named file for reading, then OpenCommon.
    bool OpenNamed(const FbxString& path, FbxReader* reader, bool strict, bool selectFirstSection,
                   FbxHeaderInfo* info, bool checkCRC = false);
    bool ReadOpenedFile(bool strict, FbxHeaderInfo* info, bool checkCRC);
    // Encrypted files: checks the file's CRC when asked, then deciphers the
    // body (which starts 160 bytes after clearEnd, the end of the clear
    // top level) in place; bodyStart tells where it starts.
    bool DecipherBody(std::string& file, size_t clearEnd, bool checkCRC, size_t& bodyStart);
    // Encrypted files: the clear top level's end, the key material and the
    // cipher layer over the stream; false with the status set.
    bool BeginEncryptedBody();
    bool ReadHeaderExtension(FbxHeaderInfo* info);
    // FileId, CreationTime and Creator at the start of a binary section.
    void WriteSectionIds();
    // The whole file as read; null when nothing was read.
    const std::string* ReadBytes() const;
    bool FindBinarySections();
    // SelectSection; with footerMayBeMissing, the last section may end the
    // file without its footer (an update writes it).
    bool SelectSectionChecked(int index, bool footerMayBeMissing);
    // The identification check of section 0 that an open for update shares
    // with the reader's open; the section is left unselected.
    bool CheckSectionForUpdate();
    // The occurrence-th field of that name (counting only fields not yet
    // ended when unendedOnly) becomes current with its cursor rewound.
    bool SelectField(const char* name, int occurrence, bool unendedOnly);
    ReadValue* NextValue();
    const ReadValue* PeekValue() const;
    template <class T>
    const T* ReadArray(int& count, char letter);

    struct BlockEntry
    {
        uint64_t mStart;
        uint64_t mEnd;
        uint32_t mValueCount;
        uint32_t mValueBytes;
    };
    enum { kBlockStackSize = 200 };

    friend struct FbxFieldIOArrayWriter;

    void FullReset();
    void CloseStream();
    // Steps shared by the creates: close, reset, a new stream, the clock.
    bool BeginCreate(bool binary, bool encrypted, int version, FbxWriter* writer, bool newClock);
    // Opens the temporary file beside the full name.
    bool CreateNamedFile();
    bool CanWrite() const;
    // Sets status code 1 after a stream error; the message carries the cause.
    bool CheckStreamError(const char* what = nullptr);
    void ReportStreamError(const char* what);
    void Write(const void* data, size_t size);
    void WriteText(const char* text) ;
    void WriteRepeated(char character, int count);
    void Wrap(int grownBy);
    void WriteWord32(uint32_t value);
    bool Patch(int level, uint64_t end);
    bool CheckOffset(uint64_t offset);
    void BinaryValueWritten(uint32_t bytes);
    // Text separator and open-field protocol of a single number value.
    void WriteNumberText(const char* text, int length);
    void WriteBinaryNumber(char letter, const void* bytes, int width);
    bool NumberPrologue();
    void NumberEpilogue();
    void WriteRawBase64(const void* data, size_t size);
    void WriteStringText(const char* value, size_t length);
    void WriteCommentText(const char* text);
    void WriteStringBinary(const char* value, size_t length);
    void WriteNullRecord();
    void CommitFile(bool written);
    void RemoveSideFolder();
    void DiscardOutputFile();
    template <class T>
    void WriteArray(int count, const T* data, int tupleSize, int stride, char letter);
    template <class T>
    void WriteArrayText(int count, const T* data, int tupleSize, int stride);
    template <class T>
    long long WriteArrayData(int count, const T* data, int tupleSize, int stride, bool compress);
    template <class T>
    long long WriteArrayDataSwapped(int count, const T* data, int tupleSize, int stride, bool compress);

    // Used when the caller gives no status.
    FbxStatus mOwnStatus;
    FbxStatus* mStatus;
    FbxFieldStream* mStream = nullptr;
    int mOpenValueCount = 0;
    int mBlockLevel = 0;
    BlockEntry mBlocks[kBlockStackSize];
    int mTextDepth = 0;
    int mWrapIndent = 0;
    int mTextColumn = 0;
    int mLineLimit = 120;
    FbxArray<long long> mSectionOffsets;
    FbxArray<int> mSectionVersions;
    int mCurrentSection = -1;
    int mHeaderWritten = 0;
    bool mModernVersion = false;
    bool mBinary = false;
    bool mBigEndian = false;
    bool mEncrypted = false;
    int mCacheSize = 8;
    bool mFbx7Mode = false;
    bool mCompressArrays = false;
    int mCompressMinSize = 1024;
    int mCompressLevel = 3;
    int mFileVersion = 7400;
    int mAccessMode = 0;
    FbxString mFolder;
    FbxString mFullName;
    FbxString mShortName;
    FbxString mMessageName;
    // The temporary file written beside the full name (through its
    // descriptor); null on a caller stream or memory.
    std::unique_ptr<VELDRUN::Platform::AtomicFile> mOutputFile;
    // A create by name: once the file is in place, the project folder that
    // an open by its name would read instead goes.
    bool mReplacesSideFolder = false;
    FbxWriter* mWriter = nullptr;
    FbxString mScratchPath;
    FbxString mMediaFolder;
    void* mAttachedObject = nullptr;
    FbxLocalTime mCreationTime;
    ClockProc mClock = nullptr;
    bool mPasswordProtected = false;
    // Read from the NodeId field of a protected file.
    FbxString mStoredPassword;
    FbxString mPasswordKey{kFbxPasswordKeyDefault};
    size_t mMemoryUsed = 0;
    // Paths compare with case: POSIX file names.
    FbxNameMap mEmbeddedNames{20, true};
    bool mNested = false;
    bool mExtracting = false;
    FbxReader* mReader = nullptr;
    ReadState* mRead = nullptr;
};
