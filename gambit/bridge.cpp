// The C++ side of the Gambit module: one tildefmt Runtime per Gambit thread,
// the C++ values made from Gambit objects (and the way back to the very same
// objects), and the fibers that run the calls which may reach Scheme
// procedures.

#include "bridge.h"

#include <gmp.h>

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/globals.hpp"
#include "core/module.hpp"
#include "fiber.hpp"
#include "runtime/number.hpp"
#include "runtime/object.hpp"
#include "runtime/port.hpp"
#include "runtime/utf8.hpp"
#include "tildefmt/tildefmt.hpp"

using tildefmt::Error;
using tildefmt::Global;
using tildefmt::Value;
namespace detail = tildefmt::detail;

namespace {

// Thrown at the point where a fiber waits for a Scheme procedure when the
// Scheme side left the call: it unwinds the C++ frames of the call and is
// caught where the fiber began. Not a std::exception, so nothing on the way
// mistakes it for an error of the formatter.
struct CallLeft {};

// A Gambit port or other Gambit object, as a C++ port: an output port
// records what is written to it for the Scheme side to write; an object that
// is no port at all is a port of neither direction, which prints as an
// object of no listed type.
class HostPort : public detail::PortImpl {
 public:
  enum class Which { object, current_output, current_error };
  HostPort(tf_bridge* b, Which which, bool output, bool input)
      : b_(b), which_(which), out_(output), in_(input) {}
  bool is_output() const override { return out_; }
  bool is_input() const override { return in_; }
  void write(std::string_view utf8) override;
  void flush() override;
  Which which() const noexcept { return which_; }
  // Plain pointer back to the Port that owns this object, set by make_host_port. A Value here
  // would make the port hold a reference to itself.
  detail::Object* owner = nullptr;

 private:
  tf_bridge* b_;
  Which which_;
  bool out_;
  bool in_;
};

// The implementation must exist before the Port that takes it over, so owner is filled in
// afterwards through the raw pointer. write and flush need owner, so a HostPort has to be made
// here rather than directly.
Value make_host_port(tf_bridge* b, HostPort::Which which, bool output, bool input) {
  auto impl = std::make_unique<HostPort>(b, which, output, input);
  HostPort* raw = impl.get();
  Value port = detail::make_object<detail::Port>(std::move(impl));
  raw->owner = port.object();
  return port;
}

// One call running on a fiber. It is kept in tf_bridge::jobs from tf_run_fiber until its fiber
// finishes or is left, and carries the request out to the Scheme side and the answer back in.
struct Job {
  std::uint64_t id = 0;
  std::unique_ptr<tildefmt::gambit::Fiber> fiber;
  int status = TF_DONE;
  Value result;
  std::string error;
  std::optional<std::string> format_message;
  // The Scheme procedure the fiber waits for, its arguments, and what it
  // returned.
  Value request_procedure;
  Value request_args;
  // Number of the request being waited for. tf_resume must name the same one, so an answer to an
  // earlier request of this job is refused.
  std::uint64_t serial = 0;
  Value answer;
  // Set by tf_bridge::leave just before the fiber is resumed, and makes call_scheme throw CallLeft
  // instead of returning an answer.
  bool leave = false;
};

}  // namespace

// State of one bridge. Imports fill the zones through add, calls take their arguments from
// call_args and leave result or error, and exports read values through handles into out.
struct tf_bridge {
  tildefmt::Runtime runtime;
  // Refers into runtime, so it must stay declared after it: members are initialised in declaration
  // order.
  tildefmt::Module& m = tildefmt::detail::RuntimeAccess::module(runtime);

  // The two zones of imported values, by id, and the way back from a C++
  // object to the id of the Gambit object it was made from.
  std::vector<Value> global_values;
  std::vector<Value> call_values;
  // The keys are bare addresses, so an entry must go before its object is let go of. Otherwise a
  // new object at the same address would be taken for the old Gambit object.
  std::unordered_map<const detail::Object*, std::int32_t> back;
  // The keys of back, one list for each zone, in the order they were added, so that forget_from
  // can undo the newest entries without searching the whole map.
  std::vector<const detail::Object*> global_keys;
  std::vector<const detail::Object*> call_keys;
  int zone = TF_ZONE_CALL;
  bool records = false;
  int import_status = TF_IMPORT_OK;
  std::size_t roots_needed = 0;
  std::size_t import_mark = 0;
  bool import_saw_procedure = false;

  // hooks is the number of true entries here. Both change together in tf_set_global and
  // tf_call_global_exported, and a count above zero makes call imports record identity.
  std::array<bool, tildefmt::k_global_count> hook_in_global{};
  int hooks = 0;
  std::vector<Value> call_args;
  std::vector<Value> direct_args;  // reused by every direct run
  Value control_cache;
  Value result;
  std::string error;
  std::optional<std::string> format_message;

