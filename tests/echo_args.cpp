// Writes each of its arguments on a line of its own to the file named by the first, so a test
// sees exactly what a command line delivered to a program. Exits with 7.
#include <cstdio>

int main(int argc, char* argv[]) {
  if (argc < 2) return 2;
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 3;
  for (int i = 2; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
  std::fclose(out);
  return 7;
}
