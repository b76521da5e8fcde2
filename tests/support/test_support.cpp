/*
 * Runs format calls for table tests and builds their data. run_format turns argument text into
 * values with read_all, calls format while a string port stands in for the runtime's error port,
 * and returns the outcome. expect_outputs and expect_diagnostics compare that outcome row by row.
 */
#include "support/test_support.hpp"

#include <gtest/gtest.h>

namespace tildefmt::testing {

// Built from the back so that each pair's tail exists already. With lead 1 and loop 2, the last
// pair points to the pair of 1, giving 0 1 2 1 2 and on. loop must be at least 1, or pairs[lead]
// lies past the end.
Value circular_list(std::size_t lead, std::size_t loop) {
  std::vector<Value> pairs(lead + loop);
  Value tail = Value::null();
  for (std::size_t i = pairs.size(); i-- > 0;)
    tail = pairs[i] = cons(integer(static_cast<std::int64_t>(i)), tail);
  set_cdr(pairs.back(), pairs[lead]);
  return pairs.front();
}

// For lead 1 and loop 2, step 5 gives 1 + (5 - 1) % 2 = 1. The first branch also keeps i - lead
// from wrapping when i is below lead.
std::int64_t circular_list_element(std::size_t i, std::size_t lead, std::size_t loop) {
  return static_cast<std::int64_t>(i < lead + loop ? i : lead + (i - lead) % loop);
}

std::vector<Value> read_all(std::string_view text) {
  // The reader takes exactly one datum, so read the sequence as a list.
  if (text.find_first_not_of(" \t\n") == std::string_view::npos) return {};
  // The newline ends a line comment that closes the text, which would otherwise swallow the
  // parenthesis.
  std::string wrapped = "(" + std::string(text) + "\n)";
  std::vector<Value> items;
  for (Value p = read(wrapped); p.is_pair(); p = cdr(p)) items.push_back(car(p));
  return items;
}

Outcome run_format(Runtime& rt, std::string_view control, std::string_view args_data,
                   const Value& destination) {
  Value saved_error = rt.current_error_port();
  Value err = open_output_string();
  rt.set_current_error_port(err);
  std::vector<Value> call{destination, make_string(control)};
  for (Value& v : read_all(args_data)) call.push_back(v);
  Outcome o;
  try {
    Value result = rt.call("format", call);
    o.ok = true;
    o.output = result.is_string() ? string_utf8(result) : write_string(result);
  } catch (const Error& e) {
    o.error = e.what();
  }
  o.diagnostic = get_output_string(err);
  // Done after the catch, so a call that failed with Error also gives the port back.
  rt.set_current_error_port(saved_error);
  return o;
}

void expect_outputs(Runtime& rt, const std::vector<FormatCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("control: ") + c.control + "  args: " + c.args);
    Outcome o = run_format(rt, c.control, c.args);
    EXPECT_TRUE(o.ok) << o.diagnostic << o.error;
    EXPECT_EQ(o.output, c.expected);
    EXPECT_EQ(o.diagnostic, "");
  }
}

void expect_diagnostics(Runtime& rt, const std::vector<FormatCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("control: ") + c.control + "  args: " + c.args);
    // The diagnostic ends with the call's arguments as ~a renders them (the
    // error path tests spell that tail out).
    std::vector<Value> call{Value::boolean(false), make_string(c.control)};
    for (Value& v : read_all(c.args)) call.push_back(v);
    // The list starts with #f and the control string, because the diagnostic shows the call's full
    // arguments.
    Value tail = rt.call("format", {Value::boolean(false), make_string("~a"), list(call)});
    std::string expected = diagnostic_line(c.expected, string_utf8(tail));
    Outcome o = run_format(rt, c.control, c.args);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, "format: error in argument parsing");
    EXPECT_EQ(o.diagnostic, expected);
  }
}

std::string diagnostic_line(std::string_view message, std::string_view args_text) {
  return "FORMAT: " + std::string(message) + ", ARGS: " + std::string(args_text) + "\n";
}

std::string nested_conditionals(int depth) {
  std::string c;
  // Depth 2 gives ~1[~;~1[~;x~]~]. Clauses count from 0, so the 1 picks the one after the empty
  // first clause.
  for (int i = 0; i < depth; ++i) c += "~1[~;";
  c += "x";
  for (int i = 0; i < depth; ++i) c += "~]";
  return c;
}

}  // namespace tildefmt::testing