  // The export table. A handle is an index into it: out_root puts the root at 0 and tf_out_child
  // appends after it.
  std::vector<Value> out;
  struct Pending {
    Value port;
    std::string text;
    bool flush;
  };
  std::vector<Pending> pending;
  // The value of each global as the Scheme side last knew it. tf_changed_call_globals compares by
  // identity against these; the output buffer is tracked by exported_buffer instead.
  std::array<Value, tildefmt::k_global_count> exported{};
  // The output buffer last exported, by identity only: holding it would keep
  // the Module from reusing its string for the next call.
  std::uintptr_t exported_buffer = 0;

  // A stack: the innermost call is last, and only that one may be resumed. Calls below it wait for
  // Scheme procedures that led to the calls above.
  std::vector<std::unique_ptr<Job>> jobs;
  std::vector<std::unique_ptr<tildefmt::gambit::Fiber>> spare_fibers;
  // The job whose fiber is executing now, null while the Scheme side has control. call_scheme uses
  // it to find the job it belongs to.
  Job* on_fiber = nullptr;
  std::uint64_t next_job = 1;
  std::uint64_t next_serial = 1;

  tf_bridge() {
    runtime.set_current_output_port(make_host_port(this, HostPort::Which::current_output, true, false));
    runtime.set_current_error_port(make_host_port(this, HostPort::Which::current_error, true, false));
    for (std::size_t g = 0; g < tildefmt::k_global_count; ++g) exported[g] = m.global(static_cast<Global>(g));
  }

  std::vector<Value>& values(int z) { return z == TF_ZONE_GLOBAL ? global_values : call_values; }
  // The inverse of the numbering in add: id 2 is global_values[2], and id -3 is call_values[2].
  // The id is not range checked, and the reference lasts only until the zone's vector next grows
  // or shrinks.
  Value& value(std::int32_t id) {
    return id >= 0 ? global_values[static_cast<std::size_t>(id)]
                   : call_values[static_cast<std::size_t>(-(id + 1))];
  }

  // Stores a value in the zone of the current import and returns its id. The third value of the
  // call zone has index 2 and gets id -2 - 1 = -3, so the sign alone tells the zones apart.
  std::int32_t add(Value v, bool keep_identity) {
    auto& zone_values = values(zone);
    std::size_t index = zone_values.size();
    auto id = static_cast<std::int32_t>(zone == TF_ZONE_GLOBAL ? static_cast<std::int64_t>(index)
                                                               : -static_cast<std::int64_t>(index) - 1);
    // Must come before the push_back, which moves v away. Immediates have no object and so are
    // never recorded.
    if ((keep_identity || records) && v.is_heap()) remember(v.object(), id);
    zone_values.push_back(std::move(v));
    return id;
  }
  // An object that is already known keeps its first id, and its key is listed only when the map
  // took it. This keeps exactly one list entry for each map entry, which forget_from relies on.
  void remember(const detail::Object* o, std::int32_t id) {
    if (back.emplace(o, id).second) (id >= 0 ? global_keys : call_keys).push_back(o);
  }
  // Cuts a zone back to its first `mark` values and drops the map entries of the rest. It pops
  // keys from the end and stops at the first index below mark, so it relies on keys being added in
  // rising index order. With mark 2 and keys for indexes 0 and 3, it drops 3 and stops at 0; mark
  // 0 drops everything.
  void forget_from(int z, std::size_t mark) {
    auto& keys = z == TF_ZONE_GLOBAL ? global_keys : call_keys;
    auto& zone_values = values(z);
    while (!keys.empty()) {
      auto it = back.find(keys.back());
      std::int32_t id = it->second;
      std::size_t index = id >= 0 ? static_cast<std::size_t>(id) : static_cast<std::size_t>(-(id + 1));
      if (index < mark) break;
      back.erase(it);
      keys.pop_back();
    }
    zone_values.resize(mark);
  }

  // Uses the bits the Module keeps for the built-in, not the present value of the global, so
  // rebinding the global does not change which procedure runs.
  Value builtin(int g) const {
    return Value::share(reinterpret_cast<detail::Object*>(m.builtin_bits(static_cast<Global>(g))));
  }

  Value scheme_procedure();
  Value call_scheme(const Value& procedure, std::span<const Value> args);
  int run_job(Job& job);
  int finish(Job& job);
  void leave(Job& job);

  // Starts a new export with v as handle 0. Handles from the previous export are void from here
  // on, so one exported value must be read out before the next is asked for.
  std::int32_t out_root(Value v) {
    out.clear();
    out.push_back(std::move(v));
    return 0;
  }
};

