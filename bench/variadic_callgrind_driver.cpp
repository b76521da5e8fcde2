// Makes one variadic scenario's call N times, tildefmt's or {fmt}'s, for
// counting instructions per call under callgrind
// (bench/callgrind_variadic.sh runs it twice and takes the difference, so
// start-up and the first calls drop out).
//
//   tildefmt_variadic_callgrind_driver S1v|S9|S10|S1v_fmt|S9_fmt CALLS
//
// S10 is S1v's call with the control string as a literal, checked at
// compile time.

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "tildefmt/format.hpp"

namespace {

// Keeps the output alive so no call is optimised away.
std::size_t g_sink = 0;

template <typename F>
void repeat(long calls, F&& f) {
  for (int i = 0; i < 3; ++i) f();  // the first sighting, then the plan
  for (long i = 0; i < calls; ++i) f();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s S1v|S9|S10|S1v_fmt|S9_fmt CALLS\n", argv[0]);
    return 2;
  }
  std::string_view scenario = argv[1];
  long calls = std::atol(argv[2]);
  std::string control = "~a items~%";
  std::string out;
  volatile int n = 42;
  if (scenario == "S1v") {
    repeat(calls, [&] { g_sink += tildefmt::format(tildefmt::runtime(control), int{n}).size(); });
  } else if (scenario == "S9") {
    repeat(calls, [&] {
      out.clear();
      tildefmt::format_to(out, "~a items~%", int{n});
      g_sink += out.size();
    });
  } else if (scenario == "S10") {
    repeat(calls, [&] { g_sink += tildefmt::format("~a items~%", int{n}).size(); });
  } else if (scenario == "S1v_fmt") {
    repeat(calls, [&] { g_sink += fmt::format(fmt::runtime("{} items\n"), int{n}).size(); });
  } else if (scenario == "S9_fmt") {
    repeat(calls, [&] {
      out.clear();
      fmt::format_to(std::back_inserter(out), fmt::runtime("{} items\n"), int{n});
      g_sink += out.size();
    });
  } else {
    std::fprintf(stderr, "unknown scenario %s\n", argv[1]);
    return 2;
  }
  return g_sink == 1 ? 1 : 0;
}
