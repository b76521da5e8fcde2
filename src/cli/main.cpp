#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "cli/call.hpp"
#include "cli/control_text.hpp"
#include "cli/exit_status.hpp"
#include "cli/modes.hpp"
#include "cli/options.hpp"
#include "cli/output.hpp"
#include "cli/usage.hpp"
#include "tildefmt/error.hpp"
#include "tildefmt/port.hpp"
#include "tildefmt/runtime.hpp"

namespace {

using namespace tildefmt::cli;

// How messages that point into the control file name it: `-` is standard
// input, shown as `<stdin>` (as `<control>` is the command line's text).
std::string control_file_label(const std::string& file) { return file == "-" ? "<stdin>" : file; }

int usage_error(Output& out, const std::string& message) {
  if (!message.empty()) out.report(message);
  std::fputs(k_usage_hint, stderr);
  return k_exit_usage;
}

int run(const std::vector<std::string>& words, Output& out) {
  auto parsed = parse_options(words);
  if (auto* e = std::get_if<UsageError>(&parsed)) return usage_error(out, e->message);
  const Options& options = std::get<Options>(parsed);
  if (options.action == Options::Action::help) {
    std::fputs(usage_text().c_str(), stdout);
    return k_exit_ok;
  }
  if (options.action == Options::Action::version) {
    std::fputs(version_text().c_str(), stdout);
    return k_exit_ok;
  }

  auto text = control_text(options);
  if (auto* e = std::get_if<UsageError>(&text)) return usage_error(out, e->message);
  if (options.action == Options::Action::check) {
    return run_check(std::get<std::string>(text),
                     options.control_file ? control_file_label(*options.control_file) : "<control>");
  }
  Control control;
  control.text = std::move(std::get<std::string>(text));
  try {
    control.value = tildefmt::make_string(control.text);
  } catch (const tildefmt::Error& e) {
    return usage_error(out, std::string("control string: ") + e.what());
  }

  tildefmt::Runtime rt;
  // `~!` forces the output port: the buffer is written out then.
  rt.set_current_output_port(
      tildefmt::open_output_callback([&out](std::string_view piece) { out.write(piece); },
                                     [&out] {
                                       if (!out.flush()) {
                                         throw tildefmt::Error("error writing standard output");
                                       }
                                     }));
  if (options.control_file) {
    // The diagnostic goes to standard error as it is written, and is kept
    // to find the place of the error in the file.
    control.file_name = control_file_label(*options.control_file);
    control.diagnostic = std::make_shared<std::string>();
    rt.set_current_error_port(
        tildefmt::open_output_callback([&out, kept = control.diagnostic](std::string_view piece) {
          out.diagnostic(piece);
          // One diagnostic is one line; a bound keeps a huge ARGS part small.
          constexpr std::size_t k_kept = std::size_t{1} << 24;
          if (kept->size() < k_kept) kept->append(piece.substr(0, k_kept - kept->size()));
        }));
  } else {
    control.file_name.clear();
    control.text.clear();
    rt.set_current_error_port(
        tildefmt::open_output_callback([&out](std::string_view piece) { out.diagnostic(piece); }));
  }
  return options.each ? run_each(rt, control, options, out) : run_single(rt, control, options, out);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  // The formatted output; --help, --version and --check print through stdio.
  Output out;
  int status = k_exit_failure;
  try {
    status = run(words, out);
  } catch (const std::exception& e) {
    out.report(std::string("internal error: ") + e.what());
  }
  if (!out.flush()) {
    out.report_lost();
    status = k_exit_failure;
  }
  if (std::fflush(stdout) != 0 && status == k_exit_ok) {
    out.report("error writing standard output");
    status = k_exit_failure;
  }
  return status;
}
