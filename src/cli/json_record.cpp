#include "cli/json_record.hpp"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "tildefmt/error.hpp"
#include "tildefmt/printer.hpp"

namespace tildefmt::cli {

namespace {

using Json = nlohmann::json;

// Builds the values as the parser reports them, on a stack of open arrays
// and objects, so deep nesting costs heap, not C++ stack.
class ValueBuilder final : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return add(symbol("null")); }
  bool boolean(bool b) override { return add(Value::boolean(b)); }
  bool number_integer(number_integer_t n) override { return add(integer(n)); }
  bool number_unsigned(number_unsigned_t n) override {
    if (n <= static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
      return add(integer(static_cast<std::int64_t>(n)));
    }
    return add(read(std::to_string(n)));
  }
  bool number_float(number_float_t d, const string_t& text) override {
    // An integer too large for 64 bits arrives here with its digits.
    if (text.find_first_of(".eE") == string_t::npos) return add(read(text));
    return add(real(d));
  }
  bool string(string_t& s) override { return add(make_string(s)); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(true); }
  bool key(string_t& k) override {
    open_.back().key = symbol(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = e.what();
    return false;
  }

  Value& result() { return result_; }
  bool top_is_array() const { return top_is_array_; }
  const std::string& error() const { return error_; }

 private:
  struct Open {
    bool object;
    std::vector<Value> items;
    Value key;
  };

  bool add(Value v) {
    if (open_.empty()) {
      result_ = std::move(v);
    } else if (open_.back().object) {
      open_.back().items.push_back(cons(open_.back().key, std::move(v)));
    } else {
      open_.back().items.push_back(std::move(v));
    }
    return true;
  }
  bool open(bool object) {
    if (open_.empty()) top_is_array_ = !object;
    open_.push_back(Open{object, {}, Value()});
    return true;
  }
  bool close() {
    Value v = list(open_.back().items);
    open_.pop_back();
    return add(std::move(v));
  }

  std::vector<Open> open_;
  Value result_;
  bool top_is_array_ = false;
  std::string error_;
};

// "[json.exception.parse_error.101] parse error at line 1, column 4: syntax
// error while parsing value - invalid literal; last read: 'tru '" becomes
// "json: syntax error while parsing value - invalid literal; last read:
// 'tru ' at column 4".
std::string json_message(std::string what) {
  // The library's own tag ("[json.exception.parse_error.101] ") names its
  // exception class, nothing a user acts on.
  if (what.starts_with("[json.exception.")) {
    const std::size_t close = what.find("] ");
    if (close != std::string::npos) what.erase(0, close + 2);
  }
  if (what.starts_with("parse error at line 1, "))
    what.erase(0, std::string_view("parse error at line 1, ").size());
  static constexpr std::string_view k_at = "column ";
  std::size_t at = what.find(k_at);
  std::size_t colon = at == std::string::npos ? std::string::npos : what.find(": ", at);
  if (colon == std::string::npos) return "json: " + what;
  std::string column = what.substr(at + k_at.size(), colon - at - k_at.size());
  return "json: " + what.substr(colon + 2) + " at column " + column;
}

}  // namespace

std::vector<Value> json_record(std::string_view line) {
  ValueBuilder builder;
  bool ok = false;
  try {
    ok = Json::sax_parse(line.begin(), line.end(), &builder);
  } catch (const Error&) {
    throw;
  } catch (const std::exception& e) {
    throw Error(json_message(e.what()));
  }
  if (!ok) throw Error(json_message(builder.error()));
  std::vector<Value> args;
  if (!builder.top_is_array()) {
    args.push_back(std::move(builder.result()));
    return args;
  }
  for (const Value* p = &builder.result(); p->is_pair(); p = &cdr(*p)) args.push_back(car(*p));
  return args;
}

}  // namespace tildefmt::cli
