#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tildefmt/control.hpp"
#include "tildefmt/convert.hpp"
#include "tildefmt/detail/range_arg.hpp"
#include "tildefmt/interpreter_mode.hpp"
#include "tildefmt/value.hpp"

namespace tildefmt {

class Module;
class Runtime;

namespace detail {
// The Module behind a Runtime, for the library's own tests and harnesses
// and the Gambit module's bridge.
struct RuntimeAccess {
  static Module& module(Runtime& rt) noexcept;
};

// One argument that is a sequence of Values is the argument list itself, as
// the Value overloads of Runtime::format have always taken it.
template <typename... A>
concept value_argument_list = sizeof...(A) == 1 &&
                              (std::convertible_to<const A&, std::span<const Value>> && ...);

// The string a back_insert_iterator appends to, so the output goes
// straight into it.
template <typename C>
C* container_of(std::back_insert_iterator<C> it) {
  struct Access : std::back_insert_iterator<C> {
    explicit Access(std::back_insert_iterator<C> b) : std::back_insert_iterator<C>(b) {}
    C* get() const { return this->container; }
  };
  return Access(it).get();
}
}  // namespace detail

/// One loaded formatter module with its own global variables. Every
/// procedure of the module reaches the others, and every global, through the
/// binding at the moment of use, so `set("format:out-str", ...)` changes what
/// the formatter does. A Runtime is used by one thread at a time; separate
/// Runtimes may run on separate threads.
///
///   tildefmt::Runtime rt;
///   std::vector<tildefmt::Value> args{tildefmt::Value::boolean(false),
///                                     tildefmt::make_string("~a items~%"),
///                                     tildefmt::integer(3)};
///   tildefmt::Value s = rt.call("format", args);  // "3 items\n"
class Runtime {
 public:
  /// A Runtime in the mode TILDEFMT_INTERPRETER names, `planned` by default.
  Runtime();
  explicit Runtime(InterpreterMode mode);
  ~Runtime();
  Runtime(Runtime&&) noexcept;
  Runtime& operator=(Runtime&&) noexcept;
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  /// The value of a global; throws tildefmt::Error if it is unbound.
  Value get(std::string_view name) const;
  /// Assigns a global, defining it if needed.
  void set(std::string_view name, Value value);
  bool is_bound(std::string_view name) const;
  /// Names of the globals in the order they were first bound.
  std::vector<std::string> global_names() const;

  /// Applies the procedure held by a global: `call("format", args)`.
  Value call(std::string_view name, std::span<const Value> args);
  Value call(std::string_view name, std::initializer_list<Value> args);
  /// Applies a procedure value.
  Value apply(const Value& procedure, std::span<const Value> args);
  Value apply(const Value& procedure, std::initializer_list<Value> args);

  /// `(format #f control args ...)` as UTF-8 text, the arguments converted
  /// from C++ values (docs/embedding.md lists the conversions). A literal
  /// control string is checked at compile time; one known only at run time
  /// is passed as `tildefmt::runtime(text)`.
  ///
  ///   rt.format("~a has ~d item~:p", "box", 3);  // "box has 3 items"
  ///
  /// A failing call throws tildefmt::Error with the formatter's message in
  /// `what()`, and writes no diagnostic unless the caller chose an error
  /// port (set_current_error_port) or asked for it (set_diagnostics).
  template <typename... A>
  requires(!detail::value_argument_list<A...>) std::string
      format(format_string<A...> control, const A&... args) {
    std::string out;
    format_to(out, control, args...);
    return out;
  }
  /// The same with the arguments given as Values.
  ///
  ///   rt.format("~a-~a", {tildefmt::integer(1), tildefmt::integer(2)});  // "1-2"
  std::string format(std::string_view control, std::span<const Value> args);
  std::string format(std::string_view control, std::initializer_list<Value> args);

