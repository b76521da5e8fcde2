#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "tildefmt/value.hpp"

namespace tildefmt {

/// A port that collects what is written to it.
///
///   Value p = tildefmt::open_output_string();
///   tildefmt::display(tildefmt::integer(7), p);
///   tildefmt::get_output_string(p);  // "7"
Value open_output_string();
/// Everything written to a string port so far, as UTF-8.
std::string get_output_string(const Value& port);
/// An input port reading the given UTF-8 text.
Value open_input_string(std::string_view utf8);
/// An output port that hands each piece written to it, as UTF-8, to `sink`,
/// and calls `flush` (when given) on `force_output`, as `~!` asks.
Value open_output_callback(std::function<void(std::string_view)> sink, std::function<void()> flush = {});
/// The ports on the process's standard output and standard error. Standard
/// output is buffered; `force_output` flushes it, and so does the end of the
/// process.
Value standard_output_port();
Value standard_error_port();

bool is_input_port(const Value& v);
bool is_output_port(const Value& v);

/// R7RS `display` and `write` onto an output port.
void display(const Value& v, const Value& port);
void write(const Value& v, const Value& port);
void force_output(const Value& port);

}  // namespace tildefmt
