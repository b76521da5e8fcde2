// The host environment used alone, without the formatter: globals by name,
// the built-in registry, apply with its arity and nesting bound, the
// current ports and escapes.

#include "runtime/host_env.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "runtime/limits.hpp"
#include "tildefmt/port.hpp"
#include "tildefmt/printer.hpp"

namespace tildefmt::testing {
namespace {

// (twice f x) is (f (f x)), applied through the environment.
Value twice(HostEnv& env, std::span<const Value> a) {
  Value once = env.apply(a[0], {a[1]});
  return env.apply(a[0], {once});
}
const BuiltinEntry k_twice{"twice", &twice, 2, 2};

// (descend n) applies itself by name to n - 1 until n is 0, and returns 0.
Value descend(HostEnv& env, std::span<const Value> a) {
  std::int64_t n = a[0].fixnum_value();
  if (n == 0) return Value::fixnum(0);
  return env.apply(env.get("descend"), {Value::fixnum(n - 1)});
}
const BuiltinEntry k_descend{"descend", &descend, 1, 1};

// (invoke escape value) invokes the escape procedure with the value.
Value invoke(HostEnv& env, std::span<const Value> a) { return env.apply(a[0], {a[1]}); }
const BuiltinEntry k_invoke{"invoke", &invoke, 2, 2};

std::string error_of(HostEnv& env, const char* name, std::initializer_list<Value> args) {
  try {
    env.apply(env.get(name), args);
  } catch (const Error& e) {
    return e.what();
  } catch (const EscapeUnwind&) {
    return "unwound";
  }
  return "no error";
}

TEST(HostEnv, BindsAndAppliesProceduresByName) {
  HostEnv env;
  env.bind(k_twice);
  Value items = env.apply(env.get("list"), {Value::fixnum(1), Value::fixnum(2), Value::fixnum(3)});
  // The bound procedure applies a host procedure it is given.
  EXPECT_EQ(write_string(env.apply(env.get("twice"), {env.get("cdr"), items})), "(3)");
  EXPECT_EQ(write_string(env.apply(env.get("twice"), {env.get("char-upcase"), Value::character('q')})),
            "#\\Q");

  EXPECT_EQ(error_of(env, "twice", {env.get("cdr")}), "twice: wrong number of arguments (1 given)");
  EXPECT_EQ(error_of(env, "car", {Value::fixnum(1)}), "car: not a pair");
  EXPECT_EQ(error_of(env, "apply", {Value::fixnum(1), Value::null()}), "apply: not a procedure: 1");
  EXPECT_THROW(env.get("nope"), Error);
  EXPECT_EQ(env.lookup("nope"), nullptr);

  // Setting a name rebinds it; a new name gets a slot of its own.
  env.set("twice", env.get("car"));
  EXPECT_EQ(write_string(env.apply(env.get("twice"), {items})), "1");
  env.set("answer", Value::fixnum(42));
  EXPECT_EQ(write_string(env.get("answer")), "42");
  std::vector<std::string> names = env.global_names();
  EXPECT_EQ(names.back(), "answer");
  EXPECT_NE(std::find(names.begin(), names.end(), "twice"), names.end());
}

TEST(HostEnv, BoundsNestedApplicationsAndRecovers) {
  HostEnv env;
  env.bind(k_descend);
  EXPECT_EQ(write_string(env.apply(env.get("descend"), {Value::fixnum(limits::k_max_apply_depth - 1)})), "0");
  try {
    env.apply(env.get("descend"), {Value::fixnum(limits::k_max_apply_depth)});
    ADD_FAILURE() << "no error past the bound";
  } catch (const NestingLimitError& e) {
    EXPECT_STREQ(e.what(), "apply: too many nested procedure calls");
  }
  EXPECT_EQ(env.apply_depth, 0);
  EXPECT_EQ(write_string(env.apply(env.get("descend"), {Value::fixnum(3)})), "0");
}

TEST(HostEnv, WritesToItsCurrentPorts) {
  HostEnv env;
  Value out = open_output_string();
  env.set_current_output_port(out);
  env.apply(env.get("display"), {make_string("to the port")});
  EXPECT_EQ(get_output_string(out), "to the port");
  EXPECT_TRUE(eq(env.apply(env.get("current-output-port"), {}), out));
  EXPECT_THROW(env.set_current_error_port(Value::fixnum(1)), Error);
}

TEST(HostEnv, EscapesUnwindOnlyWithinTheirExtent) {
  HostEnv env;
  env.bind(k_invoke);
  std::uint64_t outer = env.open_escape();
  std::uint64_t inner = env.open_escape();
  Value to_outer = env.escape_procedure(outer);
  try {
    env.apply(env.get("invoke"), {to_outer, make_string("back")});
    ADD_FAILURE() << "the escape did not unwind";
  } catch (const EscapeUnwind& unwind) {
    EXPECT_EQ(unwind.call, outer);
    EXPECT_EQ(write_string(unwind.value), "\"back\"");
  }
  EXPECT_EQ(env.apply_depth, 0);
  env.close_escape();
  EXPECT_FALSE(env.escape_is_open(inner));
  EXPECT_TRUE(env.escape_is_open(outer));
  const char* too_late = "escape continuation invoked after its format call returned";
  EXPECT_EQ(error_of(env, "invoke", {env.escape_procedure(inner), Value::fixnum(1)}), too_late);
  // Another environment's escape is never this one's to take, even while
  // an escape of the same number is open there.
  HostEnv other;
  other.bind(k_invoke);
  ASSERT_EQ(other.open_escape(), outer);
  EXPECT_EQ(error_of(other, "invoke", {to_outer, Value::fixnum(1)}), too_late);
  env.close_escape();
  EXPECT_FALSE(env.any_escape_open());
  EXPECT_EQ(error_of(env, "invoke", {to_outer, Value::fixnum(1)}), too_late);
}

}  // namespace
}  // namespace tildefmt::testing
