#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/messages.hpp"
#include "support/test_support.hpp"

namespace tildefmt::testing {
namespace {

std::vector<Value> elements(Value list) {
  std::vector<Value> out;
  for (; list.is_pair(); list = cdr(list)) out.push_back(car(list));
  return out;
}

// The renderer that tests/data/nested_calls.scm describes: every symbol is
// rendered by a `format` call of its own, made while the outer call runs.
Value render_through_format(Runtime& rt, const Value& symbol_value) {
  const std::string name = display_string(symbol_value);
  const Value no = Value::boolean(false);
  auto format = [&rt](std::vector<Value> call) { return rt.call("format", call); };
  if (name == "up") return format({no, make_string("~:@(~a~)"), make_string(name)});
  if (name == "port") {
    Value p = open_output_string();
    format({p, make_string("[~a]"), make_string(name)});
    return make_string(get_output_string(p));
  }
  if (name == "out") {
    format({Value::boolean(true), make_string("(~a)"), make_string(name)});
    return make_string(name);
  }
  if (name == "bad" || name == "fail") {
    try {
      format({no, make_string("~q")});
    } catch (const Error&) {
      if (name == "fail") throw;
    }
    return make_string("?");
  }
  Value inner = format({no, make_string("<~a>"), make_string(name)});
  if (name == "args") return car(cdr(rt.get("format:args")));
  if (name == "buffer") return rt.get("format:output-buffer");
  if (name == "leave") return rt.apply(rt.get("format:error-continuation"), {symbol("left")});
  return inner;
}

// A `format` call made by a renderer has its own output and per-call
// globals; the outer call goes on with its own output, destination, case
// conversion, argument list and escape. The table is shared with the Gambit
// module's tests, so both give the same answers.
TEST(NestedCall, ARendererBuiltOnFormatLeavesTheOuterCallWhole) {
  std::ifstream file(std::string(TILDEFMT_SOURCE_DIR) + "/tests/data/nested_calls.scm");
  ASSERT_TRUE(file) << "tests/data/nested_calls.scm not found";
  std::stringstream text;
  text << file.rdbuf();
  const std::vector<Value> rows = read_all(text.str());
  ASSERT_GE(rows.size(), 10u);
  for (const Value& row_value : rows) {
    const std::vector<Value> row = elements(row_value);
    ASSERT_EQ(row.size(), 6u) << write_string(row_value);
    SCOPED_TRACE(write_string(row_value));
    Runtime rt;
    Value error_port = open_output_string();
    Value output_port = open_output_string();
    rt.set_current_error_port(error_port);
    rt.set_current_output_port(output_port);
    Runtime* self = &rt;
    rt.set("format:custom-types",
           list({cons(procedure("symbol?", [](auto a) { return Value::boolean(a[0].is_symbol()); }),
                      procedure("render", [self](auto a) { return render_through_format(*self, a[0]); }))}));
    const bool to_port = row[0].is_symbol();
    Value port = open_output_string();
    std::vector<Value> call{to_port ? port : row[0], row[1]};
    for (const Value& arg : elements(row[2])) call.push_back(arg);
    Value result;
    try {
      result = rt.call("format", call);
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), msg::host_error);
      result = symbol("error");
    }
    EXPECT_EQ(write_string(result), write_string(row[3]));
    EXPECT_EQ(get_output_string(port) + get_output_string(output_port), string_utf8(row[4]));
    EXPECT_EQ(get_output_string(error_port), string_utf8(row[5]));
  }
}

// With no custom type, a call made by a hook is written from its control
// string's plan (from its second use on), through the Scheme-level entry and
// through the variadic one; the running call's buffer, which such a call
// would otherwise reuse, and its state come through whole.
TEST(NestedCall, PlannedCallsFromAHookLeaveTheOuterCallWhole) {
  Runtime rt;
  Runtime* self = &rt;
  std::string inner;
  rt.set("format:pp", procedure("pp", [self, &inner](std::span<const Value> a) {
           inner += self->format("<~a>", a[0]);
           inner += string_utf8(self->call("format", {Value::boolean(false), make_string("[~a]"), a[0]}));
           return Value::unspecified();
         }));
  Value control = make_string("a~a~yb~(C~yD~)");
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    inner.clear();
    Value port = open_output_string();
    Value result = rt.call("format", {port, control, integer(i), integer(7), integer(8)});
    EXPECT_TRUE(eq(result, Value::boolean(true)));
    EXPECT_EQ(get_output_string(port), "a" + std::to_string(i) + "bcd");
    EXPECT_EQ(inner, "<7>[7]<8>[8]");
    EXPECT_EQ(write_string(rt.get("format:args")),
              "(#<output-port> \"a~a~yb~(C~yD~)\" " + std::to_string(i) + " 7 8)");
  }
}

}  // namespace
}  // namespace tildefmt::testing
