/*
 * Helpers for tests that touch process-wide state or the file system. The scoped classes record
 * the old state in their constructor and put it back in their destructor, so they must outlive
 * whatever they change. They report problems with ADD_FAILURE instead of throwing, so the test
 * fails but keeps running. run_bounded forks a child, gathers its standard error through a pipe,
 * and kills the child at the deadline. The last helpers build files that are not cartridges.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace testsupport {

ScopedEnv::ScopedEnv(const char *name, const char *value) : name_(name) {
  const char *o = ::getenv(name);
  // The destructor needs had_ to tell a variable that was unset from one that was set to an empty
  // value.
  had_ = o != nullptr;
  if (o)
    old_ = o;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

TempDir::TempDir(const char *prefix) {
  const char *base = getenv("TMPDIR");
  // With TMPDIR unset or empty and the default prefix, this gives "/tmp/corvane-test-XXXXXX".
  // mkdtemp rewrites the Xs in place, so it needs the writable, NUL-terminated copy built next.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()))
    path = buf.data();
  else
    ADD_FAILURE() << "cannot make a scratch folder from " << tmpl;
}

TempDir::~TempDir() {
  if (path.empty())
    return;
  namespace fs = std::filesystem;
  std::error_code ec;
  // Folders made read-only by a test must become writable to be emptied.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  // remove_all runs even if the walk stopped on an error.
  fs::remove_all(path, ec);
}

ScopedWorkingDir::ScopedWorkingDir(const std::string &dir) {
  std::error_code ec;
  // If the current folder cannot be read, old_ stays empty and the destructor does not try to go
  // back.
  old_ = std::filesystem::current_path(ec).string();
  if (ec || chdir(dir.c_str()) != 0)
    ADD_FAILURE() << "cannot enter " << dir;
}

ScopedWorkingDir::~ScopedWorkingDir() {
  if (!old_.empty() && chdir(old_.c_str()) != 0)
    ADD_FAILURE() << "cannot return to " << old_;
}

std::string read_file(const std::string &path) {
  std::string data;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f)
    return data;
  char buf[65536];
  size_t n;
  // A read error ends the loop the same way end of file does, so the caller may get partial
  // content.
  while ((n = fread(buf, 1, sizeof buf, f)) > 0)
    data.append(buf, n);
  fclose(f);
  return data;
}

std::vector<uint8_t> read_file_bytes(const std::string &path) {
  std::string s = read_file(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

bool write_file(const std::string &path, const void *data, size_t size) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f)
    return false;
  // With size 0 there is nothing to write, so an empty file counts as success. The fclose result
  // also counts, because buffered data can fail when it is flushed.
  bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

bool write_file(const std::string &path, const std::string &bytes) {
  return write_file(path, bytes.data(), bytes.size());
}

bool file_exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

std::string python_check(const std::string &script, const std::string &path) {
  // The script and the path are wrapped in single quotes for the shell, and standard error is
  // merged into the output that gets returned.
  std::string cmd = "python3 -c '" + script + "' '" + path + "' 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return "cannot run python3";
  std::string out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  return pclose(p) == 0 ? std::string() : (out.empty() ? "python3 failed" : out);
}

BoundedRun run_bounded(const std::function<int()> &fn, int seconds) {
  BoundedRun run;
  int fds[2];
  if (pipe(fds) != 0) {
    run.err = "cannot make a pipe";
    return run;
  }
  // Flushing before fork keeps buffered stdio output from being written twice, once by each
  // process.
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    run.err = "cannot fork";
    return run;
  }
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 2);
    close(fds[1]);
    const int code = fn();
    fflush(nullptr);
    // Only the low byte of an exit status survives. _exit skips atexit handlers and static
    // destructors in the child.
    _exit(code & 0xFF);
  }
  close(fds[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool open = true;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      run.finished = true;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    // Drains the pipe so a chatty child never blocks on a full one.
    struct pollfd p = {fds[0], POLLIN, 0};
    // Each wait lasts at most 50 ms, or whatever is left before the deadline. Once a read returns
    // end of file, the loop only polls waitpid every 10 ms.
    if (open && poll(&p, 1, left.count() < 50 ? (int)left.count() : 50) > 0) {
      char buf[4096];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n > 0) run.err.append(buf, (size_t)n);
      else open = false;
    } else if (!open) {
      usleep(10000);
    }
  }
  char buf[4096];
  ssize_t n;
  while (open && (n = read(fds[0], buf, sizeof buf)) > 0) run.err.append(buf, (size_t)n);
  close(fds[0]);
  // A child killed by signal 11 gives 139. After a timeout, finished is false and exit_code keeps
  // its -1.
  if (run.finished) run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

std::string plain_text(size_t size) {
  std::string text;
  while (text.size() < size) text += "Notes for the weekend: buy milk, call the plumber, water the plants.\n";
  // The sentence is repeated until the text is long enough, then cut to exactly `size` bytes. A
  // size of 0 gives an empty string.
  text.resize(size);
  return text;
}

std::vector<NotACartridge> not_cartridges(const char *text_name) {
  return {{"empty.sfc", "", "is empty (0 bytes)."},
          {"hundred.sfc", std::string(100, 'x'), "is too small to be a cartridge image: 100 bytes"},
          {text_name, plain_text(10240), "is too small to be a cartridge image: 10240 bytes"}};
}

}  // namespace testsupport
