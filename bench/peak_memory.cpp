// Peak heap use of one large format call, next to the size of its output.
//
// Every allocation of the process goes through the counting operator new
// below, and GMP's through counting hooks, so the peak is exact: live heap
// bytes (as malloc_usable_size reports them) at their highest during the
// call, minus the live bytes just before it, when the arguments are already
// built. Prints one JSON object per line.
//
//   tildefmt_bench_memory            all probes
//   tildefmt_bench_memory S3 1000    one probe at another n

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gmp.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>

#include "bench_support.hpp"

namespace {

std::size_t g_live = 0;
std::size_t g_peak = 0;

void count_in(void* p) {
  if (p == nullptr) return;
  g_live += malloc_usable_size(p);
  if (g_live > g_peak) g_peak = g_live;
}

void count_out(void* p) {
  if (p != nullptr) g_live -= malloc_usable_size(p);
}

void* counted_malloc(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  count_in(p);
  return p;
}

void* counted_aligned(std::size_t n, std::align_val_t align) {
  auto a = static_cast<std::size_t>(align);
  void* p = std::aligned_alloc(a, (n + a - 1) / a * a);
  if (p == nullptr) throw std::bad_alloc();
  count_in(p);
  return p;
}

void counted_free(void* p) noexcept {
  count_out(p);
  std::free(p);
}

void* gmp_alloc(std::size_t n) { return counted_malloc(n); }
void* gmp_realloc(void* p, std::size_t, std::size_t n) {
  count_out(p);
  void* q = std::realloc(p, n);
  if (q == nullptr) std::abort();
  count_in(q);
  return q;
}
void gmp_free(void* p, std::size_t) { counted_free(p); }

}  // namespace

void* operator new(std::size_t n) { return counted_malloc(n); }
void* operator new[](std::size_t n) { return counted_malloc(n); }
void* operator new(std::size_t n, std::align_val_t a) { return counted_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted_aligned(n, a); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return counted_malloc(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }

namespace tildefmt::bench {
namespace {

long max_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Runs `call` once and prints its peak heap growth; `call` returns the
// output size in bytes.
void probe(const char* scenario, const char* row, std::size_t n, const std::function<std::size_t()>& call) {
  std::size_t before = g_live;
  g_peak = g_live;
  std::size_t output = 0;
  std::string error;
  try {
    output = call();
  } catch (const Error& e) {
    error = e.format_message() ? *e.format_message() : e.message();
  }
  std::size_t peak = g_peak - before;
  if (!error.empty()) {
    std::printf("{\"scenario\": \"%s\", \"row\": \"%s\", \"n\": %zu, \"error\": \"%s\"}\n", scenario, row, n,
                error.c_str());
  } else {
    std::printf(
        "{\"scenario\": \"%s\", \"row\": \"%s\", \"n\": %zu, \"output_bytes\": %zu, \"peak_bytes\": %zu, "
        "\"max_rss_kib\": %ld}\n",
        scenario, row, n, output, peak, max_rss_kib());
  }
  std::fflush(stdout);
}

std::size_t format_size(Runtime& rt, std::span<const Value> args) {
  Value out = rt.call("format", args);
  if (!out.is_string()) throw Error("format did not return a string");
  return string_length(out);
}

void joined_list(std::size_t n) {
  Runtime rt = quiet_runtime();
  std::vector<Value> args = format_args("~{~a~^, ~}", {integer_list(n)});
  probe("S3_joined_list", "tildefmt", n, [&] { return format_size(rt, args); });
  // A control string seen before is written from its plan. The first
  // call's result, still held as the output buffer, is let go first so it
  // does not count against the second call.
  rt.set("format:output-buffer", make_string(""));
  probe("S3_joined_list", "tildefmt_again", n, [&] { return format_size(rt, args); });
  std::vector<int> v = integers(n);
  probe("S3_joined_list", "fmt_join", n, [&] { return fmt::format("{}", fmt::join(v, ", ")).size(); });
}

void object_printer(std::size_t n) {
  Runtime rt = quiet_runtime();
  Value data = nested_list(n);
  std::vector<Value> args = format_args("~s", {data});
  probe("S5_object_printer", "tildefmt", n, [&] { return format_size(rt, args); });
  probe("S5_object_printer", "limit_write_string", n, [&] { return write_string(data).size(); });
}

}  // namespace
}  // namespace tildefmt::bench

int main(int argc, char** argv) {
  mp_set_memory_functions(gmp_alloc, gmp_realloc, gmp_free);
  std::string only = argc > 1 ? argv[1] : "";
  std::size_t n = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000;
  if (only.empty() || only == "S3") tildefmt::bench::joined_list(n);
  if (only.empty() || only == "S5") tildefmt::bench::object_printer(n);
  return 0;
}
