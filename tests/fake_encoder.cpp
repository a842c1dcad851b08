// A fake encoder for the tests, run in place of the real one on every system. What it does is
// a list of steps carried at the end of its own file, after a marker line (FakeProgram() in
// support/Fixtures.h appends them), so the batch carries and places it like any encoder.
//
// One step a line; the last parameter takes the rest of the line. In every parameter $1..$9
// are the arguments, $last the last one, $pid this process and $NAME an environment variable.
//   log               appends the arguments, each followed by "|", and a line end to $FAKE_LOG
//   convert [PREFIX]  writes PREFIX ("converted:" when none) and the bytes of $2 to $last
//   write PATH TEXT   writes the text to the file; append PATH TEXT adds it at the end
//   remove PATH       removes the file, quietly
//   rename FROM TO    renames a file over another
//   copy FROM TO      writes the bytes of one file (FROM without blanks) to another
//   real-path PATH TO writes the path that PATH (without blanks) leads to, every link followed,
//                     to the file TO (Windows: the whole path, links as they are)
//   read-only PATH    takes the owner's write permission (the read-only attribute on Windows)
//   age PATH          dates the file's last change back to 2001-01-01
//   touch PATH        creates the file when it is not there
//   wait PATH         waits until the file exists
//   say TEXT          writes the text and a line end to standard error (\n, \r as escapes in
//                     the step, not in what a $ word brings)
//   tell TEXT         writes the text and a line end to standard output, as the encoder writes
//                     its progress there
//   exit CODE         ends with this exit code
//   hang              waits until it is ended
//   crash             ends as a crashed program does
//   allocate MB       takes MB megabytes of memory and writes to every page of it; where the
//                     system gives no more, says so as the encoder does and ends with 1
//   if-has WORD TEXT, if-file-has PATH TEXT, if-exists PATH, if-stdin-has
//                     the steps up to "end" run only when the word (the file's bytes) hold
//                     the text, when the file exists, or when a byte can be read from
//                     standard input
// Standard C++ only, but for the few calls below that name files and processes.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// Needs windows.h first.
#include <shellapi.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const char kMarker[] = "\n#clipvario-fake-steps\n";

#ifdef _WIN32

std::wstring Wide(const std::string& utf8) {
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring wide(size, L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), size);
  return wide;
}

std::string Utf8(const wchar_t* wide) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(size > 0 ? size - 1 : 0, '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

// The arguments as UTF-8: main's are in the ANSI code page and lose other letters.
std::vector<std::string> Arguments(int, char**) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

std::string OwnFile() {
  wchar_t path[32768];
  const DWORD size = ::GetModuleFileNameW(nullptr, path, 32768);
  return size > 0 && size < 32768 ? Utf8(path) : std::string();
}

std::FILE* Open(const std::string& path, const char* mode) {
  return ::_wfopen(Wide(path).c_str(), Wide(mode).c_str());
}

bool Exists(const std::string& path) {
  return ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Remove(const std::string& path) {
  ::DeleteFileW(Wide(path).c_str());
}

void Rename(const std::string& from, const std::string& to) {
  ::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING);
}

void MakeReadOnly(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES)
    ::SetFileAttributesW(Wide(path).c_str(), attributes | FILE_ATTRIBUTE_READONLY);
}

void Age(const std::string& path) {
  SYSTEMTIME then{};
  then.wYear = 2001;
  then.wMonth = 1;
  then.wDay = 1;
  FILETIME time;
  ::SystemTimeToFileTime(&then, &time);
  const HANDLE file = ::CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  ::SetFileTime(file, nullptr, &time, &time);
  ::CloseHandle(file);
}

std::string RealPath(const std::string& path) {
  std::vector<wchar_t> full(32768);
  const DWORD size = ::GetFullPathNameW(Wide(path).c_str(), 32768, full.data(), nullptr);
  return size > 0 && size < 32768 ? Utf8(full.data()) : std::string();
}

