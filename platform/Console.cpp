#include "platform/Console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/TextCodec.h"

namespace VELDRUN::Platform {

void ConsoleWriteLine(std::string_view utf8) {
  // One write per line, so a line from another thread never lands inside it.
  std::string line;
  line.reserve(utf8.size() + 1);
  line.append(utf8);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void ConsoleWriteVisibleLine(std::string_view text, bool keepFinalNewline) {
  // Bytes that are not UTF-8 (a stray code page 932 name) are replaced
  // rather than sent to the terminal as they are.
  std::string repaired;
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  if (!ascii) repaired = Utf16ToUtf8(Utf8ToUtf16(text.data(), text.size()));
  const std::string_view utf8 = ascii ? text : std::string_view(repaired);
  const size_t keep = keepFinalNewline && !utf8.empty() && utf8.back() == '\n' ? utf8.size() - 1 : utf8.size();
  auto control = [&](size_t i) -> int {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20 || c == 0x7F) return c;
    const unsigned char next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
    if (c == 0xC2 && next >= 0x80 && next <= 0x9F) return next;
    return -1;
  };
  bool plain = true;
  for (size_t i = 0; i < keep && plain; ++i) plain = control(i) < 0;
  if (plain) {
    ConsoleWriteLine(utf8);
    return;
  }
  static const char kHex[] = "0123456789abcdef";
  std::string line;
  line.reserve(utf8.size() + 16);
  for (size_t i = 0; i < utf8.size(); ++i) {
    const int c = i < keep ? control(i) : -1;
    if (c < 0) {
      line.push_back(utf8[i]);
      continue;
    }
    line += "\\x";
    line.push_back(kHex[c >> 4]);
    line.push_back(kHex[c & 15]);
    if (c >= 0x80) ++i;  // the C1 character's second byte
  }
  ConsoleWriteLine(line);
}

void ConsoleWaitKey() {
  std::fflush(stdout);
  // On a terminal, any single key ends the wait (not only Enter).
  termios saved;
  bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    terminal = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  unsigned char c;
  ssize_t n;
  do {
    n = ::read(STDIN_FILENO, &c, 1);
  } while (n < 0 && errno == EINTR);
  if (terminal) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace VELDRUN::Platform
