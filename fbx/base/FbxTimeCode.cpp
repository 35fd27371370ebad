// Hour:minute:second:frame time codes and the text form of times.
#include <cctype>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstring>

#include "fbx/base/FbxTime.h"

namespace {

// 64-bit products and sums wrap as the processor's do.
int64_t Mul(int64_t a, int64_t b)
{
    // Tick values from large time codes can overflow; doing the arithmetic in uint64_t makes it
    // wrap modulo 2^64 instead of being undefined, as FbxTime's own operators do.
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

int64_t Add(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

constexpr int64_t kNtscFrame = 1541078138;    // 29.97 fps
constexpr int64_t kNtscField = 770539069;     // half of it, also the 59.94 fps frame
constexpr int64_t kNtscSecond = 46232344140;  // 30 NTSC frames
constexpr int64_t kFilmFrame = 1926347673;    // 23.976 fps
constexpr int64_t kFilmField = 963173836;

int Resolve(int mode)
{
    return mode == FbxTime::Default ? FbxTime::GetGlobalTimeMode() : mode;
}

// Mode 7 and numbers outside 1..17 have no time code; Default must be resolved before this test.
bool TimeCodeMode(int mode)
{
    return mode >= 1 && mode < FbxTime::TimeModeCount && mode != FbxTime::Frames30_DROP;
}

int ResolveProtocol(int protocol)
{
    return protocol == FbxTime::DefaultProtocol ? FbxTime::GetGlobalTimeProtocol() : protocol;
}

bool IsInfinite(int64_t ticks)
{
    return ticks == FbxTimeInfinite;
}

// INT64_MIN + 1 counts too because FbxTimeSpan::SetInfinite stores it as the earliest time.
bool IsMinusInfinite(int64_t ticks)
{
    return ticks == FbxTimeMinusInfinite || ticks == FbxTimeMinusInfinite + 1;
}

// Floor division with the remainder in 0..divisor-1.
int64_t FloorDivide(int64_t value, int64_t divisor, int64_t& remainder)
{
    // C++ division truncates toward zero, so a negative remainder steps the quotient down one: -5
    // by 3 gives quotient -2 and remainder 1, and negative times get negative hours with a
    // positive remainder.
    int64_t quotient = value / divisor;
    remainder = value % divisor;
    if (remainder < 0)
    {
        --quotient;
        remainder += divisor;
    }
    return quotient;
}

} // namespace

// ---------------------------------------------------------------------------
// Composition

void FbxTime::SetTime(int hours, int minutes, int seconds, int64_t frames, int fields, int mode)
{
    mode = Resolve(mode);
    // Total seconds in 64 bits; each mode below adds frames and fields on top of it.
    int64_t s = static_cast<int64_t>(hours) * 3600 + static_cast<int64_t>(minutes) * 60 + seconds;
    int64_t realSeconds = Mul(s, FbxTicksPerSecond);
    switch (mode)
    {
    case Frames120:
    case Frames100:
    case Frames60:
    case Frames50:
    case Frames48:
    case Frames1000:
    case Custom:
        // These modes have a whole-tick frame, or for Custom a truncated one, so frames simply add
        // frames times one frame.
        mTime = Add(realSeconds, Mul(frames, GetOneFrameValue(mode)));
        break;
    case Frames96:
        // A 96 fps frame is 481105812.5 ticks, so frames / 2 adds back the half ticks: 2 frames
        // give 962211625.
        mTime = Add(Add(realSeconds, Mul(frames, 481105812)), frames / 2);
        break;
    case Frames72:
        // A 72 fps frame is 641474416 and two thirds ticks; frames * 2 / 3 adds the thirds,
        // truncated.
        mTime = Add(Add(realSeconds, Mul(frames, 641474416)), Mul(frames, 2) / 3);
        break;
    case Frames30:
        // Counts fields, 60 per second and two per frame plus the extra field, then multiplies by
        // the 769769300-tick field.
        mTime = Mul(Add(Add(Mul(s, 60), Mul(frames, 2)), fields), 769769300);
        break;
    case PAL:
        // Same as Frames30 with 50 fields per second and PAL's 923723160-tick field.
        mTime = Mul(Add(Add(Mul(s, 50), Mul(frames, 2)), fields), 923723160);
        break;
    case Frames24:
        mTime = Mul(Add(Mul(s, 24), frames), 1924423250);
        break;
    case NTSC_FullFrame:
        // An NTSC frame is exactly 1541078138.6 ticks (46186158000 * 1001 / 30000), so after
        // counting fields, frames * 6 / 10 restores the tenths the integer frame drops.
        mTime = Add(Mul(Add(Add(Mul(s, 60), Mul(frames, 2)), fields), kNtscField), Mul(frames, 6) / 10);
        break;
    case Frames5994:
        // Here a frame is kNtscField and a field half of that; seconds use 30 NTSC frames, and the
        // tenths correction is halved for the shorter frame.
        mTime = Add(Add(Add(Mul(s, kNtscSecond), Mul(fields, kNtscField) / 2), Mul(frames, kNtscField)),
                    Mul(frames, 6) / 10 / 2);
        break;
    case Film_FullFrame:
        // A film frame is 1926347673.25 ticks, so frames / 4 adds the quarter ticks.
        mTime = Add(Add(Mul(Add(Mul(s, 24), frames), kFilmFrame), Mul(fields, kFilmField)), frames / 4);
        break;
    case NTSC_DropFrame:
    {
        // Frame numbers 0 and 1 are skipped at the start of every minute
        // except each tenth.
        int64_t blocks = static_cast<int64_t>(hours) * 6 + minutes / 10;
        // A ten-minute block holds 1800 + 9 * 1798 = 17982 frames, the 35964 fields used below,
        // and blocks counts six of them per hour.
        int minute = minutes % 10;
        int64_t n;
        int64_t c;
        if (minute == 0)
        {
            n = Add(static_cast<int64_t>(seconds) * 30, frames);
            c = frames;
        }
        else
        {
            int64_t skipped = seconds == 0 ? 2 : 0;
            int64_t f = frames - skipped;
            if (f <= 0)
                f = 0;
            // Frames before this second within the minute: second 1 follows only the 28 frames
            // 2..29 of second 0.
            int64_t before = seconds == 0 ? 0 : (seconds == 1 ? 28 : static_cast<int64_t>(seconds) * 30 - 2);
            // Minute 0 of a block holds 1800 frames and each later one 1798. 00:01:00;02 gives n =
            // 1800 and c = 0, so the time is 1800 NTSC frames.
            n = Add(Add(1800 + static_cast<int64_t>(minute - 1) * 1798, before), f);
            c = Add(before, f);
        }
        // c feeds only the tenth-of-a-tick correction for frames counted inside the minute; whole
        // blocks and fields are added in kNtscField units.
        mTime = Add(Add(Mul(n, kNtscFrame), Mul(c, 6) / 10), Mul(Add(Mul(blocks, 35964), fields), kNtscField));
        break;
    }
    default:
        break; // mode 7 and unknown numbers leave the time unchanged
    }
}

void FbxTime::SetTime(int hours, int minutes, int seconds, int64_t frames, int fields, int residual, int mode)
{
    if (residual == 0)
    {
        SetTime(hours, minutes, seconds, frames, fields, mode);
        return;
    }
    // The residual is in hundredths of a frame: the ticks of that many whole frames are divided by
    // 100, rounding up. At Frames24, 50 gives (50 * 1924423250 + 99) / 100 = 962211625 ticks, half
    // a frame.
    FbxTime part;
    part.SetTime(0, 0, 0, residual, 0, mode);
    SetTime(hours, minutes, seconds, frames, fields, mode);
    mTime = Add(mTime, Add(part.mTime, 99) / 100);
}

// ---------------------------------------------------------------------------
// Decomposition

bool FbxTime::GetTime(int& hours, int& minutes, int& seconds, int& frames, int& fields, int& residual,
                      int mode) const
{
    // Outputs are zeroed first, so a false return leaves them all 0.
    hours = minutes = seconds = frames = fields = residual = 0;
    mode = Resolve(mode);
    if (!TimeCodeMode(mode))
        return false;

    int64_t rest;
    int64_t frame;
    int64_t field = 0; // 0 where fields are not counted
    bool hundredths = false;

    if (mode == NTSC_DropFrame)
    {
        frame = kNtscFrame;
        field = kNtscField;
        // An hour of drop-frame time is six blocks, 107892 frames.
        hours = static_cast<int>(FloorDivide(mTime, 107892 * kNtscFrame, rest));
        int64_t blocks = rest / (17982 * kNtscFrame);
        int64_t left = rest % (17982 * kNtscFrame);
        // Each minute after a block's first lost two frame numbers; adding them back lets
        // 1800-frame minutes split the rest. At left = 1800 frames, dropped is 1 and left becomes
        // 1802 frames: minute 1, frame 2.
        int64_t dropped = (left - 2 * kNtscFrame) / (1798 * kNtscFrame);
        left += 2 * dropped * kNtscFrame;
        minutes = static_cast<int>(blocks * 10 + left / (1800 * kNtscFrame));
        rest = left % (1800 * kNtscFrame);
        seconds = static_cast<int>(rest / (30 * kNtscFrame));
        rest %= 30 * kNtscFrame;
    }
    else
    {
        int64_t hour;
        int64_t minute;
        int64_t second;
        // NTSC and film times count hours, minutes and seconds in whole frames at 30 or 24 per
        // second, not in real seconds.
        if (mode == NTSC_FullFrame || mode == Frames5994)
        {
            hour = 108000 * kNtscFrame;
            minute = 1800 * kNtscFrame;
            second = kNtscSecond;
        }
        else if (mode == Film_FullFrame)
        {
            hour = 86400 * kFilmFrame;
            minute = 1440 * kFilmFrame;
            second = 24 * kFilmFrame;
        }
        else
        {
            hour = FbxTicksPerHour;
            minute = FbxTicksPerMinute;
            second = FbxTicksPerSecond;
            hundredths = mode != Frames30;
        }
        frame = GetOneFrameValue(mode);
        if (frame <= 0)
            return false;
        // Only these five modes report fields, a field being half the frame length, truncated.
        if (mode == Frames30 || mode == PAL || mode == NTSC_FullFrame || mode == Film_FullFrame ||
            mode == Frames5994)
            field = frame / 2;
        hours = static_cast<int>(FloorDivide(mTime, hour, rest));
        minutes = static_cast<int>(rest / minute);
        rest %= minute;
        seconds = static_cast<int>(rest / second);
        rest %= second;
    }

    // rest is never negative here, even for negative times, because the hours came from
    // FloorDivide.
    frames = static_cast<int>(rest / frame);
    rest %= frame;
    if (field)
    {
        // An odd frame length leaves one tick above two fields.
        fields = rest >= field ? 1 : 0;
        rest -= fields * field;
    }
    // Hundredths of a frame left after the field, and a second field adds 50: at Frames30 a rest
    // of 800000000 ticks is one field plus 30230700 ticks, giving residual 1 + 50 = 51.
    int64_t hundred = rest * 100 / frame;
    if (hundredths)
        hundred %= 100;
    residual = static_cast<int>(hundred) + (fields ? 50 : 0);
    return true;
}

int FbxTime::GetResidual(int mode) const
{
    int h, m, s, f, fields, residual;
    // The success flag is ignored; an unusable mode leaves residual at its zeroed 0.
    GetTime(h, m, s, f, fields, residual, mode);
    return residual;
}

bool FbxTime::IsDropFrame(int mode)
{
    return Resolve(mode) == NTSC_DropFrame;
}

char FbxTime::GetFrameSeparator(int mode)
{
    return IsDropFrame(mode) ? ';' : ':';
}

// ---------------------------------------------------------------------------
// Frame numbers

void FbxTime::SetFrame(int64_t frames, int mode)
{
    SetTime(0, 0, 0, frames, 0, mode);
}

void FbxTime::SetFramePrecise(double frames, int mode)
{
    // Ticks are frame length times the fractional count, saturating at the infinities; mode 7 or
    // an unknown mode has frame length 0 and so gives time 0.
    mTime = FbxSaturatedTicks(static_cast<double>(GetOneFrameValue(mode)) * frames);
}

FbxTime FbxTime::GetFramedTime(bool nearest) const
{
    // Always uses the current mode; count truncates toward zero, and previous is rebuilt through
    // SetTime so fractional-tick modes get their correction.
    int64_t frame = GetOneFrameValue(Default);
    int64_t count = frame ? mTime / frame : 0;
    FbxTime previous;
    previous.SetTime(0, 0, 0, count, 0, Default);
    if (!nearest)
        return previous;
    FbxTime next = previous + FbxTime(frame);
    return (next - *this).Get() <= (*this - previous).Get() ? next : previous;
}

// ---------------------------------------------------------------------------
// Text form

char* FbxTime::GetTimeString(char* buffer, size_t size, int element, int mode, int protocol) const
{
    if (!buffer || size == 0)
        return buffer;
    buffer[0] = 0;
    protocol = ResolveProtocol(protocol);
    bool negative = mTime < 0;

    // Every protocol other than SMPTE prints a frame count; the sign is written separately as "- "
    // before the magnitude.
    if (protocol != SMPTE)
    {
        long long count = GetFrameCount(mode);
        long long magnitude = count < 0 ? -count : count;
        const char* sign = negative ? "- " : "";
        switch (element)
        {
        case eResidual:
            if (IsInfinite(mTime))
                snprintf(buffer, size, "  ---");
            else if (IsMinusInfinite(mTime))
                snprintf(buffer, size, "- ---");
            else
                snprintf(buffer, size, "%s%lld%s", sign, magnitude, GetResidual(mode) ? "*" : "");
            break;
        // Element 6, past eResidual, adds the residual hundredths in parentheses, e.g. "12 (50)";
        // eHours and other values leave the buffer empty.
        case 6:
            if (IsInfinite(mTime))
                snprintf(buffer, size, "  --- (--)");
            else if (IsMinusInfinite(mTime))
                snprintf(buffer, size, "- --- (--)");
            else
                snprintf(buffer, size, "%s%lld (%02d)", sign, magnitude, GetResidual(mode));
            break;
        case eMinutes:
        case eSeconds:
        case eFrames:
        case eResidualMark:
            if (IsInfinite(mTime) || IsMinusInfinite(mTime))
                snprintf(buffer, size, "---");
            else
                snprintf(buffer, size, "%s%lld", sign, magnitude);
            break;
        default:
            break;
        }
        return buffer;
    }

    int h, m, s, f, fields, residual;
    if (!GetTime(h, m, s, f, fields, residual, mode))
        return buffer;
    char separator = GetFrameSeparator(mode);
    // Elements 1 to 6 print successively more of hours, minutes, seconds, frames and residual,
    // with ';' before the frames in drop-frame mode; 0 and other values print nothing.
    switch (element)
    {
    case 1:
        snprintf(buffer, size, "%03d", h);
        break;
    case 2:
        snprintf(buffer, size, "%03d:%02d", h, m);
        break;
    case 3:
        snprintf(buffer, size, "%03d:%02d:%02d", h, m, s);
        break;
    case 4:
        snprintf(buffer, size, "%03d:%02d:%02d%c%02d", h, m, s, separator, f);
        break;
    case 5:
        if (IsInfinite(mTime))
            snprintf(buffer, size, "---:--:--%c--", separator);
        else if (IsMinusInfinite(mTime))
            snprintf(buffer, size, "- ---:--:--%c--", separator);
        else
            snprintf(buffer, size, "%03d:%02d:%02d%c%02d%s", h, m, s, separator, f, residual ? "*" : "");
        break;
    case 6:
        if (IsInfinite(mTime))
            snprintf(buffer, size, "---:--:--%c-- (--)", separator);
        else if (IsMinusInfinite(mTime))
            snprintf(buffer, size, "- ---:--:--%c-- (--)", separator);
        else
            snprintf(buffer, size, "%03d:%02d:%02d%c%02d (%02d)", h, m, s, separator, f, residual);
        break;
    default:
        break;
    }
    if (negative && buffer[0])
        buffer[0] = '-';
    return buffer;
}

FbxString FbxTime::GetTimeString(int startElement, int endElement, int mode, int protocol) const
{
    FbxString text;
    protocol = ResolveProtocol(protocol);
    if (protocol == FrameCount)
    {
        // Prints the truncated absolute frame count, with '*' when part of a frame remains; the
        // '-' for negative times is added at the end.
        int64_t frame = GetOneFrameValue(mode);
        double x = frame ? static_cast<double>(mTime) / static_cast<double>(frame) : 0.0;
        double magnitude = std::fabs(x);
        char buffer[32];
        snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(magnitude));
        text = buffer;
        if (magnitude != std::floor(magnitude))
            text += '*';
    }
    else if (protocol == SMPTE)
    {
        int values[6];
        int& residual = values[5];
        if (!GetTime(values[0], values[1], values[2], values[3], values[4], residual, mode))
            return text;
        // An end before the start is raised to it, and a start outside 1..5 becomes eHours.
        if (endElement < startElement)
            endElement = startElement;
        if (startElement < 1 || startElement > 5)
            startElement = eHours;
        const char separator[2] = {GetFrameSeparator(mode), 0};
        char buffer[32];
        for (int element = startElement; element <= endElement && element <= eResidual; ++element)
        {
            // Separators are written only after earlier text, so starting at minutes gives "02:03"
            // with no leading colon.
            bool follows = !text.IsEmpty();
            switch (element)
            {
            case eHours:
                snprintf(buffer, sizeof buffer, "%03d", values[0]);
                break;
            case eMinutes:
            case eSeconds:
                snprintf(buffer, sizeof buffer, "%s%02d", follows ? ":" : "", values[element]);
                break;
            case eFrames:
                snprintf(buffer, sizeof buffer, "%s%02d", follows ? separator : "", values[3]);
                break;
            case eResidualMark:
                snprintf(buffer, sizeof buffer, "%s", residual ? "*" : "");
                break;
            case eResidual:
                snprintf(buffer, sizeof buffer, "%s(%02d)", follows ? " " : "", residual);
                break;
            }
            text += buffer;
        }
    }
    // Any protocol other than SMPTE and FrameCount leaves the text empty and so gets no sign.
    if (!text.IsEmpty() && mTime < 0)
        text = "-" + text;
    return text;
}

namespace {

// Reads "%d :%d :%d :%d :%d" into up to five values; returns how many were
// read. Values saturate instead of overflowing.
int ReadTimeCodeFields(const char* text, int values[5])
{
    const char* p = text;
    int count = 0;
    // "1 : 2:3" reads three values; reading stops at the first missing colon or non-digit, leaving
    // later values as the caller set them.
    for (; count < 5; ++count)
    {
        if (count > 0)
        {
            while (isspace(static_cast<unsigned char>(*p)))
                ++p;
            if (*p != ':')
                break;
            ++p;
        }
        while (isspace(static_cast<unsigned char>(*p)))
            ++p;
        bool negative = false;
        if (*p == '-' || *p == '+')
            negative = *p++ == '-';
        if (!isdigit(static_cast<unsigned char>(*p)))
            break;
        long long value = 0;
        while (isdigit(static_cast<unsigned char>(*p)))
        {
            // Digits past INT_MAX are consumed but not added, so the value stays within long long
            // before it is clamped.
            if (value < INT_MAX)
                value = value * 10 + (*p - '0');
            ++p;
        }
        if (value > INT_MAX)
            value = INT_MAX;
        values[count] = static_cast<int>(negative ? -value : value);
    }
    return count;
}

} // namespace

bool FbxTime::SetTimeString(const char* text, int mode, int protocol)
{
    if (!text)
        return false;
    size_t length = strlen(text);
    // Longer texts are refused, so the copy below, terminator included, fits the 25-byte buffer.
    if (length < 1 || length > 18)
        return false;
    if (!TimeCodeMode(Resolve(mode)))
        return false;
    protocol = ResolveProtocol(protocol);

    if (protocol != SMPTE)
    {
        double number = 0.0;
        int parsed = 0;
        // Accepts "12.25" or "12 (30)"; text starting with "(" or "-(" reads nothing and goes to
        // the residual-only form below.
        int read = sscanf(text, "%lf (%d)", &number, &parsed);
        if (read >= 1)
        {
            // Frame numbers beyond the tick range are refused.
            if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
                return false;
            double whole = std::trunc(number);
            int residual;
            if (read == 2)
                residual = text[0] == '-' ? -parsed : parsed;
            else
                residual = static_cast<int>(std::floor((number - whole) * 100.0 + 0.5));
            if (residual < 0)
                residual = -100 - residual;
            SetFrame(static_cast<int64_t>(whole), mode);
            if (residual != 0)
            {
                FbxTime part;
                part.SetTime(0, 0, 0, 0, 0, residual, mode);
                mTime = Add(mTime, part.mTime);
            }
            return true;
        }
        // "(30)" or "-(30)" sets the time to the residual alone; the minus form takes 100 from a
        // positive residual, so "-(30)" gives -70 hundredths.
        const char* p = text;
        bool negative = *p == '-';
        if (negative)
            ++p;
        int residual = 0;
        if (sscanf(p, "(%d)", &residual) != 1)
            return false;
        if (negative)
            residual = residual > 0 ? residual - 100 : residual + 100;
        FbxTime part;
        part.SetTime(0, 0, 0, 0, 0, residual, mode);
        mTime = part.mTime;
        return true;
    }

    char buffer[25];
    bool decimal = false;
    for (size_t i = 0; i <= length; ++i)
    {
        char c = text[i];
        // '.', '(' and ';' become field separators, so "001:02:03;04.5" reads as 1, 2, 3, 4, 5;
        // spaces, ')' and '-' pass through, and anything else rejects the text.
        if (c == '.' || c == '(' || c == ';')
        {
            decimal = decimal || c == '.';
            c = ':';
        }
        else if (c != 0 && c != ' ' && c != ')' && c != '-' && c != ':' && !isdigit(static_cast<unsigned char>(c)))
        {
            return false;
        }
        buffer[i] = c;
    }
    int values[5] = {0, 0, 0, 0, 0};
    if (ReadTimeCodeFields(buffer, values) < 1)
        return false;
    // After a '.', a single-digit fifth value counts tenths, so .5 becomes residual 50.
    if (decimal && values[4] < 10)
        values[4] *= 10;
    // Fields are never set from text, and missing trailing values stay 0.
    SetTime(values[0], values[1], values[2], values[3], 0, values[4], mode);
    return true;
}