std::string OwnId() {
  return std::to_string(::GetCurrentProcessId());
}

std::string Variable(const std::string& name) {
  std::vector<wchar_t> value(32768);
  const DWORD size = ::GetEnvironmentVariableW(Wide(name).c_str(), value.data(), 32768);
  return size > 0 && size < 32768 ? Utf8(value.data()) : std::string();
}

bool StandardInputHasData() {
  char byte = 0;
  DWORD read = 0;
  return ::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &read, nullptr) && read == 1;
}

[[noreturn]] void Crash() {
  // What Windows reports when a program dies of an access violation.
  ::TerminateProcess(::GetCurrentProcess(), 0xC0000005);
  std::abort();
}

#else

std::vector<std::string> Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::string OwnFile() {
  return "/proc/self/exe";
}

std::FILE* Open(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

bool Exists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

void Remove(const std::string& path) {
  ::unlink(path.c_str());
}

void Rename(const std::string& from, const std::string& to) {
  std::rename(from.c_str(), to.c_str());
}

void MakeReadOnly(const std::string& path) {
  ::chmod(path.c_str(), 0444);
}

void Age(const std::string& path) {
  std::tm then{};
  then.tm_year = 101;
  then.tm_mday = 1;
  then.tm_isdst = -1;
  const timespec times[2] = {{std::mktime(&then), 0}, {std::mktime(&then), 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::string RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return std::string();
  const std::string resolved = real;
  std::free(real);
  return resolved;
}

std::string OwnId() {
  return std::to_string(::getpid());
}

std::string Variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

bool StandardInputHasData() {
  char byte = 0;
  return ::read(0, &byte, 1) == 1;
}

[[noreturn]] void Crash() {
  ::kill(::getpid(), SIGKILL);
  std::abort();
}

#endif

// Takes that much memory page by page; false, with the system's words, when it gives no more.
bool Allocate(unsigned long long megabytes) {
  std::vector<char*> blocks;
  bool enough = true;
  for (unsigned long long k = 0; k < megabytes && enough; ++k) {
    char* block = static_cast<char*>(std::malloc(1 << 20));
    if (!block) {
      std::fprintf(stderr, "Error while filtering: %s\n", std::strerror(ENOMEM));
      enough = false;
      break;
    }
    std::memset(block, 1, 1 << 20);
    blocks.push_back(block);
  }
  for (char* block : blocks) std::free(block);
  return enough;
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  if (std::FILE* file = Open(path, "rb")) {
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    std::fclose(file);
  }
  return bytes;
}

bool WriteAll(const std::string& path, const std::string& bytes, const char* mode) {
  std::FILE* file = Open(path, mode);
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// The steps after the last marker in this program's own file.
std::vector<std::string> Steps() {
  const std::string self = ReadAll(OwnFile());
  const size_t at = self.rfind(kMarker);
  std::vector<std::string> steps;
  if (at == std::string::npos) return steps;
  std::istringstream lines(self.substr(at + std::strlen(kMarker)));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) steps.push_back(line);
  return steps;
}

bool NameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// A parameter with its $ words replaced.
std::string Expand(const std::string& text, const std::vector<std::string>& arguments) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '$' || i + 1 == text.size() || !NameCharacter(text[i + 1])) {
      out += text[i];
      continue;
    }
    size_t end = i + 1;
    if (text[end] >= '1' && text[end] <= '9') {
      ++end;  // one digit, as the shell reads $1..$9
    } else {
      while (end < text.size() && NameCharacter(text[end])) ++end;
    }
    const std::string name = text.substr(i + 1, end - i - 1);
    if (name == "last") {
      out += arguments.size() > 1 ? arguments.back() : std::string();
    } else if (name == "pid") {
      out += OwnId();
    } else if (name[0] >= '1' && name[0] <= '9') {
      const size_t index = size_t(name[0] - '0');
      if (index < arguments.size()) out += arguments[index];
    } else {
      out += Variable(name);
    }
    i = end - 1;
  }
  return out;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 'r')) {
      out += text[++i] == 'n' ? '\n' : '\r';
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits "name first rest of the line" into the name and up to `count` parameters.
std::vector<std::string> Split(const std::string& line, size_t count) {
  std::vector<std::string> parts;
  size_t from = 0;
  while (parts.size() < count) {
    const size_t space = line.find(' ', from);
    if (space == std::string::npos) break;
    parts.push_back(line.substr(from, space - from));
    from = space + 1;
  }
  parts.push_back(line.substr(from));
  return parts;
}

void Pause() {
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = Arguments(argc, argv);
  const auto expand = [&](const std::string& text) { return Expand(text, arguments); };
  bool skipping = false;
  for (const std::string& line : Steps()) {
    const std::vector<std::string> step = Split(line, 2);
    const std::string& name = step[0];
    if (name == "end") {
      skipping = false;
      continue;
    }
    if (skipping) continue;
    if (name == "log") {
      std::string entry;
      for (size_t i = 1; i < arguments.size(); ++i) entry += arguments[i] + "|";
      WriteAll(Variable("FAKE_LOG"), entry + "\n", "ab");
    } else if (name == "convert") {
      const std::string prefix = step.size() > 1 ? Split(line, 1)[1] : "converted:";
      const std::string input = arguments.size() > 2 ? ReadAll(arguments[2]) : std::string();
      WriteAll(expand("$last"), prefix + input, "wb");
    } else if (name == "write" || name == "append") {
      WriteAll(expand(step.at(1)), expand(Unescape(step.size() > 2 ? step[2] : "")),
               name == "write" ? "wb" : "ab");
    } else if (name == "remove") {
      Remove(expand(Split(line, 1).at(1)));
    } else if (name == "rename") {
      Rename(expand(step.at(1)), expand(step.at(2)));
    } else if (name == "copy") {
      WriteAll(expand(step.at(2)), ReadAll(expand(step.at(1))), "wb");
    } else if (name == "real-path") {
      WriteAll(expand(step.at(2)), RealPath(expand(step.at(1))), "wb");
    } else if (name == "read-only") {
      MakeReadOnly(expand(Split(line, 1).at(1)));
    } else if (name == "age") {
      Age(expand(Split(line, 1).at(1)));
    } else if (name == "touch") {
      const std::string path = expand(Split(line, 1).at(1));
      if (!Exists(path)) WriteAll(path, "", "wb");
    } else if (name == "wait") {
      const std::string path = expand(Split(line, 1).at(1));
      while (!Exists(path)) Pause();
    } else if (name == "say") {
      const std::string text = expand(Unescape(Split(line, 1).at(1))) + "\n";
      std::fwrite(text.data(), 1, text.size(), stderr);
      std::fflush(stderr);
    } else if (name == "tell") {
      const std::string text = expand(Split(line, 1).at(1)) + "\n";
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
    } else if (name == "exit") {
      return std::atoi(step.at(1).c_str());
    } else if (name == "hang") {
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    } else if (name == "crash") {
      Crash();
    } else if (name == "allocate") {
      if (!Allocate(std::strtoull(step.at(1).c_str(), nullptr, 10))) return 1;
    } else if (name == "if-has") {
      skipping =
          expand(step.at(1)).find(expand(step.size() > 2 ? step[2] : "")) == std::string::npos;
    } else if (name == "if-file-has") {
      skipping = ReadAll(expand(step.at(1))).find(expand(step.size() > 2 ? step[2] : "")) ==
                 std::string::npos;
    } else if (name == "if-exists") {
      skipping = !Exists(expand(Split(line, 1).at(1)));
    } else if (name == "if-stdin-has") {
      skipping = !StandardInputHasData();
    } else {
      const std::string text = "fake encoder: unknown step: " + line + "\n";
      std::fwrite(text.data(), 1, text.size(), stderr);
      return 99;
    }
  }
  return 0;
}