  /// Appends the output to `out`.
  ///
  ///   std::string s = "log: ";
  ///   rt.format_to(s, "~a~%", 42);  // s == "log: 42\n"
  template <typename... A>
  requires(!detail::value_argument_list<A...>) void format_to(std::string& out, format_string<A...> control,
                                                              const A&... args) {
    std::array<Value, sizeof...(A) + 2> call;
    std::array<detail::RangeArg, detail::in_place_range_count<A...>> ranges;
    detail::fill_call(call, ranges, args...);
    append_format(out, VariadicCall{control.get(), call, ranges, control.is_literal()});
  }
  /// Writes the output to an output iterator and returns the iterator past
  /// it.
  ///
  ///   std::vector<char> v;
  ///   rt.format_to(std::back_inserter(v), "~a", 42);
  template <typename It, typename... A>
  requires std::output_iterator<It, char> &&(!detail::value_argument_list<A...>)It
      format_to(It out, format_string<A...> control, const A&... args) {
    if constexpr (std::is_same_v<It, std::back_insert_iterator<std::string>>) {
      format_to(*detail::container_of(out), control, args...);
      return out;
    } else {
      HeldOutput held = hold(control, args...);
      return std::copy(held.text().begin(), held.text().end(), out);
    }
  }
  /// The number of bytes `format` would return.
  template <typename... A>
  requires(!detail::value_argument_list<A...>) std::size_t
      formatted_size(format_string<A...> control, const A&... args) {
    return hold(control, args...).text().size();
  }
  /// Writes the output to a C stream (standard output by default) or a
  /// C++ stream; a failed write throws tildefmt::Error.
  ///
  ///   rt.print("~a items~%", 3);
  ///   rt.print(stderr, "~a items~%", 3);
  ///   rt.print(std::cout, "~a items~%", 3);
  template <typename... A>
  requires(!detail::value_argument_list<A...>) void print(format_string<A...> control, const A&... args) {
    print(stdout, control, args...);
  }
  template <typename... A>
  requires(!detail::value_argument_list<A...>) void print(std::FILE* stream, format_string<A...> control,
                                                          const A&... args) {
    write_to(stream, hold(control, args...).text());
  }
  template <typename... A>
  requires(!detail::value_argument_list<A...>) void print(std::ostream& stream, format_string<A...> control,
                                                          const A&... args) {
    write_to(stream, hold(control, args...).text());
  }

  /// Whether the calls above (and format with Values) write the formatter's
  /// diagnostic to the current error port when they fail. Off by default:
  /// the exception carries the same text. Choosing an error port with
  /// set_current_error_port turns it on.
  void set_diagnostics(bool on) noexcept { diagnostics_ = on; }
  bool diagnostics() const noexcept { return diagnostics_; }

  Value current_output_port() const;
  void set_current_output_port(Value port);
  Value current_error_port() const;
  void set_current_error_port(Value port);

 private:
  friend struct detail::RuntimeAccess;

  // A variadic call: `call` holds two free slots (for the destination and
  // the control string) and the converted arguments, but for the `ranges`
  // read in place. It is passed by reference: as arguments its spans would
  // go on the stack, stored as words and loaded back as pairs, which stalls
  // the store forwarding on every call.
  struct VariadicCall {
    std::string_view control;
    std::span<Value> call;
    std::span<const detail::RangeArg> ranges;
    bool literal = false;
  };
  // With `held`, a planned call's output is left where it was written and
  // `*held` views it (see hold_output); `out` has the rest.
  void append_format(std::string& out, const VariadicCall& c, std::string_view* held = nullptr);
  // The output of a variadic call for a caller that hands it on at once
  // (formatted_size, print, format_to an iterator), without copying it into
  // a string of its own: a view of the bytes a planned call was written
  // into, or of `spare` when the engine made the call. The view stays valid
  // while the HeldOutput lives; a call made meanwhile (by the iterator the
  // output goes to, say) writes elsewhere.
  std::string_view hold_output(const VariadicCall& c, std::string& spare);
  void release_output() noexcept;
  class HeldOutput {
   public:
    HeldOutput(Runtime& rt, const VariadicCall& c) : rt_(rt), text_(rt.hold_output(c, spare_)) {}
    ~HeldOutput() { rt_.release_output(); }
    HeldOutput(const HeldOutput&) = delete;
    HeldOutput& operator=(const HeldOutput&) = delete;
    std::string_view text() const noexcept { return text_; }

   private:
    Runtime& rt_;
    std::string spare_;
    std::string_view text_;
  };
  template <typename... A>
  HeldOutput hold(format_string<A...> control, const A&... args) {
    std::array<Value, sizeof...(A) + 2> call;
    std::array<detail::RangeArg, detail::in_place_range_count<A...>> ranges;
    detail::fill_call(call, ranges, args...);
    return HeldOutput(*this, VariadicCall{control.get(), call, ranges, control.is_literal()});
  }
  void append_format_by_engine(std::string& out, std::span<Value> call,
                               std::span<const detail::RangeArg> ranges);
  static void write_to(std::FILE* stream, std::string_view text);
  static void write_to(std::ostream& stream, std::string_view text);

  std::unique_ptr<Module> module_;
  bool diagnostics_ = false;
  Value quiet_port_;
};

/// A procedure implemented in C++, for hooks, custom-type predicates and
/// renderers.
///
///   rt.set("format:pp", tildefmt::procedure("my-pp", [](auto args) {
///     return tildefmt::Value::unspecified();
///   }));
Value procedure(std::string name, std::function<Value(std::span<const Value>)> fn);

}  // namespace tildefmt
