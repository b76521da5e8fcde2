/*
 * Implements ports as one counted object type wrapping a polymorphic implementation: text
 * collected in memory, a callback, a stdio stream, or decoded input text. The public functions
 * check the kind of the value first and then dispatch through the virtual methods, so a wrong port
 * ends in an Error before anything is written. Output travels as UTF-8 chunks, input as single
 * code points.
 */
#include "runtime/port.hpp"

#include <cstdio>
#include <mutex>
#include <vector>

#include "runtime/utf8.hpp"
#include "tildefmt/error.hpp"
#include "tildefmt/port.hpp"
#include "tildefmt/printer.hpp"

namespace tildefmt {
namespace detail {

namespace {

class StringOutputPort final : public PortImpl {
 public:
  bool is_output() const override { return true; }
  void write(std::string_view utf8) override { text_.append(utf8); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

class CallbackOutputPort final : public PortImpl {
 public:
  CallbackOutputPort(std::function<void(std::string_view)> sink, std::function<void()> flush)
      : sink_(std::move(sink)), flush_(std::move(flush)) {}
  bool is_output() const override { return true; }
  // The view may point into a temporary, as when to_utf8 built the text, so a sink that keeps the
  // text must copy it.
  void write(std::string_view utf8) override {
    if (!utf8.empty()) sink_(utf8);
  }
  void flush() override {
    if (flush_) flush_();
  }

 private:
  std::function<void(std::string_view)> sink_;
  std::function<void()> flush_;
};

// Standard output and error go through stdio, which buffers standard output,
// serialises writers from several threads, and flushes at exit.
class FileOutputPort final : public PortImpl {
 public:
  explicit FileOutputPort(std::FILE* file) : file_(file) {}
  bool is_output() const override { return true; }
  void write(std::string_view utf8) override {
    if (utf8.empty()) return;
    // A short count is the failure signal. With buffering, an error may surface only in a later
    // write or flush.
    if (std::fwrite(utf8.data(), 1, utf8.size(), file_) != utf8.size()) {
      throw Error("display: write error on output port");
    }
  }
  void flush() override {
    if (std::fflush(file_) != 0) throw Error("force-output: write error on output port");
  }

 private:
  std::FILE* file_;
};

class StringInputPort final : public PortImpl {
 public:
  // Decodes everything up front, so the caller's text need not outlive the constructor.
  explicit StringInputPort(std::string_view utf8) {
    utf8_decode(utf8, [this](char32_t c) { chars_.push_back(c); });
  }
  bool is_input() const override { return true; }
  long read_char() override { return pos_ < chars_.size() ? static_cast<long>(chars_[pos_++]) : -1; }
  long peek_char() override { return pos_ < chars_.size() ? static_cast<long>(chars_[pos_]) : -1; }

 private:
  std::vector<char32_t> chars_;
  std::size_t pos_ = 0;
};

Value make_port(std::unique_ptr<PortImpl> impl) { return make_object<Port>(std::move(impl)); }

Value immortal_port(std::FILE* file) {
  auto port = std::make_unique<Port>(std::make_unique<FileOutputPort>(file));
  port->immortal = true;
  return Value::adopt(port.release());
}

}  // namespace

// Precondition: `port` holds a Port, since the cast is unchecked.
PortImpl& port_impl(const Value& port) { return *as<Port>(port)->impl; }

PortImpl& output_port(const Value& port, const char* who) {
  if (!is_output_port(port)) throw Error(std::string(who) + ": not an output port");
  return port_impl(port);
}

// Narrow bytes below 0x80 are already UTF-8 and go out without a copy. A byte such as 0xE9 is code
// point 233, which takes two bytes in UTF-8, so one such byte sends the whole string through
// to_utf8.
void write_string_object(PortImpl& port, const String& s) {
  if (!s.is_wide) {
    bool ascii = true;
    for (unsigned char b : s.narrow) {
      if (b >= 0x80) {
        ascii = false;
        break;
      }
    }
    if (ascii) {
      port.write(s.narrow);
      return;
    }
  }
  port.write(s.to_utf8());
}

}  // namespace detail

using namespace detail;

Value open_output_string() { return make_port(std::make_unique<StringOutputPort>()); }

std::string get_output_string(const Value& port) {
  if (port.is_port()) {
    // The cast singles out string ports from other outputs. The text is copied and stays in the
    // port, so later calls return it again with whatever was added.
    if (auto* p = dynamic_cast<StringOutputPort*>(&port_impl(port))) return p->text();
  }
  throw Error("get-output-string: not a string output port");
}

Value open_input_string(std::string_view utf8) { return make_port(std::make_unique<StringInputPort>(utf8)); }

Value open_output_callback(std::function<void(std::string_view)> sink, std::function<void()> flush) {
  // Refused here because calling an empty std::function would throw only at the first write. An
  // empty `flush` is allowed and does nothing.
  if (!sink) throw Error("open_output_callback: empty callback");
  return make_port(std::make_unique<CallbackOutputPort>(std::move(sink), std::move(flush)));
}

Value standard_output_port() {
  // Initialised once, on the first call, even with several threads; later calls return the same
  // port.
  static const Value port = immortal_port(stdout);
  return port;
}

Value standard_error_port() {
  static const Value port = immortal_port(stderr);
  return port;
}

bool is_input_port(const Value& v) { return v.is_port() && port_impl(v).is_input(); }
bool is_output_port(const Value& v) { return v.is_port() && port_impl(v).is_output(); }

void display(const Value& v, const Value& port) {
  PortImpl& p = output_port(port, "display");
  if (v.is_string()) {
    write_string_object(p, *as<String>(v));
  } else {
    p.write(display_string(v));
  }
}

// The port is checked before `v` is rendered, as the object expression is evaluated before the
// arguments.
void write(const Value& v, const Value& port) { output_port(port, "write").write(write_string(v)); }

void force_output(const Value& port) { output_port(port, "force-output").flush(); }

}  // namespace tildefmt
