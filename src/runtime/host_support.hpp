#pragma once

// Argument checks shared by the host procedures, and the procedures on
// strings, characters, symbols, lists and vectors (host_data.cpp) that the
// host table in host_procedures.cpp lists. Every check throws
// tildefmt::Error naming the procedure: "car: not a pair".

#include <cstddef>
#include <span>

#include "core/module.hpp"
#include "runtime/object.hpp"

namespace tildefmt::host {

using Args = std::span<const Value>;

[[noreturn]] void type_error(const char* who, const char* what);

const detail::String& string_arg(const char* who, const Value& v);
char32_t char_arg(const char* who, const Value& v);
// An exact integer in [0, limit]; "WHO: index out of range" otherwise.
std::size_t index_arg(const char* who, const Value& v, std::size_t limit);
// The length of a proper list; "WHO: not a proper list" otherwise.
std::size_t list_arg(const char* who, const Value& v);

// Strings and characters
Value string_copy(Module& m, Args a);
Value string_append(Module& m, Args a);
Value substring(Module& m, Args a);
Value string_length(Module& m, Args a);
Value string_ref(Module& m, Args a);
Value string_set(Module& m, Args a);
Value make_string(Module& m, Args a);
Value string(Module& m, Args a);
Value string_equal(Module& m, Args a);
Value string_to_list(Module& m, Args a);
Value list_to_string(Module& m, Args a);
Value symbol_to_string(Module& m, Args a);
Value string_to_symbol(Module& m, Args a);
Value char_to_integer(Module& m, Args a);
Value integer_to_char(Module& m, Args a);
Value char_upcase(Module& m, Args a);
Value char_downcase(Module& m, Args a);
Value char_alphabetic(Module& m, Args a);
Value char_numeric(Module& m, Args a);
Value char_whitespace(Module& m, Args a);
Value char_equal(Module& m, Args a);

// Lists and vectors
Value list(Module& m, Args a);
Value cons(Module& m, Args a);
Value car(Module& m, Args a);
Value cdr(Module& m, Args a);
Value set_car(Module& m, Args a);
Value set_cdr(Module& m, Args a);
Value length(Module& m, Args a);
Value list_tail(Module& m, Args a);
Value list_ref(Module& m, Args a);
Value append(Module& m, Args a);
Value reverse(Module& m, Args a);
Value memq(Module& m, Args a);
Value memv(Module& m, Args a);
Value member(Module& m, Args a);
Value assq(Module& m, Args a);
Value assv(Module& m, Args a);
Value assoc(Module& m, Args a);
Value vector(Module& m, Args a);
Value make_vector(Module& m, Args a);
Value vector_ref(Module& m, Args a);
Value vector_set(Module& m, Args a);
Value vector_length(Module& m, Args a);
Value vector_to_list(Module& m, Args a);
Value list_to_vector(Module& m, Args a);

// Scheme `eqv?`: identity, and numbers of the same exactness and value.
bool eqv(const Value& a, const Value& b);

}  // namespace tildefmt::host
