#pragma once

// Argument checks shared by the host procedures, and the procedures on
// strings, characters, symbols, lists and vectors (host_data.cpp) that the
// host table in host_procedures.cpp lists. Every check throws
// tildefmt::Error naming the procedure: "car: not a pair".

#include <cstddef>
#include <span>
#include <vector>

#include "runtime/builtin_entry.hpp"
#include "runtime/host_env.hpp"
#include "runtime/object.hpp"

namespace tildefmt::host {

using Args = std::span<const Value>;

// The host's global procedures that every Runtime starts with: display,
// write, pretty-print, error, number->string, string-copy, list operations
// and the rest (host_procedures.cpp).
const std::vector<BuiltinEntry>& procedure_table();

[[noreturn]] void type_error(const char* who, const char* what);

const detail::String& string_arg(const char* who, const Value& v);
char32_t char_arg(const char* who, const Value& v);
// An exact integer in [0, limit]; "WHO: index out of range" otherwise.
std::size_t index_arg(const char* who, const Value& v, std::size_t limit);
// The length of a proper list; "WHO: not a proper list" otherwise.
std::size_t list_arg(const char* who, const Value& v);

// Strings and characters
Value string_copy(HostEnv& m, Args a);
Value string_append(HostEnv& m, Args a);
Value substring(HostEnv& m, Args a);
Value string_length(HostEnv& m, Args a);
Value string_ref(HostEnv& m, Args a);
Value string_set(HostEnv& m, Args a);
Value make_string(HostEnv& m, Args a);
Value string(HostEnv& m, Args a);
Value string_equal(HostEnv& m, Args a);
Value string_to_list(HostEnv& m, Args a);
Value list_to_string(HostEnv& m, Args a);
Value symbol_to_string(HostEnv& m, Args a);
Value string_to_symbol(HostEnv& m, Args a);
Value char_to_integer(HostEnv& m, Args a);
Value integer_to_char(HostEnv& m, Args a);
Value char_upcase(HostEnv& m, Args a);
Value char_downcase(HostEnv& m, Args a);
Value char_alphabetic(HostEnv& m, Args a);
Value char_numeric(HostEnv& m, Args a);
Value char_whitespace(HostEnv& m, Args a);
Value char_equal(HostEnv& m, Args a);

// Lists and vectors
Value list(HostEnv& m, Args a);
Value cons(HostEnv& m, Args a);
Value car(HostEnv& m, Args a);
Value cdr(HostEnv& m, Args a);
Value set_car(HostEnv& m, Args a);
Value set_cdr(HostEnv& m, Args a);
Value length(HostEnv& m, Args a);
Value list_tail(HostEnv& m, Args a);
Value list_ref(HostEnv& m, Args a);
Value append(HostEnv& m, Args a);
Value reverse(HostEnv& m, Args a);
Value memq(HostEnv& m, Args a);
Value memv(HostEnv& m, Args a);
Value member(HostEnv& m, Args a);
Value assq(HostEnv& m, Args a);
Value assv(HostEnv& m, Args a);
Value assoc(HostEnv& m, Args a);
Value vector(HostEnv& m, Args a);
Value make_vector(HostEnv& m, Args a);
Value vector_ref(HostEnv& m, Args a);
Value vector_set(HostEnv& m, Args a);
Value vector_length(HostEnv& m, Args a);
Value vector_to_list(HostEnv& m, Args a);
Value list_to_vector(HostEnv& m, Args a);

// Scheme `eqv?`: identity, and numbers of the same exactness and value.
bool eqv(const Value& a, const Value& b);

}  // namespace tildefmt::host