namespace {

// Joins consecutive writes to one port into a single entry. A flush or a write to another port
// starts a new one, which keeps the order: writing "a", then "b", flushing, then writing "c"
// leaves "ab", the flush and "c".
void HostPort::write(std::string_view utf8) {
  if (!b_->pending.empty() && !b_->pending.back().flush && b_->pending.back().port.object() == owner) {
    b_->pending.back().text.append(utf8);
    return;
  }
  b_->pending.push_back({Value::share(owner), std::string(utf8), false});
}

void HostPort::flush() { b_->pending.push_back({Value::share(owner), std::string(), true}); }

// Runs `f`, turning every failure into the bridge's error state.
template <typename F>
int guarded(tf_bridge& b, F&& f) {
  // std::exception comes last because it would also catch bad_alloc and length_error. CallLeft
  // matches none of these handlers and passes through to the fiber's outermost function. Each
  // failure sets or resets format_message, so none is left over from an earlier error.
  try {
    b.result = f();
    return TF_DONE;
  } catch (const Error& e) {
    b.error = e.what();
    b.format_message = e.format_message();
  } catch (const std::bad_alloc&) {
    b.error = "out of memory";
    b.format_message.reset();
  } catch (const std::length_error&) {
    b.error = "out of memory: string too large";
    b.format_message.reset();
  } catch (const tildefmt::EscapeUnwind&) {
    b.error = "escape continuation invoked outside its format call";
    b.format_message.reset();
  } catch (const std::exception& e) {
    b.error = e.what();
    b.format_message.reset();
  }
  return TF_FAILED;
}

std::u32string code_points(std::string_view utf8) {
  std::u32string out;
  tildefmt::utf8_decode(utf8, [&](char32_t c) { out.push_back(c); });
  return out;
}

}  // namespace

// The procedure hands itself to call_scheme, so that exporting the request finds its object in
// back and yields the id of the Gambit procedure. The closure keeps a bare pointer because a Value
// would make the procedure hold itself.
Value tf_bridge::scheme_procedure() {
  Value p = detail::make_object<detail::Procedure>(detail::Procedure::Form::native, "scheme-procedure");
  detail::Object* self = p.object();
  detail::as<detail::Procedure>(p)->native = [this, self](std::span<const Value> args) {
    return call_scheme(Value::share(self), args);
  };
  return p;
}

// A Scheme procedure reached from C++: the fiber hands the call to the
// Scheme driver and waits for its answer.
Value tf_bridge::call_scheme(const Value& procedure, std::span<const Value> args) {
  // Null when the call runs directly on the Scheme side's stack, where there is no fiber to
  // suspend. The error then reaches the caller through guarded.
  Job* job = on_fiber;
  if (job == nullptr) throw Error("format: a Scheme procedure was reached outside a Scheme-driven call");
  job->request_procedure = procedure;
  job->request_args = tildefmt::list(args);
  job->serial = next_serial++;
  job->status = TF_REQUEST;
  // Cleared before the switch because the Scheme procedure may start further calls on this bridge
  // while this one waits.
  on_fiber = nullptr;
  // Control goes back to whoever started or resumed the fiber, which sees TF_REQUEST. This returns
  // only when tf_resume or leave resumes the fiber.
  job->fiber->suspend();
  on_fiber = job;
  job->request_procedure = Value();
  job->request_args = Value();
  // Checked before the answer is used, since a call that is being left has none.
  if (job->leave) throw CallLeft{};
  return std::move(job->answer);
}

// Hands the outcome of a finished job to the bridge, keeps the fiber for reuse and destroys the
// job; a job that is waiting stays on the stack. The job must be the last in jobs, and status is
// copied first because pop_back destroys it.
int tf_bridge::finish(Job& job) {
  int status = job.status;
  if (job.fiber->finished()) {
    result = std::move(job.result);
    error = std::move(job.error);
    format_message = std::move(job.format_message);
    spare_fibers.push_back(std::move(job.fiber));
    jobs.pop_back();
  }
  return status;
}

// Unwinds a waiting call. The resumed fiber throws CallLeft out of call_scheme, the destructors of
// its frames run, and the fiber ends in tf_run_fiber's handler, ready for reuse. The job must be
// the last in jobs. The bridge's result and error are not taken from it.
void tf_bridge::leave(Job& job) {
  job.leave = true;
  on_fiber = &job;
  job.fiber->resume();
  on_fiber = nullptr;
  spare_fibers.push_back(std::move(job.fiber));
  jobs.pop_back();
}

