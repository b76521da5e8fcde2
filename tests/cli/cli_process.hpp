#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace tildefmt::testing {

// What one run of a program printed and how it ended.
struct ProcessResult {
  int status = -1;  // exit status, or -1 if it did not exit normally
  std::string out;
  std::string err;
  // The child's peak resident set. A spawned child starts out sharing the
  // parent's memory, so the figure includes the parent's size at spawn.
  long peak_rss_kib = 0;
};

// A fresh path under /tmp, unique to this process; `what` ends the name.
std::string temp_path(const char* what);

// Runs `argv` (argv[0] is the program path) with `input` as standard
// input, waits for it and collects standard output and standard error.
ProcessResult run_process(const std::vector<std::string>& argv, std::string_view input = "");

// The same with standard input read from a file.
ProcessResult run_process_on_file(const std::vector<std::string>& argv, const std::string& input_path);

// Runs the built tildefmt tool with the given words after its name.
ProcessResult run_cli(const std::vector<std::string>& words, std::string_view input = "");
ProcessResult run_cli_on_file(const std::vector<std::string>& words, const std::string& input_path);

// Runs a shell command line with the built tool first on PATH.
ProcessResult run_shell(const std::string& command, std::string_view input = "");

// A running tildefmt tool whose standard input and output are pipes held by
// the test, for checking that output arrives before more input is sent.
class CliSession {
 public:
  explicit CliSession(const std::vector<std::string>& words);
  ~CliSession();
  CliSession(const CliSession&) = delete;
  CliSession& operator=(const CliSession&) = delete;

  void send(std::string_view text);
  // Reads standard output until `n` bytes arrived or `timeout` passed;
  // returns what arrived.
  std::string receive(std::size_t n, std::chrono::milliseconds timeout);
  // Closes standard input, waits for the exit and returns the status.
  int finish();

 private:
  int pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
};

}  // namespace tildefmt::testing
