// Pretty-prints one big datum to standard output, through `pretty-print`
// or through `~y`, and reports the time of that one call on standard
// error. Run it under /usr/bin/time -v for the peak memory, and compare the
// outputs with md5sum.
//
//   tildefmt_bench_pretty SHAPE N VIA
//     SHAPE  lists   a list of N short lists (item i "leaf")
//            tree    a binary tree of fresh pairs N levels deep
//            deep    a datum nested N levels deep: (f (f ... 1) 1)
//     VIA    pp      (pretty-print datum)
//            y       (format #t "~y" datum)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tildefmt/tildefmt.hpp"

namespace {

using namespace tildefmt;

Value short_lists(long n) {
  Value all = Value::null();
  for (long i = n - 1; i >= 0; --i) {
    all = cons(list({symbol("item"), integer(i), make_string("leaf")}), all);
  }
  return all;
}

Value tree(long depth) {
  if (depth == 0) return symbol("leaf");
  return list({symbol("node"), tree(depth - 1), tree(depth - 1)});
}

Value deep(long depth) {
  Value v = Value::null();
  for (long i = 0; i < depth; ++i) v = list({symbol("f"), v, integer(1)});
  return v;
}

int usage() {
  std::fprintf(stderr, "usage: tildefmt_bench_pretty lists|tree|deep N pp|y\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage();
  std::string_view shape = argv[1];
  long n = std::strtol(argv[2], nullptr, 10);
  std::string_view via = argv[3];
  Value datum = shape == "lists"  ? short_lists(n)
                : shape == "tree" ? tree(n)
                : shape == "deep" ? deep(n)
                                  : Value();
  if (shape != "lists" && shape != "tree" && shape != "deep") return usage();
  if (via != "pp" && via != "y") return usage();
  Runtime rt;
  auto start = std::chrono::steady_clock::now();
  if (via == "pp") {
    rt.call("pretty-print", {datum});
  } else {
    rt.call("format", {Value::boolean(true), make_string("~y"), datum});
  }
  rt.call("force-output", {});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "%s %ld via %s: %.3f s\n", argv[1], n, argv[3], seconds);
  return 0;
}
