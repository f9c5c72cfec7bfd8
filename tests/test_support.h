// Helpers shared by the tests: temporary files and running the built binary.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace tensavg::testing {

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tensavg-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct RunResult {
  int status = -1;  // exit status, or -1 when the process did not exit normally
  std::string out;
  std::string err;
};

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

// Runs the tensavg binary with the arguments, in `workDir`, with stdin closed.
inline RunResult RunTensavg(const std::vector<std::string>& args,
                            const std::filesystem::path& workDir) {
  std::string cmd = "cd " + ShellQuote(workDir.string()) + " && " + ShellQuote(TENSAVG_BINARY);
  for (const auto& a : args) cmd += " " + ShellQuote(a);
  const std::string errPath = (workDir / ".stderr").string();
  cmd += " </dev/null 2>" + ShellQuote(errPath);
  RunResult r;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 65536> buf;
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) r.out.append(buf.data(), n);
  const int raw = pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.err = ReadFile(errPath);
  std::filesystem::remove(errPath);
  return r;
}

// The 30 rows of a --text file.
inline std::vector<std::string> TextRows(const std::string& textFile) {
  std::vector<std::string> rows;
  std::istringstream in(textFile);
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}

}  // namespace tensavg::testing
