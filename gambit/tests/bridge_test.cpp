// The C++ side of the Gambit bridge on its own: calls left while they wait
// for a Scheme procedure unwind completely, however many there are.

#include "bridge.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

struct BridgeDeleter {
  void operator()(tf_bridge* b) const { tf_bridge_free(b); }
};
using Bridge = std::unique_ptr<tf_bridge, BridgeDeleter>;

constexpr int k_format = 19;       // format:format
constexpr int k_custom_types = 6;  // format:custom-types
constexpr int k_kind_string = 7;   // TF_K_STRING

std::u32string text(const char* s) { return std::u32string(s, s + std::char_traits<char>::length(s)); }

// (format #f control x), or (format #f control '((1 x))) when `nested`.
int start_call(tf_bridge* b, const char* control, uint64_t& job, bool nested = false) {
  std::u32string c = text(control);
  std::u32string x = text("x");
  tf_begin_import(b, TF_ZONE_CALL);
  tf_call_arg(b, tf_in_constant(b, TF_FALSE));
  tf_call_arg(b, tf_in_string(b, reinterpret_cast<const uint32_t*>(c.data()), c.size()));
  int32_t arg = tf_in_symbol(b, reinterpret_cast<const uint32_t*>(x.data()), x.size());
  if (nested) {
    int32_t inner = tf_in_pair(b, tf_in_fixnum(b, 1), tf_in_pair(b, arg, tf_in_constant(b, TF_NULL)));
    arg = tf_in_pair(b, inner, tf_in_constant(b, TF_NULL));
  }
  tf_call_arg(b, arg);
  EXPECT_EQ(tf_end_import(b, TF_ZONE_CALL), TF_IMPORT_OK);
  return tf_run_fiber(b, k_format, &job);
}

std::string result_text(tf_bridge* b) {
  int32_t h = tf_out_result(b);
  if (tf_out_kind(b, h) != k_kind_string) return "<not a string>";
  std::u32string s(static_cast<std::size_t>(tf_out_integer(b, h)), U'\0');
  tf_out_chars(b, h, reinterpret_cast<uint32_t*>(s.data()));
  return std::string(s.begin(), s.end());
}

TEST(GambitBridge, CallsLeftWhileWaitingUnwindAndTheNextCallWorks) {
  Bridge bridge(tf_bridge_new());
  tf_bridge* b = bridge.get();
  // format:custom-types holds one pair of Scheme procedures (stand-ins: the
  // test answers for them).
  tf_begin_import(b, TF_ZONE_GLOBAL);
  int32_t predicate = tf_in_procedure(b);
  int32_t renderer = tf_in_procedure(b);
  int32_t types = tf_in_pair(b, tf_in_pair(b, predicate, renderer), tf_in_constant(b, TF_NULL));
  ASSERT_EQ(tf_end_import(b, TF_ZONE_GLOBAL), TF_IMPORT_OK);
  tf_set_global(b, k_custom_types, types);
  ASSERT_TRUE(tf_any_hook(b));

  auto leave_many = [&](int n) {
    for (int i = 0; i < n; ++i) {
      uint64_t job = 0;
      // Left two iterations deep, then left at the top.
      ASSERT_EQ(start_call(b, "~{~{~a~}~}", job, true), TF_REQUEST);
      tf_cancel(b, job);
      ASSERT_EQ(tf_jobs_running(b), 0);
      ASSERT_EQ(start_call(b, "<~a>", job), TF_REQUEST);
      ASSERT_EQ(tf_jobs_running(b), 1);
      tf_cancel(b, job);
      ASSERT_EQ(tf_jobs_running(b), 0);
      tf_pending_clear(b);
      tf_end_calls(b);
    }
  };
  leave_many(100);
  struct mallinfo2 before = mallinfo2();
  leave_many(1000);
  struct mallinfo2 after = mallinfo2();
  EXPECT_LT(after.uordblks, before.uordblks + 64 * 1024)
      << "heap grew by " << after.uordblks - before.uordblks;

  // A call that runs to its end: the predicate says yes, the renderer gives
  // the text.
  uint64_t job = 0;
  ASSERT_EQ(start_call(b, "<~a>", job), TF_REQUEST);
  tf_begin_import(b, TF_ZONE_CALL);
  int32_t yes = tf_in_constant(b, TF_TRUE);
  ASSERT_EQ(tf_end_import(b, TF_ZONE_CALL), TF_IMPORT_OK);
  ASSERT_EQ(tf_resume(b, job, tf_request_serial(b), yes), TF_REQUEST);
  std::u32string rendered = text("X");
  tf_begin_import(b, TF_ZONE_CALL);
  int32_t answer = tf_in_string(b, reinterpret_cast<const uint32_t*>(rendered.data()), rendered.size());
  ASSERT_EQ(tf_end_import(b, TF_ZONE_CALL), TF_IMPORT_OK);
  // An answer to a request already answered is refused.
  EXPECT_EQ(tf_resume(b, job, tf_request_serial(b) - 1, answer), TF_STALE);
  ASSERT_EQ(tf_resume(b, job, tf_request_serial(b), answer), TF_DONE);
  EXPECT_EQ(result_text(b), "<X>");
  tf_end_calls(b);
}

}  // namespace
