#pragma once

#include <string>
#include <string_view>

#include "runtime/object.hpp"

namespace tildefmt::detail {

// What a port does. Output ports take UTF-8 text; input ports hand out code
// points.
class PortImpl {
 public:
  virtual ~PortImpl() = default;
  virtual bool is_output() const { return false; }
  virtual bool is_input() const { return false; }
  virtual void write(std::string_view /*utf8*/) {}
  virtual void flush() {}
  // Input: the next code point, or -1 at the end.
  virtual long read_char() { return -1; }
  virtual long peek_char() { return -1; }
};

PortImpl& port_impl(const Value& port);
// Checks that `port` is an output port; `who` names the operation in the error.
PortImpl& output_port(const Value& port, const char* who);

// Writes the characters of a string object to an output port.
void write_string_object(PortImpl& port, const String& s);

}  // namespace tildefmt::detail
