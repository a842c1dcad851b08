// Starts Clipvario exactly as the program does and prints one line when its window is on
// screen, then ends at once. The benchmark times it from process start.

#include <unistd.h>
#include <cstdio>

#include "app/Application.h"

int main(int argc, char* argv[]) {
  Form1Environment environment;
  environment.homePageChance = [] { return 50; };              // never a browser in a benchmark
  environment.programFolder = QStringLiteral(PROGRAM_FOLDER);  // with skin, cursor, samples
  return RunApplication(argc, argv, std::move(environment), [](Form1&) {
    std::fputs("shown\n", stdout);
    std::fflush(stdout);
    ::_exit(0);
  });
}
