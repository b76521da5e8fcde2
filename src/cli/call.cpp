#include "cli/call.hpp"

#include <exception>
#include <string>
#include <vector>

#include "cli/pointer.hpp"
#include "tildefmt/error.hpp"

namespace tildefmt::cli {

namespace {

CallOutcome output_lost(Output& out) {
  out.report_lost();
  return CallOutcome::output_lost;
}

// The formatter's diagnostic reads "FORMAT: MESSAGE, POS: "MARKED", ARGS:
// ..." when it has a position, MARKED being the control string that was
// running with "<--" at the place. That string is the file's text, or for a
// clause, body or iteration a piece cut out of it; an indirect string from
// the arguments is not in the file and gets no line of its own.
void point_at_error(const Control& control, Output& out) {
  static constexpr std::string_view k_head = "FORMAT: ";
  static constexpr std::string_view k_pos = ", POS: \"";
  static constexpr std::string_view k_mark = "<--";
  static constexpr std::string_view k_args = "\", ARGS: ";
  const std::string& d = *control.diagnostic;
  const std::size_t head = d.find(k_head);
  if (head == std::string::npos) return;
  const std::size_t from = head + k_head.size();
  const std::size_t pos = d.find(k_pos, from);
  std::string text;
  if (pos == std::string::npos) {
    std::size_t end = d.find(", ARGS: ", from);
    text = control.file_name + ": " + d.substr(from, end == std::string::npos ? end : end - from) + "\n";
  } else {
    const std::string message = d.substr(from, pos - from);
    const std::size_t marked = pos + k_pos.size();
    const std::size_t mark = d.find(k_mark, marked);
    const std::size_t args = mark == std::string::npos ? mark : d.find(k_args, mark + k_mark.size());
    if (args == std::string::npos) return;
    const std::string before = d.substr(marked, mark - marked);
    const std::string piece = before + d.substr(mark + k_mark.size(), args - mark - k_mark.size());
    const std::size_t at = piece == control.text ? 0 : control.text.find(piece);
    if (at == std::string::npos) {
      text = control.file_name + ": " + message + " (in a control string that is not in the file)\n";
    } else {
      text = pointed_message(control.file_name, control.text, at + before.size(), message);
    }
  }
  out.diagnostic(text);
}

}  // namespace

CallOutcome format_call(Runtime& rt, const Control& control, std::span<const Value> args, Output& out,
                        std::string_view where) {
  std::vector<Value> call;
  call.reserve(args.size() + 2);
  call.push_back(Value::boolean(true));
  call.push_back(control.value);
  if (control.diagnostic) control.diagnostic->clear();
  call.insert(call.end(), args.begin(), args.end());
  try {
    rt.call("format", call);
    return CallOutcome::ok;
  } catch (const Error& e) {
    // A write of the output failed; the formatter stopped there.
    if (out.lost()) return output_lost(out);
    out.report(std::string(where) + e.what());
    if (control.diagnostic) point_at_error(control, out);
  } catch (const std::exception& e) {
    if (out.lost()) return output_lost(out);
    out.report(std::string(where) + "internal error: " + e.what());
  }
  // Writing out the output before the messages may have failed.
  if (out.lost()) return output_lost(out);
  return CallOutcome::failed;
}

}  // namespace tildefmt::cli
