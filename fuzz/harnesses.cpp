#include "harnesses.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/module.hpp"
#include "expand.hpp"
#include "runtime/atom_text.hpp"
#include "runtime/limits.hpp"
#include "runtime/object.hpp"
#include "runtime/utf8.hpp"
#include "small_stack.hpp"
#include "tildefmt/tildefmt.hpp"

namespace tildefmt::fuzz {
namespace {

using detail::ObjectKind;

// The most work an accepted `format` input may ask for, counted as passes
// times characters per pass. Iteration counts, column widths and repeat
// counts are the user's to choose, and a 40-byte control string can
// legitimately ask for 10^12 characters; such inputs are skipped so the
// fuzzer reports real hangs instead of honest big requests (the big-input
// harnesses take them). At 10^7, two nested iterations of 100 passes over
// 725 characters under a case conversion passed, and their seven calls took
// over 10 s in the fuzzing build.
constexpr double k_max_work = 5e6;
// Passes of an iteration without a count.
constexpr double k_default_passes = 100;

void abort_with_report(const char* what, std::string_view detail) {
  std::fprintf(stderr, "tildefmt fuzz: %s\n%.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

FailureHandler failure_handler = abort_with_report;

[[noreturn]] void fail(const char* what, std::string_view detail) {
  failure_handler(what, detail);
  std::abort();
}

std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The big-input harnesses expand their input (expand.hpp) and run the
// ordinary bodies on the result without skipping inputs that ask for much
// work: the limits must then end every call within the time the work bound
// allows, and reading must take time linear in the text, otherwise the input
// is a finding. Times are the thread's CPU time, so a busy machine does not
// make findings.
bool big_inputs = false;

// How far an input may expand while fuzzing: long enough for quadratic work
// to show, short enough for the fuzzer to run many inputs.
constexpr std::size_t k_fuzzing_expansion_limit = std::size_t{2} << 20;
std::size_t expansion_limit = k_fuzzing_expansion_limit;

// Budgets are set for the fuzzing build (optimised, with sanitizers and
// coverage counters); an unoptimised sanitizer build, where the tests replay
// the corpus, runs the same work two to three times slower.
#ifdef NDEBUG
constexpr double k_build_slowdown = 1;
#else
constexpr double k_build_slowdown = 3;
#endif

// Big inputs run with a 64th of the work a call may do and of the output it
// may produce, so a call that runs into a bound ends within a second and the
// fuzzer tries many such calls; the bounds are the same code at any value.
constexpr std::uint64_t k_big_work_budget = limits::k_max_work_per_call / 64;
constexpr std::uint64_t k_big_output_budget = limits::k_max_output_per_call / 64;

// A unit of work takes at most about 1.4 ns in an optimised build (2^31
// units in 3 s at worst, limits.hpp), and the fuzzing build is about six
// times slower (a call that ran into the run bound took 1.1 s optimised and
// 6.6 s fuzzing). A call that takes six times what its budget stands for
// did work the budget does not count: three times was too little on a
// loaded machine, where six fuzzers on shared cores ran a 0.5 s call in
// 1.46 s of CPU time.
constexpr double k_seconds_per_unit = 1.4e-9 * 6 * k_build_slowdown;
constexpr double k_call_seconds = 6 * k_seconds_per_unit * static_cast<double>(k_big_work_budget);

// Reading, writing and printing a datum: a fixed allowance and a time per
// byte of text. The fuzzing build reads and prints 2 MB of the slowest shapes
// tried (a million quotes, long lists and vectors, a label referenced half a
// million times) at under 1.1 microseconds a byte, so only work that grows
// faster than the text exceeds five.
// Each line of arguments that does not read as a datum costs an exception,
// about 13 microseconds in the fuzzing build.
constexpr double k_text_seconds = 0.5 * k_build_slowdown;
constexpr double k_text_seconds_per_byte = 5e-6 * k_build_slowdown;
constexpr double k_text_seconds_per_line = 4e-5 * k_build_slowdown;

// A Runtime for one input, in the given mode or the one the environment
// names; with big inputs its bounds are lowered as above.
Runtime runtime_for_input(std::optional<InterpreterMode> mode = std::nullopt) {
  Runtime rt = mode ? Runtime(*mode) : Runtime();
  if (big_inputs) {
    Module& m = detail::RuntimeAccess::module(rt);
    m.budget.work_limit = k_big_work_budget;
    m.budget.output_limit = k_big_output_budget;
  }
  return rt;
}

// What a finding of the big-input harnesses shows of the expanded input, and
// its length.
std::string input_summary;
std::size_t input_bytes = 0;

// The time a call may take: its work budget's, and time linear in the
// input, for work before the first run (the plan of a long control string).
// A call that failed also wrote its diagnostic, which starts from a fresh
// work budget, and a piece of it that fails within that budget (arguments
// whose text is past it) is written again by a plain formatter with the same
// budget: three budgets in all. Data with shared parts reach that, as their
// text is past any budget.
double call_seconds(bool failed) {
  return (failed ? 3 : 1) * k_call_seconds + k_text_seconds +
         k_text_seconds_per_byte * static_cast<double>(input_bytes);
}

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Measures one step of a big-input harness, from its construction, against
// the time the step may take.
class Budget {
 public:
  explicit Budget(const char* what) : what_(what), start_(cpu_seconds()) {}

  void check(double allowed) const {
    if (!big_inputs) return;
    double spent = cpu_seconds() - start_;
    if (spent > allowed)
      fail(what_, std::to_string(spent) + " s of CPU time, allowed " + std::to_string(allowed) + " s\n" +
                      input_summary);
  }

  // For work on `bytes` of text (read, written or printed) in `lines` lines.
  void check_text(std::size_t bytes, std::size_t lines = 1) const {
    check(k_text_seconds + k_text_seconds_per_byte * static_cast<double>(bytes) +
          k_text_seconds_per_line * static_cast<double>(lines));
  }

 private:
  const char* what_;
  double start_;
};

constexpr const char* k_slow_call = "a call took longer than the work bound allows";

// Every pair and vector reachable from `roots`, each once.
std::vector<Value> containers(const std::vector<Value>& roots) {
  std::vector<Value> found;
  std::unordered_set<const detail::Object*> seen;
  std::vector<Value> stack(roots.begin(), roots.end());
  while (!stack.empty()) {
    Value v = std::move(stack.back());
    stack.pop_back();
    if (!v.is_pair() && !v.is_vector()) continue;
    if (!seen.insert(v.object()).second) continue;
    if (v.is_pair()) {
      stack.push_back(detail::as<detail::Pair>(v)->car);
      stack.push_back(detail::as<detail::Pair>(v)->cdr);
    } else {
      for (const Value& item : detail::as<detail::Vector>(v)->items) stack.push_back(item);
    }
    found.push_back(std::move(v));
  }
  return found;
}

// Every value reachable from `roots` that is neither a pair nor a vector,
// found by walking each container once.
std::vector<Value> atoms(const std::vector<Value>& roots) {
  std::vector<Value> found;
  auto keep = [&](const Value& v) {
    if (!v.is_pair() && !v.is_vector()) found.push_back(v);
  };
  for (const Value& v : roots) keep(v);
  for (const Value& c : containers(roots)) {
    if (c.is_pair()) {
      keep(detail::as<detail::Pair>(c)->car);
      keep(detail::as<detail::Pair>(c)->cdr);
    } else {
      for (const Value& item : detail::as<detail::Vector>(c)->items) keep(item);
    }
  }
  return found;
}

// Releases `roots` at the end of a scope, cycles included: reference
// counting cannot free a cycle, and data read with datum labels may hold
// one, so the leak checker would report it as a leak of the library. One
// walk from a vector of all the roots cuts every cycle they reach.
class CycleBreaker {
 public:
  explicit CycleBreaker(std::vector<Value>& roots) : roots_(roots) {}
  ~CycleBreaker() { break_cycles(vector(roots_)); }
  CycleBreaker(const CycleBreaker&) = delete;
  CycleBreaker& operator=(const CycleBreaker&) = delete;

 private:
  std::vector<Value>& roots_;
};

// Code points of `bytes`: UTF-8 where it is valid, otherwise each byte is
// one Latin-1 character, so every input yields a control string.
std::u32string decode(std::string_view bytes) {
  std::u32string out;
  try {
    utf8_decode(bytes, [&](char32_t c) { out.push_back(c); });
  } catch (const Error&) {
    out.assign(bytes.begin(), bytes.end());
    for (char32_t& c : out) c &= 0xFF;
  }
  return out;
}

Value string_of(const std::u32string& text) {
  Value s = detail::new_string(text.size());
  for (char32_t c : text) detail::as<detail::String>(s)->push_back(c);
  return s;
}

// The figures in a text that a directive could take as a count: digit runs
// and the code of a quoted character.
struct TextFigures {
  double largest = 0;
  int iterations = 0;       // opening braces
  bool takes_data = false;  // parameters or control strings from arguments
  double length = 0;        // characters of text, each of which a pass may write
};

void scan_figures(const std::u32string& text, TextFigures& f) {
  f.length += static_cast<double>(text.size());
  double run = 0;
  bool in_run = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= '0' && c <= '9') {
      run = (in_run ? run * 10 : 0) + (c - '0');
      in_run = true;
      f.largest = std::max(f.largest, run);
      continue;
    }
    in_run = false;
    if (c == '\'' && i + 1 < text.size()) f.largest = std::max(f.largest, static_cast<double>(text[i + 1]));
    if (c == '{') ++f.iterations;
    if (c == 'v' || c == 'V' || c == '?' || c == 'k' || c == 'K' || c == '{') f.takes_data = true;
  }
}

// The same figures for argument data: numbers, characters and the text of
// strings (which may serve as control strings).
void scan_figures(const std::vector<Value>& args, TextFigures& f) {
  for (const Value& v : atoms(args)) {
    if (v.is_fixnum()) {
      f.largest = std::max(f.largest, std::fabs(static_cast<double>(v.fixnum_value())));
    } else if (v.is_char()) {
      f.largest = std::max(f.largest, static_cast<double>(v.char_value()));
    } else if (v.has_kind(ObjectKind::bignum)) {
      f.largest = HUGE_VAL;
    } else if (v.has_kind(ObjectKind::flonum)) {
      double d = std::fabs(detail::as<detail::Flonum>(v)->d);
      f.largest = std::max(f.largest, std::isnan(d) ? 0.0 : d);
    } else if (v.is_string()) {
      const auto* s = detail::as<detail::String>(v);
      std::u32string text;
      for (std::size_t i = 0; i < s->size(); ++i) text.push_back(s->at(i));
      TextFigures inner;
      scan_figures(text, inner);
      f.largest = std::max(f.largest, inner.largest);
      f.iterations += inner.iterations;
      f.length += inner.length;
    }
  }
}

// The most text the harnesses print a datum as, outside big inputs. An
// input of a few kilobytes without shared parts writes as a few times its
// size; one with shared parts may write as any amount (each of 40 levels of
// labels doubling the text).
constexpr std::size_t k_max_written_bytes = std::size_t{1} << 20;

// Big inputs print with a 64th of the string limit, as they run with a 64th
// of the work and output bounds.
constexpr std::size_t k_big_print_bytes = limits::k_max_string_length / 64;

std::size_t print_bound() { return big_inputs ? k_big_print_bytes : k_max_written_bytes; }

enum class Print { write, display, pretty };

// The text of `v` as write_string, display_string or pretty_string gives
// it, or nothing past print_bound(): the same printer, which past the
// string limit ends with its "exceeds the limit" error, with a bound the
// harness can reach in a fraction of a second. Data with shared parts reach
// it: an acyclic datum of 800 bytes can write as 2^40 leaves.
std::optional<std::string> printed(const Value& v, Print how) {
  if (how == Print::pretty) return detail::pretty_string_within(v, print_bound());
  std::string text;
  if (!detail::append_datum_within_limit(text, v, how == Print::write, print_bound())) return std::nullopt;
  return text;
}

// How many parts (pairs, vector slots and atoms) the data come to when
// every shared part counts again wherever it occurs, as `~a` and `~s` print
// it; a reference back to a part that holds it (a cycle, which they label)
// counts once. Counted up to `cap`, in one walk of the distinct parts: a
// depth-first walk finds each part's place after everything it holds, then
// each part adds up what it holds, counting one for a part that comes later
// (an enclosing one). The host's `write` is no measure of this: it labels
// every shared part of a datum that has a cycle, so its text stays small
// where `~a` doubles with each level.
double expanded_parts(const std::vector<Value>& roots, double cap) {
  auto children = [](const Value& v) {
    if (v.is_pair())
      return std::vector<Value>{detail::as<detail::Pair>(v)->car, detail::as<detail::Pair>(v)->cdr};
    return detail::as<detail::Vector>(v)->items;
  };
  auto is_container = [](const Value& v) { return v.is_pair() || v.is_vector(); };
  std::unordered_map<const detail::Object*, std::size_t> order;  // place after what it holds
  std::vector<Value> finished;
  std::unordered_set<const detail::Object*> seen;
  struct Frame {
    Value v;
    std::vector<Value> items;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  for (const Value& root : roots) {
    if (!is_container(root) || !seen.insert(root.object()).second) continue;
    stack.push_back({root, children(root)});
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next < top.items.size()) {
        Value item = top.items[top.next++];
        if (is_container(item) && seen.insert(item.object()).second) stack.push_back({item, children(item)});
        continue;
      }
      order.emplace(top.v.object(), finished.size());
      finished.push_back(std::move(top.v));
      stack.pop_back();
    }
  }
  std::unordered_map<const detail::Object*, double> parts;
  for (std::size_t i = 0; i < finished.size(); ++i) {
    double total = 1;
    for (const Value& item : children(finished[i])) {
      if (!is_container(item)) {
        total += 1;
      } else {
        std::size_t at = order.at(item.object());
        total += at < i ? parts.at(item.object()) : 1;
      }
    }
    parts.emplace(finished[i].object(), std::min(total, cap));
  }
  double total = 0;
  for (const Value& root : roots) total += is_container(root) ? parts.at(root.object()) : 1;
  return std::min(total, cap);
}

// The most parts the arguments of an accepted input may come to. A 4 KB
// input without shared parts has a few thousand; one with shared parts may
// stand for any number, and `~a` prints them all, so such inputs are left
// to the big-input harnesses.
constexpr double k_max_expanded_parts = 1 << 18;

// Whether the input asks for at most k_max_work: every iteration may run
// `largest` (or the default 100) passes, and each pass may write its text
// once and `largest` characters for each of its directives. The data counts when the control string may take
// figures from it, or always with `data_counts`.
bool work_is_bounded(const std::u32string& control, const std::vector<Value>& args,
                     bool data_counts = false) {
  if (expanded_parts(args, 2 * k_max_expanded_parts) > k_max_expanded_parts) return false;
  TextFigures f;
  scan_figures(control, f);
  if (f.takes_data || data_counts) scan_figures(args, f);
  double per_pass = std::max(f.largest, 1.0) * std::max(f.length, 1.0);
  double passes = std::max(f.largest, k_default_passes);
  double work = per_pass;
  for (int i = 0; i < f.iterations && work <= k_max_work; ++i) work *= passes;
  return work <= k_max_work;
}

std::size_t code_points(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(
      utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The lines of a text, without their newlines.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = std::min(text.find('\n'), text.size());
    lines.push_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// What one line stands for: the datum it reads as, or with a runtime, for
// `@NAME`, the value of the global NAME. Nothing when it is neither.
std::optional<Value> line_value(std::string_view line, const Runtime* globals) {
  // A blank line reads as nothing; skipping it saves the reader's exception.
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) return std::nullopt;
  try {
    if (globals != nullptr && line.starts_with('@')) {
      line.remove_prefix(1);
      if (globals->is_bound(line)) return globals->get(line);
      return std::nullopt;
    }
    return read(line);
  } catch (const Error&) {
    return std::nullopt;
  }
}

// One datum per line; a line that does not read as a datum is no argument.
std::vector<Value> read_arguments(std::string_view text, const Runtime* globals = nullptr) {
  std::vector<Value> args;
  for (std::string_view line : lines_of(text))
    if (std::optional<Value> v = line_value(line, globals)) args.push_back(std::move(*v));
  return args;
}

enum class Destination { none, current_output, port, string };
constexpr Destination k_destinations[] = {Destination::none, Destination::current_output, Destination::port,
                                          Destination::string};
constexpr std::string_view k_prefix = "x=";

struct CallResult {
  bool ok = false;
  std::string text;  // what reached the destination, or the string result
  std::string diagnostic;
  std::string error;  // the host error's message
};

// One `format` call to `where`, checking what every call must do: a result of
// the destination's kind, and on an error nothing written to the destination
// port and any diagnostic in its fixed shape.
CallResult call_format(Runtime& rt, Destination where, const Value& control, const std::vector<Value>& args,
                       bool writes_current_output) {
  Value errors = open_output_string();
  Value current = open_output_string();
  rt.set_current_error_port(errors);
  rt.set_current_output_port(current);
  Value port = where == Destination::port ? open_output_string() : current;
  Value dest = where == Destination::none             ? Value::boolean(false)
               : where == Destination::current_output ? Value::boolean(true)
               : where == Destination::port           ? port
                                                      : make_string(k_prefix);
  std::vector<Value> call{dest, control};
  call.insert(call.end(), args.begin(), args.end());

  CallResult r;
  Value result;
  Budget budget(k_slow_call);
  try {
    result = rt.call("format", call);
    r.ok = true;
  } catch (const Error& e) {
    r.error = e.what();
  }
  budget.check(call_seconds(!r.ok));
  std::string& diagnostic = r.diagnostic = get_output_string(errors);
  bool to_port = where == Destination::current_output || where == Destination::port;
  if (!r.ok) {
    // Host errors (a rendering misuse) come without a diagnostic.
    if (!diagnostic.empty() && (diagnostic.rfind("FORMAT: ", 0) != 0 || diagnostic.back() != '\n'))
      fail("a diagnostic is not a FORMAT: line", diagnostic);
    if (to_port && !writes_current_output && !get_output_string(port).empty())
      fail("a failed call wrote to its destination", get_output_string(port));
    return r;
  }
  if (!diagnostic.empty()) fail("a successful call wrote to the error port", diagnostic);
  if (to_port) {
    if (!eq(result, Value::boolean(true))) fail("a port destination did not return #t", write_string(result));
    r.text = get_output_string(port);
  } else {
    if (!result.is_string()) fail("a string destination did not return a string", write_string(result));
    r.text = string_utf8(result);
    if (code_points(r.text) > limits::k_max_string_length)
      fail("a call returned more than the longest string", std::to_string(r.text.size()) + " bytes");
    if (where == Destination::string) {
      if (r.text.rfind(k_prefix, 0) != 0) fail("the destination string does not start the result", r.text);
      r.text.erase(0, k_prefix.size());
    }
  }
  if (where == Destination::string && string_utf8(dest) != k_prefix)
    fail("the destination string was changed", string_utf8(dest));
  return r;
}

// With a `format:abort` that returns, a call that failed through the error
// path writes the same diagnostic and returns #f; every other call does what
// it did with the built-in `format:abort`.
void check_returning_abort(Runtime& rt, const Value& control, const std::vector<Value>& args,
                           const CallResult& expected) {
  rt.set("format:abort",
         procedure("returning-abort", [](std::span<const Value>) { return Value::unspecified(); }));
  Value errors = open_output_string();
  rt.set_current_error_port(errors);
  rt.set_current_output_port(open_output_string());
  std::vector<Value> call{Value::boolean(false), control};
  call.insert(call.end(), args.begin(), args.end());
  Value result;
  bool threw = false;
  Budget budget(k_slow_call);
  try {
    result = rt.call("format", call);
  } catch (const Error&) {
    threw = true;
  }
  budget.check(call_seconds(threw));
  std::string diagnostic = get_output_string(errors);
  if (diagnostic != expected.diagnostic)
    fail("the diagnostic changed with a returning format:abort",
         expected.diagnostic + "\nversus " + diagnostic);
  if (expected.ok) {
    if (threw || !result.is_string() || string_utf8(result) != expected.text)
      fail("a returning format:abort changed a successful call", expected.text);
  } else if (!expected.diagnostic.empty()) {
    if (threw || !result.is_false())
      fail("a failed call did not return #f after format:abort returned", diagnostic);
  } else if (!threw) {
    fail("a host error was lost with a returning format:abort", write_string(result));
  }
}

}  // namespace

void set_failure_handler(FailureHandler handler) { failure_handler = handler ? handler : abort_with_report; }

int fuzz_read(const std::uint8_t* data, std::size_t size) {
  std::vector<Value> roots;
  CycleBreaker breaker(roots);
  Budget reading("reading took more than linear time");
  try {
    roots.push_back(read(as_text(data, size)));
  } catch (const Error&) {
    reading.check_text(size);
    return 0;
  }
  reading.check_text(size);
  // The printers walk what the reader built; they must manage any datum, in
  // time linear in the datum and what they print.
  for (Print how : {Print::display, Print::pretty}) {
    Budget printing("printing took more than linear time");
    std::optional<std::string> text = printed(roots.front(), how);
    printing.check_text(size + (text ? text->size() : print_bound()));
  }
  return 0;
}

namespace {

// Whether any string reachable from `args` holds a y or Y.
bool strings_hold_y(const std::vector<Value>& args) {
  for (const Value& v : atoms(args)) {
    if (!v.is_string()) continue;
    const auto* s = detail::as<detail::String>(v);
    for (std::size_t i = 0; i < s->size(); ++i)
      if (s->at(i) == U'y' || s->at(i) == U'Y') return true;
  }
  return false;
}

// The first line of an input of the format harness and the rest.
std::pair<std::string_view, std::string_view> split_control(std::string_view input) {
  std::size_t end = std::min(input.find('\n'), input.size());
  return {input.substr(0, end), input.substr(std::min(end + 1, input.size()))};
}

int format_input(std::string_view control_bytes, std::string_view argument_lines) {
  std::size_t size = control_bytes.size() + argument_lines.size();
  Budget reading("reading the arguments took more than linear time");
  std::u32string control_text = decode(control_bytes);
  std::vector<Value> args = read_arguments(argument_lines);
  CycleBreaker breaker(args);
  reading.check_text(
      size, static_cast<std::size_t>(std::count(argument_lines.begin(), argument_lines.end(), '\n')));
  if (!big_inputs && !work_is_bounded(control_text, args)) return 0;

  Value control = string_of(control_text);
  // `~Y` writes straight to the current output port, so its text may differ
  // between destinations and may stay written after an error. It may also
  // come from the arguments, as an iteration body or an indirect control
  // string, so a y in any string among them counts too. The strings are
  // found by walking the data, not by writing it: data with shared parts may
  // write as more than the string limit.
  bool writes_current_output = control_text.find_first_of(U"yY") != std::u32string::npos;
  Budget scanning("scanning the arguments took more than linear time");
  writes_current_output = writes_current_output || strings_hold_y(args);
  scanning.check_text(size);
  Runtime rt = runtime_for_input();
  CallResult first;
  for (Destination where : k_destinations) {
    // Big inputs may each take up to the work bound, so they go to the
    // string result and a port only: the second call is a repeated one.
    if (big_inputs && where != Destination::none && where != Destination::port) continue;
    CallResult r = call_format(rt, where, control, args, writes_current_output);
    if (where == Destination::none) {
      first = r;
    } else if (!writes_current_output && (r.ok != first.ok || r.text != first.text)) {
      fail("destinations disagree", (first.ok ? "ok: " : "failed: ") + first.text + "\nversus " +
                                        (r.ok ? "ok: " : "failed: ") + r.text);
    }
  }
  if (!big_inputs) check_returning_abort(rt, control, args, first);

  // A control text runs from its compiled form once it has one; that form
  // must do exactly what the scan alone does.
  // The state a call leaves behind must not differ either. The first call
  // above was the scan alone, so for big inputs only the compiled form runs
  // again.
  std::string state[2];
  for (bool compiled : {false, true}) {
    if (big_inputs && !compiled) continue;
    Runtime other = runtime_for_input(compiled ? InterpreterMode::eager : InterpreterMode::reference);
    CallResult r = call_format(other, Destination::none, control, args, writes_current_output);
    if (r.ok != first.ok || r.text != first.text || r.diagnostic != first.diagnostic ||
        r.error != first.error)
      fail(compiled ? "the compiled form differs" : "the scan alone differs",
           first.text + first.diagnostic + first.error + "\nversus " + r.text + r.diagnostic + r.error);
    // Big inputs skip the comparison, and their arguments may write as more
    // than the string limit.
    if (big_inputs) continue;
    state[compiled ? 1 : 0] = write_string(other.get("format:args")) + " / " +
                              write_string(other.get("format:output-buffer")) + " / " +
                              write_string(other.get("format:case-conversion"));
  }
  if (state[0] != state[1]) fail("the compiled form leaves another state", state[0] + "\nversus " + state[1]);
  return 0;
}

}  // namespace

int fuzz_format(const std::uint8_t* data, std::size_t size) {
  auto [control, argument_lines] = split_control(as_text(data, size));
  return format_input(control, argument_lines);
}

namespace {

// The body of fuzz_call and fuzz_big_call.
int call_input(const std::uint8_t* data, std::size_t size) {
  std::string_view input = as_text(data, size);
  std::size_t end = std::min(input.find('\n'), input.size());
  std::string_view name = input.substr(0, end);
  Runtime rt = runtime_for_input();
  if (!rt.is_bound(name) || !rt.get(name).is_procedure()) return 0;
  std::vector<Value> roots;
  std::vector<Value> assigned;
  for (std::string_view line : lines_of(input.substr(std::min(end + 1, input.size())))) {
    if (!line.starts_with('!')) {
      if (std::optional<Value> v = line_value(line, &rt)) roots.push_back(std::move(*v));
      continue;
    }
    // `!NAME VALUE` assigns a global before the call, as a program may.
    std::size_t space = std::min(line.find(' '), line.size());
    std::optional<Value> v = line_value(line.substr(std::min(space + 1, line.size())), &rt);
    if (!v) continue;
    try {
      rt.set(line.substr(1, space - 1), *v);
      assigned.push_back(std::move(*v));
    } catch (const Error&) {
    }
  }
  std::size_t arg_count = roots.size();
  std::vector<Value> given(roots);
  given.insert(given.end(), assigned.begin(), assigned.end());
  // A value assigned and then replaced by a later assignment is held by
  // nothing else, and may hold a cycle.
  roots.insert(roots.end(), assigned.begin(), assigned.end());
  // The call may have tied the module's own lists and vectors into cycles.
  for (const std::string& global : rt.global_names()) roots.push_back(rt.get(global));
  // It may also cut a cycle loose from everything the roots reach (a
  // `set-car!` over the pair that held it): every container reachable now
  // is held, so the breaker still finds it afterwards.
  std::vector<Value> before = containers(roots);
  roots.insert(roots.end(), before.begin(), before.end());
  CycleBreaker breaker(roots);
  if (!big_inputs && !work_is_bounded(U"", given, true)) return 0;

  Value errors = open_output_string();
  rt.set_current_error_port(errors);
  rt.set_current_output_port(open_output_string());
  std::span<const Value> args(roots.data(), arg_count);
  Budget budget(k_slow_call);
  bool failed = false;
  try {
    rt.call(name, args);
  } catch (const Error&) {
    failed = true;
  }
  budget.check(call_seconds(failed));
  // Whatever the call did, the module must still serve an ordinary call,
  // unless the input rebound its globals on purpose.
  if (!assigned.empty()) return 0;
  Value after = open_output_string();
  rt.set_current_error_port(after);
  try {
    std::string text = rt.format("~a", {integer(7)});
    if (text != "7") fail("a call left the module broken", text);
  } catch (const Error& e) {
    fail("a call left the module broken", std::string(e.what()) + "\n" + get_output_string(after));
  }
  return 0;
}

// The smallest thread stack the library supports.
constexpr std::size_t k_smallest_stack = std::size_t{512} << 10;

}  // namespace

int fuzz_call(const std::uint8_t* data, std::size_t size) {
  // Ordinary inputs run on the smallest stack the library supports, where
  // the stack guard ends a program's hooks re-entering `format` without end
  // (`format:abort` bound to `format`) after a hundred levels or so in the
  // fuzzing build. On the main thread they ran to the bound of a thousand
  // nested applications, 30 to 130 ms an input, and such inputs took most of
  // the fuzzer's time; here the guard is fuzzed as well. fuzz_big_call
  // keeps the main thread's stack, so the bound itself is reached there.
  static SmallStackThread worker(k_smallest_stack);
  int result = 0;
  worker.run([&] { result = call_input(data, size); });
  return result;
}

int fuzz_round_trip(const std::uint8_t* data, std::size_t size) {
  std::vector<Value> roots;
  CycleBreaker breaker(roots);
  Budget reading("reading took more than linear time");
  try {
    roots.push_back(read(as_text(data, size)));
  } catch (const Error&) {
    reading.check_text(size);
    return 0;
  }
  reading.check_text(size);
  Budget round_trip("writing and reading back took more than linear time");
  std::optional<std::string> written = printed(roots.front(), Print::write);
  if (!written) {
    // Too long to write, so there is nothing to read back.
    round_trip.check_text(size + print_bound());
    return 0;
  }
  std::string& text = *written;
  try {
    roots.push_back(read(text));
  } catch (const Error& e) {
    fail("written text does not read back", text + "\n" + e.what());
  }
  if (!equal(roots[0], roots[1]))
    fail("datum read back differs", text + "\nversus " + write_string(roots[1]));
  std::string again = write_string(roots[1]);
  if (again != text) fail("writing the datum read back gives other text", text + "\nversus " + again);
  round_trip.check_text(size + 2 * text.size());
  // The pretty printer labels what the writer labels and only breaks lines
  // where the writer puts a blank: joined up, its text is the written one.
  Budget laying_out("pretty-printing took more than linear time");
  std::optional<std::string> pretty = printed(roots.front(), Print::pretty);
  laying_out.check_text(size + (pretty ? pretty->size() : print_bound()));
  if (pretty) {
    std::string joined;
    for (std::size_t i = 0; i < pretty->size(); ++i) {
      if ((*pretty)[i] != '\n') {
        joined += (*pretty)[i];
        continue;
      }
      while (i + 1 < pretty->size() && (*pretty)[i + 1] == ' ') ++i;
      if (i + 1 < pretty->size()) joined += ' ';
    }
    if (joined != text)
      fail("the pretty-printed text is not the written text laid out", text + "\nversus " + *pretty);
  }
  return 0;
}

std::size_t set_expansion_limit(std::size_t bytes) {
  std::size_t before = expansion_limit;
  expansion_limit = bytes;
  return before;
}

namespace {

// Marks the step of the big-input harnesses for the whole of one input.
class BigInput {
 public:
  BigInput(std::string_view raw, std::size_t expanded) {
    input_summary = std::to_string(expanded) + " bytes expanded from: " +
                    std::string(raw.substr(0, std::min<std::size_t>(raw.size(), 400)));
    input_bytes = expanded;
    big_inputs = true;
  }
  ~BigInput() { big_inputs = false; }
  BigInput(const BigInput&) = delete;
  BigInput& operator=(const BigInput&) = delete;
};

// Runs `body` on the expansion of the input in big-input mode.
int with_big_input(int (*body)(const std::uint8_t*, std::size_t), const std::uint8_t* data,
                   std::size_t size) {
  std::optional<std::string> text = expand(as_text(data, size), expansion_limit);
  if (!text) return 0;
  BigInput mode(as_text(data, size), text->size());
  return body(reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
}

}  // namespace

int fuzz_big_read(const std::uint8_t* data, std::size_t size) {
  return with_big_input(fuzz_read, data, size);
}

int fuzz_big_format(const std::uint8_t* data, std::size_t size) {
  // The control string is the first line before expansion, so a `¶` in it
  // can stand for a newline of the control string (a tilde-newline).
  auto [raw_control, raw_arguments] = split_control(as_text(data, size));
  std::optional<std::string> control = expand(raw_control, expansion_limit);
  if (!control) return 0;
  std::optional<std::string> arguments = expand(raw_arguments, expansion_limit - control->size());
  if (!arguments) return 0;
  BigInput mode(as_text(data, size), control->size() + arguments->size());
  return format_input(*control, *arguments);
}

int fuzz_big_call(const std::uint8_t* data, std::size_t size) {
  return with_big_input(call_input, data, size);
}

}  // namespace tildefmt::fuzz
