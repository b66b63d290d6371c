/*
 * Starts other programs with pipes on their standard streams and collects what they print and how
 * they end. startChild does the fork and exec for both users: runProcess feeds an input, gathers
 * both outputs and waits, all under one deadline, while ChildProcess keeps its pipes open for an
 * exchange line by line. While an exchange runs, a closed descriptor becomes -1, which takes it
 * out of the loops.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace norvask::testing {

namespace {

using Clock = std::chrono::steady_clock;

// An extra entry replaces the inherited one of the same name: with PATH=/a inherited and PATH=/b
// extra, the child gets only PATH=/b.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& x : extra) {
      if (std::string_view(x).substr(0, x.find('=')) == name) replaced = true;
    }
    if (!replaced) out.emplace_back(entry);
  }
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

// The result points into the strings of v, so v must outlive it unchanged. execve needs the
// closing null pointer.
std::vector<char*> pointers(std::vector<std::string>& v) {
  std::vector<char*> p;
  for (auto& s : v) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

int decodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // SIGKILL is 9, so a killed child reads as 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Starts exe with pipes for the descriptors asked for; the others inherit.
pid_t startChild(const std::string& exe, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, const std::string& workDir, int* in, int* out,
                 int* err) {
  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  // Close-on-exec drops the original pipe ends in the child, while the copies dup2 makes stay
  // open. Otherwise the child would hold the write end of its own input and never see it end.
  if ((in && pipe2(inPipe, O_CLOEXEC) != 0) || (out && pipe2(outPipe, O_CLOEXEC) != 0) ||
      (err && pipe2(errPipe, O_CLOEXEC) != 0)) {
    return -1;
  }
  std::vector<std::string> argv{exe};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envv = mergedEnvironment(env);
  // The lists are built before the fork because allocating in the child could hang on a heap lock
  // that another thread held.
  std::vector<char*> argp = pointers(argv);
  std::vector<char*> envp = pointers(envv);
  pid_t pid = fork();
  if (pid == 0) {
    if (in) dup2(inPipe[0], 0);
    if (out) dup2(outPipe[1], 1);
    if (err) dup2(errPipe[1], 2);
    // 126 reports a failed chdir and 127 a failed exec. _exit leaves buffers copied from the
    // parent unflushed, so nothing is printed twice.
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
    execve(exe.c_str(), argp.data(), envp.data());
    _exit(127);
  }
  if (in) {
    close(inPipe[0]);
    *in = inPipe[1];
  }
  if (out) {
    close(outPipe[1]);
    *out = outPipe[0];
  }
  if (err) {
    close(errPipe[1]);
    *err = errPipe[0];
  }
  return pid;
}

int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Never negative, since poll would take a negative time as no limit.
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

std::string selfExecutable() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

ProcessResult runProcess(const std::string& exe, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, std::string_view input, int timeoutMs,
                         const std::string& workDir) {
  ProcessResult result;
  int in = -1, out = -1, err = -1;
  pid_t pid = startChild(exe, args, env, workDir, &in, &out, &err);
  if (pid < 0) return result;
  // A write to a child that has gone then fails with EPIPE instead of ending this process. The
  // setting holds for the whole process.
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  if (input.empty()) {
    close(in);
    in = -1;
  } else {
    // poll only promises some room. A blocking write of a large input could stall while the child
    // itself waits for its output to be read.
    fcntl(in, F_SETFL, O_NONBLOCK);
  }
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (out >= 0 || err >= 0 || in >= 0) {
    pollfd fds[3];
    nfds_t n = 0;
    if (out >= 0) fds[n++] = {out, POLLIN, 0};
    if (err >= 0) fds[n++] = {err, POLLIN, 0};
    if (in >= 0) fds[n++] = {in, POLLOUT, 0};
    int left = remainingMs(deadline);
    if (left == 0) {
      result.timedOut = true;
      break;
    }
    int r = poll(fds, n, left);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) continue;
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in) {
        ssize_t w = write(in, input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // A lasting error such as EPIPE counts as everything written, so the input is closed just
        // below.
        if (w < 0 && errno != EAGAIN && errno != EINTR) written = input.size();
        if (written >= input.size()) {
          close(in);
          in = -1;
        }
        continue;
      }
      char buf[4096];
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        (fds[i].fd == out ? result.out : result.err).append(buf, static_cast<size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(fds[i].fd);
        (fds[i].fd == out ? out : err) = -1;
      }
    }
  }
  for (int fd : {in, out, err}) {
    if (fd >= 0) close(fd);
  }
  int status = 0;
  // Closed outputs do not mean the child has ended, so it is polled for until the same deadline.
  // After a timeout exitCode keeps its initial value.
  while (true) {
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      if (!result.timedOut) result.exitCode = decodeStatus(status);
      break;
    }
    if (result.timedOut || remainingMs(deadline) == 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return result;
}

ChildProcess::ChildProcess(const std::string& exe, const std::vector<std::string>& args,
                           const std::vector<std::string>& env) {
  signal(SIGPIPE, SIG_IGN);
  pid_ = startChild(exe, args, env, {}, &toChild_, &fromChild_, nullptr);
}

ChildProcess::~ChildProcess() {
  // A child that reads until end of input can now finish by itself; it gets two seconds before it
  // is killed.
  closeInput();
  if (pid_ > 0 && !reaped_ && wait(2000) == -1) kill();
  if (fromChild_ >= 0) close(fromChild_);
}

bool ChildProcess::readLine(std::string& line, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    // One read may bring several lines: after "a\nb\nc", a is returned now, b by the next call
    // without reading, and c waits for its newline.
    size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return true;
    }
    if (fromChild_ < 0) return false;
    pollfd fd{fromChild_, POLLIN, 0};
    int left = remainingMs(deadline);
    if (left == 0) return false;
    int r = poll(&fd, 1, left);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char buf[512];
    ssize_t got = read(fromChild_, buf, sizeof buf);
    if (got > 0) {
      pending_.append(buf, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      close(fromChild_);
      fromChild_ = -1;
    }
  }
}

bool ChildProcess::writeLine(std::string_view line) {
  if (toChild_ < 0) return false;
  std::string data(line);
  data += '\n';
  size_t done = 0;
  while (done < data.size()) {
    ssize_t w = write(toChild_, data.data() + done, data.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

void ChildProcess::closeInput() {
  if (toChild_ >= 0) {
    close(toChild_);
    toChild_ = -1;
  }
}

int ChildProcess::wait(int timeoutMs) {
  if (pid_ <= 0) return -1;
  // waitpid gives the status of an ended child only once, so later calls need the stored one.
  if (reaped_) return exitCode_;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    int status = 0;
    pid_t w = waitpid(pid_, &status, WNOHANG);
    if (w == pid_) {
      reaped_ = true;
      exitCode_ = decodeStatus(status);
      return exitCode_;
    }
    if (w < 0 && errno != EINTR) return -1;
    if (remainingMs(deadline) == 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void ChildProcess::kill() {
  // Once reaped, the number may belong to another process, which must not get the signal.
  if (pid_ <= 0 || reaped_) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  reaped_ = true;
  exitCode_ = decodeStatus(status);
}

}  // namespace norvask::testing
