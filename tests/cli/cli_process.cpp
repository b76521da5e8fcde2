/*
 * Starts child processes for the tests with posix_spawn, in two ways. The one-shot runners end up
 * in run_process_on_file, which gives the child files as its standard streams, waits, and then
 * reads back what it printed. CliSession holds pipes to a live child instead, so a test can
 * alternate send and receive, then call finish once. Both ways collect the child's exit through
 * wait_status.
 */
#include "cli/cli_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace tildefmt::testing {

namespace {

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The pointers lead into the strings of `argv`, so the caller must keep that vector alive and
// unchanged until the spawn call returns. The null at the end marks the end of the argument list.
std::vector<char*> c_argv(std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (auto& a : argv) out.push_back(a.data());
  out.push_back(nullptr);
  return out;
}

// The exit status, or -1 if the child did not exit normally; the child's
// peak resident set goes to `peak_rss_kib` when given.
int wait_status(int pid, long* peak_rss_kib = nullptr) {
  int raw = 0;
  rusage usage{};
  // A signal can interrupt the wait while the child still runs, so EINTR waits again; another
  // error gives -1 and leaves `peak_rss_kib` untouched.
  while (wait4(pid, &raw, 0, &usage) < 0) {
    if (errno != EINTR) return -1;
  }
  if (peak_rss_kib != nullptr) *peak_rss_kib = usage.ru_maxrss;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace

// Only builds a name and creates nothing. The process ID separates test programs running at the
// same time, and the counter separates calls with the same `what`.
std::string temp_path(const char* what) {
  static int counter = 0;
  return "/tmp/tildefmt_cli_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" + what;
}

ProcessResult run_process_on_file(const std::vector<std::string>& argv, const std::string& in_path) {
  // Files rather than pipes: no deadlock however much the child prints.
  std::string out_path = temp_path("out"), err_path = temp_path("err");
  // These actions take effect in the child before the program starts, so the test's own standard
  // streams are not redirected.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> args = argv;
  std::vector<char*> cargs = c_argv(args);
  pid_t pid = -1;
  // posix_spawn takes cargs[0] as a path and does not search PATH, so `argv` must hold at least
  // the program's path. It returns an error number; on failure `r.status` keeps its default of -1.
  int rc = posix_spawn(&pid, cargs[0], &actions, nullptr, cargs.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ProcessResult r;
  if (rc == 0) {
    r.status = wait_status(pid, &r.peak_rss_kib);
    r.out = slurp(out_path);
    r.err = slurp(err_path);
  } else {
    r.err = "spawn failed";
  }
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return r;
}

ProcessResult run_process(const std::vector<std::string>& argv, std::string_view input) {
  std::string in_path = temp_path("in");
  {
    // The inner scope closes the stream, so the input is written out before the child opens the
    // file.
    std::ofstream in(in_path, std::ios::binary);
    in.write(input.data(), static_cast<std::streamsize>(input.size()));
  }
  ProcessResult r = run_process_on_file(argv, in_path);
  std::remove(in_path.c_str());
  return r;
}

std::vector<std::string> cli_argv(const std::vector<std::string>& words) {
  std::vector<std::string> argv{TILDEFMT_CLI_PATH};
  argv.insert(argv.end(), words.begin(), words.end());
  return argv;
}

ProcessResult run_cli(const std::vector<std::string>& words, std::string_view input) {
  return run_process(cli_argv(words), input);
}

ProcessResult run_cli_on_file(const std::vector<std::string>& words, const std::string& input_path) {
  return run_process_on_file(cli_argv(words), input_path);
}

ProcessResult run_shell(const std::string& command, std::string_view input) {
  std::string dir = TILDEFMT_CLI_PATH;
  dir = dir.substr(0, dir.rfind('/'));
  // The assignment is a statement of its own, so it holds for the whole command line, pipelines
  // included. A tool at /b/bin/tildefmt puts /b/bin first.
  std::string line = "PATH='" + dir + "':\"${PATH:-/usr/bin:/bin}\"; " + command;
  return run_process({"/bin/sh", "-c", line}, input);
}

CliSession::CliSession(const std::vector<std::string>& words) {
  int in_pipe[2], out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // With its own copy of the writing end open, the child would never see the end of its input, and
  // finish would wait forever.
  posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  std::vector<std::string> args{TILDEFMT_CLI_PATH};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char*> cargs = c_argv(args);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, cargs[0], &actions, nullptr, cargs.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  // Once the test drops its copy of this writing end, receive can see the end of the output when
  // the child exits.
  close(out_pipe[1]);
  in_fd_ = in_pipe[1];
  out_fd_ = out_pipe[0];
  if (rc != 0) throw std::runtime_error("spawn failed");
  pid_ = pid;
}

CliSession::~CliSession() {
  if (in_fd_ >= 0) close(in_fd_);
  if (out_fd_ >= 0) close(out_fd_);
  // After finish `pid_` is -1 and nothing is left to kill. Otherwise the child is killed and then
  // waited for, so it does not remain as a zombie.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    wait_status(pid_);
  }
}

void CliSession::send(std::string_view text) {
  // A write may take only part of the text, so the rest is sent in further rounds.
  while (!text.empty()) {
    ssize_t n = write(in_fd_, text.data(), text.size());
    if (n <= 0) throw std::runtime_error("write to the tool failed");
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string CliSession::receive(std::size_t n, std::chrono::milliseconds timeout) {
  std::string got;
  // The deadline is set once, so `timeout` bounds the whole call and not each read.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (got.size() < n) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out_fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[4096];
    // Asks for no more than is still wanted, so later output stays in the pipe for the next call:
    // with n = 10 and 4 bytes received, at most 6 are read.
    ssize_t k = read(out_fd_, buf, std::min(sizeof buf, n - got.size()));
    if (k <= 0) break;
    got.append(buf, static_cast<std::size_t>(k));
  }
  return got;
}

int CliSession::finish() {
  // Closing the pipe tells the child that its input has ended. Receive long output before this
  // call, because a child blocked on a full output pipe cannot exit.
  close(in_fd_);
  in_fd_ = -1;
  int status = wait_status(pid_);
  // The process ID may be reused once the child is reaped, so the destructor must not signal it.
  pid_ = -1;
  return status;
}

}  // namespace tildefmt::testing
