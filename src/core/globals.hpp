/*
 * Keeps the module's globals in one list macro, from which both the Global enum and the table
 * behind global_name are expanded, so indexes and names cannot drift apart. The Module constructor
 * adds a slot per entry in this order before the host's procedures, which makes an enumerator its
 * slot's index. Loading binds in the same order, and `format` copies what `format:format` holds by
 * then, so it must stay after it.
 */
#pragma once

#include <cstddef>
#include <cstdint>

namespace tildefmt {

// The module's globals, in the order loading binds them. Each has a fixed
// slot so the formatter reaches it by index; programs reach it by name.
#define TILDEFMT_MODULE_GLOBALS(X)                                         \
  X(scheme_system, "format:scheme-system")                                 \
  X(pp, "format:pp")                                                       \
  X(form_feed, "format:form-feed")                                         \
  X(tab, "format:tab")                                                     \
  X(force_output, "format:force-output")                                   \
  X(abort, "format:abort")                                                 \
  X(custom_types, "format:custom-types")                                   \
  X(char_to_string, "format:char->string")                                 \
  X(ascii_non_printable_charnames, "format:ascii-non-printable-charnames") \
  X(version, "format:version")                                             \
  X(destination, "format:destination")                                     \
  X(output_buffer, "format:output-buffer")                                 \
  X(flush_output, "format:flush-output")                                   \
  X(case_conversion, "format:case-conversion")                             \
  X(error_continuation, "format:error-continuation")                       \
  X(args, "format:args")                                                   \
  X(out_str, "format:out-str")                                             \
  X(out_char, "format:out-char")                                           \
  X(error, "format:error")                                                 \
  X(format_format, "format:format")                                        \
  X(parameter_characters, "format:parameter-characters")                   \
  X(format_work, "format:format-work")                                     \
  X(obj_to_str_padded, "format:obj->str-padded")                           \
  X(num_to_str_padded, "format:num->str-padded")                           \
  X(pad_str, "format:pad-str")                                             \
  X(obj_to_string, "obj->string")                                          \
  X(string_upcase, "string-upcase")                                        \
  X(string_downcase, "string-downcase")                                    \
  X(string_capitalize, "string-capitalize")                                \
  X(string_capitalize_first, "string-capitalize-first")                    \
  X(format, "format")

// Values run from 0 without gaps: scheme_system is 0, args is 15 and format is 30. The lazily made
// globals (output_buffer, error_continuation, args) must stay below 64, as each is one bit of a
// 64-bit mask.
enum class Global : std::uint16_t {
#define TILDEFMT_ENUM(id, name) id,
  TILDEFMT_MODULE_GLOBALS(TILDEFMT_ENUM)
#undef TILDEFMT_ENUM
      count
};

// `count` follows the last entry, so it equals the number of globals, 31 here, and grows with the
// list.
inline constexpr std::size_t k_global_count = static_cast<std::size_t>(Global::count);

// `g` must be a real global, not `count`, since it indexes the table unchecked. The result is a
// string literal, which the caller must not free.
const char* global_name(Global g);

}  // namespace tildefmt
