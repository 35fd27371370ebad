#include "platform/Console.h"

#include <cstdio>

namespace VELDRUN::Platform {

void ConsoleWriteLine(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void ConsoleWaitKey() {
  std::fflush(stdout);
  (void)std::getchar();
}

}  // namespace VELDRUN::Platform