extern "C" {

// No exception may cross into the C caller, so every failure of the construction becomes a null
// pointer.
tf_bridge* tf_bridge_new(void) {
  try {
    return new tf_bridge();  // owned by the Scheme side's foreign object
  } catch (...) {
    return nullptr;
  }
}

// Waiting calls are left first, innermost first, because their C++ frames still live on the
// fibers' stacks and use the bridge.
void tf_bridge_free(tf_bridge* b) {
  if (b == nullptr) return;
  while (!b->jobs.empty()) b->leave(*b->jobs.back());
  delete b;
}

// Sets the zone that the tf_in_ functions add to and notes its size, so that tf_end_import can
// undo a failed import. Identity is recorded for globals, and for calls only while some global
// holds a Scheme procedure.
void tf_begin_import(tf_bridge* b, int zone) {
  b->zone = zone;
  b->records = zone == TF_ZONE_GLOBAL || b->hooks > 0;
  b->import_status = TF_IMPORT_OK;
  b->roots_needed = 0;
  b->import_mark = b->values(zone).size();
  b->import_saw_procedure = false;
}

int tf_records_identity(const tf_bridge* b) { return b->records ? 1 : 0; }

int32_t tf_in_fixnum(tf_bridge* b, int64_t n) { return b->add(Value::fixnum(n), false); }
int32_t tf_in_char(tf_bridge* b, uint32_t c) { return b->add(Value::character(c), false); }

int32_t tf_in_constant(tf_bridge* b, int which) {
  switch (which) {
    case TF_FALSE: return b->add(Value::boolean(false), false);
    case TF_TRUE: return b->add(Value::boolean(true), false);
    case TF_NULL: return b->add(Value::null(), false);
    case TF_EOF: return b->add(Value::eof(), false);
    default: return b->add(Value::unspecified(), false);
  }
}

int32_t tf_in_string(tf_bridge* b, const uint32_t* chars, size_t n) {
  Value s = detail::new_string(n);
  auto& str = *detail::as<detail::String>(s);
  for (size_t i = 0; i < n; ++i) str.push_back(chars[i]);
  return b->add(std::move(s), false);
}

int32_t tf_in_symbol(tf_bridge* b, const uint32_t* chars, size_t n) {
  std::string name;
  for (size_t i = 0; i < n; ++i) tildefmt::utf8_append(name, chars[i]);
  return b->add(tildefmt::symbol(name), false);
}

// Compares the text with the one cached string and, if equal, gives that same object a new id. Any
// other text replaces the cache, so two control strings used in turn miss every time.
int32_t tf_in_control_string(tf_bridge* b, const uint32_t* chars, size_t n) {
  const Value& cached = b->control_cache;
  if (cached.is_string()) {
    const auto& s = *detail::as<detail::String>(cached);
    bool same = s.size() == n;
    if (same && !s.is_wide) {
      // Read as unsigned so that characters from 128 up compare properly: the byte for 233 would
      // be -23 as a signed char and never equal the incoming 233.
      const auto* p = reinterpret_cast<const unsigned char*>(s.narrow.data());
      for (size_t i = 0; i < n && same; ++i) same = p[i] == chars[i];
    } else if (same) {
      for (size_t i = 0; i < n && same; ++i) same = s.wide[i] == chars[i];
    }
    if (same) return b->add(cached, false);
  }
  int32_t id = tf_in_string(b, chars, n);
  b->control_cache = b->value(id);
  return id;
}

int32_t tf_in_flonum(tf_bridge* b, double d) { return b->add(tildefmt::real(d), false); }

// The top bit of the last digit is the sign. GMP takes a magnitude, so a negative number is
// negated digit by digit and gets its sign back after the import.
int32_t tf_in_bignum(tf_bridge* b, const uint64_t* digits, size_t n) {
  bool negative = n > 0 && (digits[n - 1] >> 63) != 0;
  std::vector<uint64_t> magnitude(digits, digits + n);
  if (negative) {  // two's complement to magnitude
    // Inverts every digit and adds one, carrying on only while a digit wraps to zero. For -2^64
    // the digits are 0 and all ones: the first inverts to all ones and wraps to 0 with a carry,
    // the second inverts to 0 and becomes 1, giving the magnitude 2^64.
    bool carry = true;
    for (auto& d : magnitude) {
      d = ~d;
      if (carry) carry = ++d == 0;
    }
  }
  mpz_t z;
  mpz_init(z);
  // Least significant word first (-1), native byte order within a word (0) and no unused bits (0),
  // matching the digit order the caller gives.
  mpz_import(z, n, -1, sizeof(uint64_t), 0, 0, magnitude.data());
  if (negative) mpz_neg(z, z);
  Value v = tildefmt::integer_from_mpz(z);
  mpz_clear(z);
  return b->add(std::move(v), false);
}

// Both parts must already be imported as exact integers, since anything that is not a fixnum is
// read as a bignum. The denominator must not be zero.
int32_t tf_in_ratnum(tf_bridge* b, int32_t numerator, int32_t denominator) {
  const Value& n = b->value(numerator);
  const Value& d = b->value(denominator);
  mpq_t r;
  mpq_init(r);
  auto load = [](mpz_t out, const Value& v) {
    if (v.is_fixnum()) {
      mpz_set_si(out, static_cast<long>(v.fixnum_value()));
    } else {
      mpz_set(out, detail::as<detail::Bignum>(v)->z);
    }
  };
  load(mpq_numref(r), n);
  load(mpq_denref(r), d);
  // Needed because the two parts were set directly, and GMP's rational functions expect lowest
  // terms and a positive denominator.
  mpq_canonicalize(r);
  Value v = tildefmt::rational_from_mpq(r);
  mpq_clear(r);
  return b->add(std::move(v), false);
}

// Both halves must have been imported before, so a list is built from its end towards its head.
int32_t tf_in_pair(tf_bridge* b, int32_t car, int32_t cdr) {
  return b->add(tildefmt::cons(b->value(car), b->value(cdr)), false);
}

// Filled with #f at first, so the vector has its id and full size before its items are imported.
// tf_in_vector_set then puts them in, with no check of the index.
int32_t tf_in_vector(tf_bridge* b, size_t n) {
  return b->add(detail::make_object<detail::Vector>(std::vector<Value>(n, Value::boolean(false))), false);
}

void tf_in_vector_set(tf_bridge* b, int32_t vector, size_t i, int32_t item) {
  detail::as<detail::Vector>(b->value(vector))->items[i] = b->value(item);
}

int32_t tf_in_builtin(tf_bridge* b, int global) { return b->add(b->builtin(global), false); }

int32_t tf_in_string_copy(tf_bridge* b) { return b->add(b->m.host_string_copy(), false); }

int32_t tf_in_procedure(tf_bridge* b) {
  // Read by tf_set_global to decide whether the global counts as holding a hook. It is set for a
  // procedure at any depth, such as one inside a list.
  b->import_saw_procedure = true;
  return b->add(b->scheme_procedure(), true);
}

int32_t tf_in_object(tf_bridge* b, int is_output_port, int is_input_port) {
  return b->add(make_host_port(b, HostPort::Which::object, is_output_port != 0, is_input_port != 0), true);
}

// A short root vector is the weakest reason: it never replaces another failure, but any other
// failure replaces it. The size keeps its maximum, so reports of 40 and then 25 leave 40.
void tf_import_failed(tf_bridge* b, int why, size_t roots_needed) {
  if (b->import_status == TF_IMPORT_OK || why != TF_IMPORT_ROOTS) b->import_status = why;
  if (roots_needed > b->roots_needed) b->roots_needed = roots_needed;
}

// After a failure every value added since tf_begin_import is dropped, and the ids given out for
// them are no longer valid.
int tf_end_import(tf_bridge* b, int zone) {
  if (b->import_status != TF_IMPORT_OK) b->forget_from(zone, b->import_mark);
  return b->import_status;
}

size_t tf_roots_needed(const tf_bridge* b) { return b->roots_needed; }

// Must follow the import of this very global, because import_saw_procedure describes the latest
// import. The new value is also noted as exported, so that it is not reported back as a change
// made by C++.
void tf_set_global(tf_bridge* b, int global, int32_t id) {
  auto g = static_cast<std::size_t>(global);
  b->m.set_global(static_cast<Global>(global), b->value(id));
  if (global == static_cast<int>(Global::output_buffer)) {
    b->exported_buffer = b->m.global(Global::output_buffer).bits();
  } else {
    b->exported[g] = b->m.global(static_cast<Global>(global));
  }
  // The count moves only when the state of this global changes, so replacing one Scheme procedure
  // by another leaves it alone.
  if (b->hook_in_global[g] != b->import_saw_procedure) {
    b->hooks += b->import_saw_procedure ? 1 : -1;
    b->hook_in_global[g] = b->import_saw_procedure;
  }
}

size_t tf_global_zone_size(const tf_bridge* b) { return b->global_values.size(); }

// New ids start at 0 again. The hook flags and their count stay as they are until tf_set_global is
// called for each global.
int tf_reset_global_zone(tf_bridge* b) {
  if (!b->jobs.empty()) return 0;
  b->forget_from(TF_ZONE_GLOBAL, 0);
  return 1;
}

int tf_any_hook(const tf_bridge* b) { return b->hooks > 0 ? 1 : 0; }

void tf_call_arg(tf_bridge* b, int32_t id) {
  Value& v = b->value(id);
  // In a call that may reach Scheme procedures the arguments keep their
  // identity through the way back; a direct call only needs to know whether
  // its result is one of them (tf_direct_outcome).
  if (b->records && v.is_heap()) b->remember(v.object(), id);
  b->call_args.push_back(v);
}

void tf_drop_call_args(tf_bridge* b) { b->call_args.clear(); }

void tf_call_arg_fixnum(tf_bridge* b, int64_t n) { b->call_args.push_back(Value::fixnum(n)); }

void tf_call_arg_constant(tf_bridge* b, int which) {
  switch (which) {
    case TF_FALSE: b->call_args.push_back(Value::boolean(false)); break;
    case TF_TRUE: b->call_args.push_back(Value::boolean(true)); break;
    case TF_NULL: b->call_args.push_back(Value::null()); break;
    case TF_EOF: b->call_args.push_back(Value::eof()); break;
    default: b->call_args.push_back(Value::unspecified()); break;
  }
}

void tf_call_arg_control_string(tf_bridge* b, const uint32_t* chars, size_t n) {
  int32_t id = tf_in_control_string(b, chars, n);
  b->call_args.push_back(b->value(id));
}

// The arguments move to direct_args and stay there, because tf_direct_outcome compares the result
// with them. Swapping keeps the storage of both vectors, and the clear also drops arguments that a
// failed run left behind.
int tf_run_direct(tf_bridge* b, int global) {
  b->direct_args.swap(b->call_args);
  b->call_args.clear();
  Value procedure = b->builtin(global);
  return guarded(*b, [&] { return b->m.apply(procedure, b->direct_args); });
}

// Packs the result's kind, flags and number into one word. Call argument 3 gives 1 + 3 * 256 =
// 769; a new string of 5 characters with writes pending gives 5 * 256 + 16 = 1296.
int64_t tf_direct_outcome(tf_bridge* b, int destination_is_false) {
  int64_t code = TF_OUT_OTHER;
  const Value& r = b->result;
  bool found = false;
  if (r.is_heap()) {
    for (std::size_t i = 0; i < b->direct_args.size(); ++i) {
      // The first match wins, so an object passed twice is reported under its lower position.
      if (tildefmt::eq(r, b->direct_args[i])) {
        code = TF_OUT_ARGUMENT | static_cast<int64_t>(i << 8);
        found = true;
        break;
      }
    }
    // The output buffer is never an imported object; anything else may be.
    if (!found && r.is_string() &&
        (tildefmt::eq(r, b->m.global(Global::output_buffer)) || b->back.find(r.object()) == b->back.end())) {
      code = TF_OUT_FRESH_STRING | static_cast<int64_t>(detail::as<detail::String>(r)->size() << 8);
    }
  }
  b->out.clear();
  b->out.push_back(r);
  // The result of a call to #f is the output buffer; the Scheme side puts
  // the new string in format:output-buffer itself.
  if (destination_is_false != 0 && tildefmt::eq(r, b->m.global(Global::output_buffer)))
    b->exported_buffer = r.bits();
  if (!b->pending.empty()) code |= 16;
  // Has to follow the update of exported_buffer above, or a call to #f would report its own result
  // as a changed global.
  if (tf_changed_call_globals(b) != 0) code |= 32;
  for (auto& v : b->direct_args) v = Value();
  b->direct_args.clear();
  // Pending writes name their ports through the call zone: the Scheme side
  // ends the zone after writing them.
  if (b->pending.empty() && b->jobs.empty()) b->forget_from(TF_ZONE_CALL, 0);
  return code;
}

// The result is handle 0 of the export table at this point. A string longer than the buffer stays
// there for a separate tf_out_chars. One of 5 characters that fits returns 5 * 256 + 128 = 1408,
// before any flags.
int64_t tf_direct_finish(tf_bridge* b, int destination_is_false, uint32_t* buffer, size_t capacity) {
  int64_t code = tf_direct_outcome(b, destination_is_false);
  if ((code & 15) == TF_OUT_FRESH_STRING && buffer != nullptr && static_cast<size_t>(code >> 8) <= capacity) {
    tf_out_chars(b, 0, buffer);
    tf_release_result(b);
    code |= TF_OUT_IN_BUFFER;
  }
  return code;
}

int tf_bridge::run_job(Job& job) {
  on_fiber = &job;
  job.fiber->resume();
  on_fiber = nullptr;
  return finish(job);
}

int tf_run_fiber(tf_bridge* b, int global, uint64_t* job_id) {
  auto job = std::make_unique<Job>();
  job->id = b->next_job++;
  *job_id = job->id;
  if (!b->spare_fibers.empty()) {
    job->fiber = std::move(b->spare_fibers.back());
    b->spare_fibers.pop_back();
  } else {
    try {
      // Done before the job is put on the stack, so a failure here leaves jobs unchanged and only
      // the arguments have to be dropped.
      job->fiber = std::make_unique<tildefmt::gambit::Fiber>();
    } catch (const std::bad_alloc&) {
      b->error = "out of memory: no stack for the call";
      b->format_message.reset();
      b->call_args.clear();
      return TF_FAILED;
    }
  }
  // Stays valid while nested calls grow the jobs vector, since the vector holds pointers and the
  // Job itself does not move.
  Job& j = *job;
  b->jobs.push_back(std::move(job));
  // Shared with the closure, because this function returns with TF_REQUEST while the fiber still
  // uses the arguments.
  auto args = std::make_shared<std::vector<Value>>(std::move(b->call_args));
  b->call_args.clear();
  Value procedure = b->builtin(global);
  b->on_fiber = &j;
  j.status = TF_DONE;
  // Returns when the call ends or first waits for a Scheme procedure. The closure must let no
  // exception out, as this is the bottom of the fiber's stack.
  j.fiber->start([b, &j, args, procedure] {
    try {
      int status = guarded(*b, [&] { return b->m.apply(procedure, *args); });
      j.status = status;
      // The outcome moves into the job at once and only finish puts it back into the bridge, so
      // both ways of ending a call pass through the same place.
      j.result = std::move(b->result);
      j.error = std::move(b->error);
      j.format_message = std::move(b->format_message);
    } catch (const CallLeft&) {
      j.status = TF_LEFT;
    } catch (...) {
      j.status = TF_FAILED;
      j.error = "format: internal failure of the Gambit bridge";
    }
  });
  b->on_fiber = nullptr;
  return b->finish(j);
}

// Accepts an answer only for the innermost job and its present request. If a Scheme procedure
// returns twice, the second return carries the old serial and gets TF_STALE without touching the
// fiber.
int tf_resume(tf_bridge* b, uint64_t job_id, uint64_t serial, int32_t answer) {
  if (b->jobs.empty() || b->jobs.back()->id != job_id) return TF_STALE;
  Job& job = *b->jobs.back();
  if (job.status != TF_REQUEST || job.serial != serial) return TF_STALE;
  job.answer = b->value(answer);
  job.status = TF_DONE;
  return b->run_job(job);
}

// The id is looked up first because the loop below pops until it meets it; an unknown id would
// otherwise end every running call.
void tf_cancel(tf_bridge* b, uint64_t job_id) {
  bool found = false;
  for (const auto& j : b->jobs) found = found || j->id == job_id;
  if (!found) return;
  // Calls made from within this one are left first, so the C++ side
  // unwinds in the order it was entered.
  while (!b->jobs.empty()) {
    std::uint64_t id = b->jobs.back()->id;
    b->leave(*b->jobs.back());
    if (id == job_id) break;
  }
}

// Serials start at 1, so 0 means that no call is waiting.
uint64_t tf_request_serial(const tf_bridge* b) { return b->jobs.empty() ? 0 : b->jobs.back()->serial; }

int tf_jobs_running(const tf_bridge* b) { return static_cast<int>(b->jobs.size()); }

// Also lets go of the last result. While a job runs nothing is cleared and 0 comes back, since its
// arguments and answers may still be needed by id.
size_t tf_end_calls(tf_bridge* b) {
  if (!b->jobs.empty()) return 0;
  size_t used = b->call_values.size();
  b->forget_from(TF_ZONE_CALL, 0);
  b->result = Value();
  return used;
}

int32_t tf_out_result(tf_bridge* b) { return b->out_root(b->result); }

int32_t tf_out_request_procedure(tf_bridge* b) { return b->out_root(b->jobs.back()->request_procedure); }

int32_t tf_out_request_args(tf_bridge* b) { return b->out_root(b->jobs.back()->request_args); }

int32_t tf_out_global(tf_bridge* b, int global) {
  return b->out_root(b->m.global(static_cast<Global>(global)));
}

// The way back is tried first, so an imported object returns as the original Gambit object instead
// of a copy. Only values without a recorded id are classified by type.
int tf_out_kind(tf_bridge* b, int32_t h) {
  const Value& v = b->out[static_cast<size_t>(h)];
  if (v.is_heap()) {
    auto it = b->back.find(v.object());
    if (it != b->back.end()) return TF_K_ROOT;
  }
  switch (v.type()) {
    case Value::Type::fixnum: return TF_K_FIXNUM;
    case Value::Type::character: return TF_K_CHAR;
    case Value::Type::boolean: return v.is_true() ? TF_K_TRUE : TF_K_FALSE;
    case Value::Type::null: return TF_K_NULL;
    case Value::Type::eof: return TF_K_EOF;
    case Value::Type::unspecified: return TF_K_VOID;
    case Value::Type::string: return TF_K_STRING;
    case Value::Type::symbol: return TF_K_SYMBOL;
    case Value::Type::flonum: return TF_K_FLONUM;
    case Value::Type::bignum:
    case Value::Type::ratnum: return TF_K_EXACT_TEXT;
    case Value::Type::pair: return TF_K_PAIR;
    case Value::Type::vector: return TF_K_VECTOR;
    case Value::Type::procedure:
      if (tildefmt::eq(v, b->m.host_string_copy())) return TF_K_STRING_COPY;
      for (std::size_t g = 0; g < tildefmt::k_global_count; ++g) {
        if (v.bits() == b->m.builtin_bits(static_cast<Global>(g))) return TF_K_BUILTIN;
      }
      return TF_K_FOREIGN;
    case Value::Type::port: {
      // The cast gives null for a port that C++ code made some other way; such a port is foreign
      // to the Scheme side.
      auto* host = dynamic_cast<HostPort*>(&detail::port_impl(v));
      if (host != nullptr && host->which() == HostPort::Which::current_output) return TF_K_CURRENT_OUTPUT;
      if (host != nullptr && host->which() == HostPort::Which::current_error) return TF_K_CURRENT_ERROR;
      return TF_K_FOREIGN;
    }
  }
  return TF_K_FOREIGN;
}

// The meaning depends on the kind: the id of a root, the value of a fixnum or character, the
// length of a string, symbol or vector, or the global's number for a built-in. The lookup in back
// comes first here as in tf_out_kind, so the two agree.
int64_t tf_out_integer(tf_bridge* b, int32_t h) {
  const Value& v = b->out[static_cast<size_t>(h)];
  if (v.is_heap()) {
    auto it = b->back.find(v.object());
    if (it != b->back.end()) return it->second;
  }
  if (v.is_fixnum()) return v.fixnum_value();
  if (v.is_char()) return static_cast<int64_t>(v.char_value());
  if (v.is_string()) return static_cast<int64_t>(detail::as<detail::String>(v)->size());
  // Symbol names are UTF-8, so the characters are counted after decoding: a two-byte "é" counts as
  // 1.
  if (v.is_symbol()) return static_cast<int64_t>(code_points(detail::as<detail::Symbol>(v)->name).size());
  if (v.is_vector()) return static_cast<int64_t>(detail::as<detail::Vector>(v)->items.size());
  if (v.is_procedure()) {
    for (std::size_t g = 0; g < tildefmt::k_global_count; ++g) {
      if (v.bits() == b->m.builtin_bits(static_cast<Global>(g))) return static_cast<int64_t>(g);
    }
  }
  return 0;
}

double tf_out_flonum(tf_bridge* b, int32_t h) {
  return detail::as<detail::Flonum>(b->out[static_cast<size_t>(h)])->d;
}

void tf_release_result(tf_bridge* b) {
  b->out.clear();
  b->result = Value();
}

// The caller's buffer must hold as many characters as tf_out_integer reports for this handle;
// nothing here checks it.
void tf_out_chars(tf_bridge* b, int32_t h, uint32_t* out) {
  const Value& v = b->out[static_cast<size_t>(h)];
  if (v.is_string()) {
    const auto& s = *detail::as<detail::String>(v);
    if (s.is_wide) {
      std::memcpy(out, s.wide.data(), s.wide.size() * sizeof(char32_t));
    } else {
      for (std::size_t i = 0; i < s.narrow.size(); ++i) out[i] = static_cast<unsigned char>(s.narrow[i]);
    }
    return;
  }
  std::u32string cps = code_points(detail::as<detail::Symbol>(v)->name);
  std::memcpy(out, cps.data(), cps.size() * sizeof(char32_t));
}

int32_t tf_out_child(tf_bridge* b, int32_t h, size_t i) {
  // A copy rather than a reference, because the push_back below may move the table's storage.
  Value v = b->out[static_cast<size_t>(h)];
  Value child;
  if (v.is_pair()) {
    child = i == 0 ? tildefmt::car(v) : tildefmt::cdr(v);
  } else if (v.is_vector()) {
    child = detail::as<detail::Vector>(v)->items[i];
  } else {
    // Reached for numbers: the child is a string with the decimal text, which the caller reads
    // like any other string.
    child = tildefmt::number_to_string(v, 10);
  }
  b->out.push_back(std::move(child));
  return static_cast<int32_t>(b->out.size() - 1);
}

// Compares by identity, so an equal but newly made value counts as changed. The output buffer is
// compared by address alone, since exported holds no current value for it.
uint64_t tf_changed_call_globals(tf_bridge* b) {
  uint64_t mask = 0;
  for (Global g : {Global::destination, Global::flush_output, Global::case_conversion}) {
    auto i = static_cast<std::size_t>(g);
    if (!tildefmt::eq(b->exported[i], b->m.global(g))) mask |= uint64_t{1} << i;
  }
  if (b->m.global(Global::output_buffer).bits() != b->exported_buffer) {
    mask |= uint64_t{1} << static_cast<std::size_t>(Global::output_buffer);
  }
  return mask;
}

// Call this once the Gambit global has been updated, or the same change is reported again.
void tf_call_global_exported(tf_bridge* b, int global) {
  auto g = static_cast<std::size_t>(global);
  const Value& v = b->m.global(static_cast<Global>(global));
  if (global == static_cast<int>(Global::output_buffer)) {
    b->exported_buffer = v.bits();
  } else {
    b->exported[g] = v;
  }
  // The Gambit global now holds what C++ holds: a Scheme procedure only if
  // C++ holds one of the bridge's.
  bool hook = v.is_procedure() && detail::as<detail::Procedure>(v)->form == detail::Procedure::Form::native;
  if (b->hook_in_global[g] != hook) {
    b->hooks += hook ? 1 : -1;
    b->hook_in_global[g] = hook;
  }
}

size_t tf_pending_count(const tf_bridge* b) { return b->pending.size(); }

// Each export replaces the table, so an entry's port and its text must be fetched and converted
// one after the other.
int32_t tf_out_pending_port(tf_bridge* b, size_t i) { return b->out_root(b->pending[i].port); }

int tf_pending_is_flush(const tf_bridge* b, size_t i) { return b->pending[i].flush ? 1 : 0; }

int32_t tf_out_pending_text(tf_bridge* b, size_t i) {
  return b->out_root(tildefmt::make_string(b->pending[i].text));
}

void tf_pending_clear(tf_bridge* b) { b->pending.clear(); }

int32_t tf_out_error_message(tf_bridge* b) { return b->out_root(tildefmt::make_string(b->error)); }

int tf_error_has_format_message(const tf_bridge* b) { return b->format_message ? 1 : 0; }

int32_t tf_out_error_format_message(tf_bridge* b) {
  return b->out_root(tildefmt::make_string(b->format_message.value_or("")));
}

}  // extern "C"
