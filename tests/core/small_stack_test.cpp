#include <gtest/gtest.h>
#include <pthread.h>
#include <ucontext.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/limits.hpp"
#include "support/test_support.hpp"

namespace tildefmt::testing {
namespace {

// The smallest thread stack the library supports.
constexpr std::size_t k_small_stack = std::size_t{512} << 10;

// ThreadSanitizer's frames are several times larger than a normal build's
// (ASan's fit), so under it the nesting that must succeed gets a stack in
// proportion; the runaway cases keep the smallest stack everywhere.
#if defined(__SANITIZE_THREAD__)
constexpr std::size_t k_nesting_stack = 4 * k_small_stack;
#else
constexpr std::size_t k_nesting_stack = k_small_stack;
#endif

// Runs `work` on a fresh thread with a stack of `size` bytes.
void on_stack(std::size_t size, const std::function<void()>& work) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, size), 0);
  pthread_t thread;
  auto trampoline = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&work)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// What a runaway call ended with: the message of the tildefmt::Error that
// reached the caller, or "no error".
std::string runaway_error(Runtime& rt, const std::string& control, const Value& arg) {
  try {
    rt.set_current_error_port(open_output_string());
    rt.format(control, {arg});
  } catch (const Error& e) {
    return e.what();
  }
  return "no error";
}

// Each way a program's code can re-enter the formatter without end stops
// with a clear error on the smallest supported stack (even under ASan,
// whose frames are larger), and the Runtime works afterwards.
TEST(SmallStack, RunawayReentryEndsInAnErrorNotACrash) {
  struct Case {
    const char* what;
    std::function<void(Runtime&)> install;
  };
  const Case cases[] = {
      {"a custom renderer calling rt.format on its value",
       [](Runtime& rt) {
         Runtime* self = &rt;
         Value is_number =
             procedure("number?", [](std::span<const Value> a) { return Value::boolean(a[0].is_number()); });
         Value render = procedure("render", [self](std::span<const Value> a) {
           return make_string(self->format("<~a>", {a[0]}));
         });
         rt.set("format:custom-types", list({cons(is_number, render)}));
       }},
      {"a predicate calling rt.format on its value",
       [](Runtime& rt) {
         Runtime* self = &rt;
         Value again = procedure("again", [self](std::span<const Value> a) {
           self->format("~a", {a[0]});
           return Value::boolean(false);
         });
         rt.set("format:custom-types", list({cons(again, make_string("never"))}));
       }},
      {"format:out-str calling rt.format",
       [](Runtime& rt) {
         Runtime* self = &rt;
         rt.set("format:out-str", procedure("out", [self](std::span<const Value> a) {
                  self->format("~a", {a[0]});
                  return Value::unspecified();
                }));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    std::string after;
    on_stack(k_small_stack, [&] {
      Runtime rt;
      Value custom_types = rt.get("format:custom-types");
      Value out_str = rt.get("format:out-str");
      c.install(rt);
      error = runaway_error(rt, "~a", integer(1));
      rt.set("format:custom-types", custom_types);
      rt.set("format:out-str", out_str);
      after = rt.format("still ~a", {integer(2)});
    });
    // Whichever bound is met first: the stack left, or a depth count. Which
    // one that is depends only on the frame sizes the compiler chose.
    EXPECT_TRUE(error == "apply: too many nested procedure calls" ||
                error == "format: control string nested too deeply" ||
                error == "obj->string: custom types nest renderings too deeply for the stack" ||
                error == "obj->string: custom types nest renderings more than 200 levels deep")
        << error;
    EXPECT_EQ(after, "still 2");
  }
}

// The bound on nested runs is part of the behaviour, and holds on the
// smallest stack: the deepest nesting allowed runs, one more is the
// formatter's own error.
TEST(SmallStack, TheNestingLimitHoldsOnTheSmallestStack) {
  const std::size_t stack = k_nesting_stack;
  Outcome at;
  Outcome past;
  Outcome indirect;
  on_stack(stack, [&] {
    Runtime rt;
    at = run_format(rt, nested_conditionals(limits::k_max_run_depth - 1));
    past = run_format(rt, nested_conditionals(limits::k_max_run_depth));
    // Each ~@? runs the next argument as a control string: 300 levels.
    std::string args;
    for (int i = 0; i < 300; ++i) args += "\"~@?\" ";
    indirect = run_format(rt, "~@?", args);
  });
  EXPECT_TRUE(at.ok) << at.diagnostic;
  EXPECT_EQ(at.output, "x");
  EXPECT_FALSE(past.ok);
  EXPECT_EQ(past.diagnostic.rfind("FORMAT: control string nested too deeply, ARGS: (#f \"~1[~;", 0), 0U)
      << past.diagnostic;
  EXPECT_FALSE(indirect.ok);
  EXPECT_EQ(indirect.diagnostic.rfind("FORMAT: control string nested too deeply", 0), 0U)
      << indirect.diagnostic;
}

// A coroutine or fiber runs on a stack of its own, outside the thread's;
// the guard cannot measure it and must not take it for an exhausted one.
TEST(SmallStack, CodeOnAStackOfItsOwnIsNotStopped) {
  static std::string result;
  static ucontext_t caller;
  static ucontext_t fiber;
  std::vector<char> fiber_stack(std::size_t{1} << 20);
  ASSERT_EQ(getcontext(&fiber), 0);
  fiber.uc_stack.ss_sp = fiber_stack.data();
  fiber.uc_stack.ss_size = fiber_stack.size();
  fiber.uc_link = &caller;
  makecontext(
      &fiber,
      [] {
        try {
          Runtime rt;
          result = rt.format("~a and ~a", {integer(1), integer(2)});
        } catch (const Error& e) {
          result = e.what();
        }
      },
      0);
  ASSERT_EQ(swapcontext(&caller, &fiber), 0);
  EXPECT_EQ(result, "1 and 2");
}

}  // namespace
}  // namespace tildefmt::testing
