// Files from outside the program are opened in one place, the platform
// layer's regular-file reader, so a FIFO, a device or an oversized file is
// refused the same way at every door. This reads the sources and fails on
// any other way of opening a file for reading, so a new door cannot slip in
// beside the reader unnoticed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Opener {
  const char *what;
  std::regex pattern;
};

// Openers that read. Writers of the program's own output (fopen with "w" or
// "a", open with O_WRONLY) are not doors and are left alone.
const std::vector<Opener> &openers() {
  static const std::vector<Opener> list = {
      {"fopen for reading or with a mode that is not written out", std::regex(R"(\bfopen\s*\([^;]*,\s*(\"r|[A-Za-z_]))")},
      {"freopen", std::regex(R"(\bfreopen\s*\()")},
      {"a C++ input file stream", std::regex(R"(\b(std::)?(i|)fstream\b)")},
      {"open(2) for reading", std::regex(R"((^|[^_A-Za-z0-9.>])open(at)?\s*\([^;]*O_RDONLY)")},
      {"SDL's file reading", std::regex(R"(\bSDL_(LoadFile|IOFromFile)\s*\()")},
      {"stb_image reading a path", std::regex(R"(\bstbi_(load|info)\s*\()")},
      {"a file copy outside the bounded one", std::regex(R"(\b(copy_file|filesystem::copy|fs::copy)\s*\()")},
      {"the old general readers", std::regex(R"(\bplatform_(open_read|read_file|file_readable)\s*\()")},
  };
  return list;
}

// Reads that are not of outside files, each with the reason it may stay.
struct Allowed {
  const char *file;   // relative to src/
  const char *line;   // a piece of the line
  const char *why;
};
const Allowed kAllowed[] = {
    {"", "/proc/", "the kernel's own files about this process"},
    {"host/codegen/codegen_rebuild.cpp", "fopen(path, \"re\")", "/proc/<pid>/stat of the process the rebuild waits for"},
    {"runtime/cpu/tier2_capture.cpp", "open(from, O_RDONLY", "fsyncs the journal it just wrote before the rename; reads nothing"},
    {"runtime/cpu/tier2_capture.cpp", "O_DIRECTORY", "a folder opened to fsync the rename into it"},
};

bool allowed(const std::string &rel, const std::string &line) {
  for (const Allowed &a : kAllowed)
    if ((!*a.file || rel == a.file) && line.find(a.line) != std::string::npos) return true;
  return false;
}

TEST(OutsideFileOpeners, NoFileIsOpenedForReadingOutsideThePlatformReader) {
  const fs::path src = fs::path(CORVANE_SOURCE_DIR) / "src";
  ASSERT_TRUE(fs::is_directory(src)) << src;
  std::vector<std::string> found;
  size_t files = 0;
  for (const auto &entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".c" && ext != ".cpp" && ext != ".h") continue;
    const std::string rel = fs::relative(entry.path(), src).generic_string();
    if (rel.rfind("platform/", 0) == 0) continue;
    files++;
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); number++) {
      const std::string code = line.substr(0, line.find("//"));
      // std::regex is slow: only lines with a word that could start an opener are searched.
      bool maybe = false;
      for (const char *word : {"open", "stream", "SDL_", "stbi_", "copy"})
        maybe = maybe || code.find(word) != std::string::npos;
      if (!maybe) continue;
      for (const Opener &o : openers())
        if (std::regex_search(code, o.pattern) && !allowed(rel, code))
          found.push_back(rel + ":" + std::to_string(number) + ": " + o.what + ": " + line);
    }
  }
  EXPECT_GT(files, 100u);
  std::string list;
  for (const std::string &f : found) list += f + "\n";
  EXPECT_TRUE(found.empty()) << "files opened outside the platform's regular-file reader:\n" << list;
}

}  // namespace
