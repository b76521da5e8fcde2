// Makes one scenario's call N times through the public API, for counting
// instructions per call under callgrind (bench/callgrind.sh runs it twice
// and takes the difference, so start-up and the first calls drop out).
//
//   tildefmt_callgrind_driver S1|S2|S3|S5 CALLS

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "bench_support.hpp"

int main(int argc, char** argv) {
  using namespace tildefmt;
  using namespace tildefmt::bench;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s S1|S2|S3|S5 CALLS\n", argv[0]);
    return 2;
  }
  std::string_view scenario = argv[1];
  long calls = std::atol(argv[2]);
  Runtime rt = quiet_runtime();
  std::vector<Value> args;
  if (scenario == "S1") {
    args = format_args("~a items~%", {integer(42)});
  } else if (scenario == "S2") {
    args = format_args("~10a|~8d|~5,'0x~%", {make_string("name"), integer(1234567), integer(255)});
  } else if (scenario == "S3") {
    args = format_args("~{~a~^, ~}", {integer_list(1000)});
  } else if (scenario == "S5") {
    args = format_args("~s", {nested_list(1000)});
  } else {
    std::fprintf(stderr, "unknown scenario %s\n", argv[1]);
    return 2;
  }
  // Three warm-up calls: the first one is the control string's first
  // sighting, which the interpreter runs.
  std::uintptr_t sink = 0;
  for (int i = 0; i < 3; ++i) sink ^= rt.call("format", args).bits();
  for (long i = 0; i < calls; ++i) sink ^= rt.call("format", args).bits();
  return sink == 1 ? 1 : 0;
}
