/*
 * Ties slots of the module's global table to the built-in procedures behind them, and hands that
 * table, with the maker of the text cache, to both Runtime constructors. The two numbers in a row
 * are the fewest and most arguments, with -1 for no upper bound. `format:format` accepts even
 * zero, so a call with fewer than two reaches run_call, which raises the formatter's own error.
 */
#include "entry/module_parts.hpp"

#include <array>

#include "core/builtins.hpp"
#include "interpreter/directive_list.hpp"

namespace tildefmt {

namespace {

using namespace builtins;

// The module's procedures with their arities.
const std::array<ModuleProcedure, 17> k_module_procedures = {{
    {Global::pp, {"format:pp", on_module<format_pp>, 1, 1}},
    {Global::force_output, {"format:force-output", on_module<format_force_output>, 1, 1}},
    {Global::abort, {"format:abort", on_module<format_abort>, 0, 0}},
    {Global::char_to_string, {"format:char->string", on_module<format_char_to_string>, 1, 1}},
    {Global::out_str, {"format:out-str", on_module<format_out_str>, 1, 1}},
    {Global::out_char, {"format:out-char", on_module<format_out_char>, 1, 1}},
    {Global::error, {"format:error", on_module<format_error>, 1, -1}},
    {Global::format_format, {"format:format", on_module<format_format>, 0, -1}},
    {Global::format_work, {"format:format-work", on_module<format_format_work>, 2, 2}},
    {Global::obj_to_str_padded, {"format:obj->str-padded", on_module<format_obj_to_str_padded>, 4, 4}},
    {Global::num_to_str_padded, {"format:num->str-padded", on_module<format_num_to_str_padded>, 5, 5}},
    {Global::pad_str, {"format:pad-str", on_module<format_pad_str>, 6, 6}},
    {Global::obj_to_string, {"obj->string", on_module<obj_to_string>, 1, -1}},
    {Global::string_upcase, {"string-upcase", on_module<string_upcase>, 1, 1}},
    {Global::string_downcase, {"string-downcase", on_module<string_downcase>, 1, 1}},
    {Global::string_capitalize, {"string-capitalize", on_module<string_capitalize>, 1, 1}},
    {Global::string_capitalize_first, {"string-capitalize-first", on_module<string_capitalize_first>, 1, 1}},
}};

}  // namespace

const ModuleParts& module_parts() {
  // Built on the first call, once even if several threads make their first Runtime together;
  // afterwards all Modules made through it share this one constant object.
  static const ModuleParts parts{k_module_procedures, &make_text_cache};
  return parts;
}

}  // namespace tildefmt
