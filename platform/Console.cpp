#include "platform/Console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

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
