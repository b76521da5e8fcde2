#pragma once

namespace tildefmt {

/// How a Runtime runs control strings. `planned`: a string seen a second
/// time runs from its plan, a form compiled once and written straight to
/// the output (the default); `eager`: from the first time; `reference`:
/// every string is interpreted by the scan alone. All three give the same
/// results; the environment variable TILDEFMT_INTERPRETER (`reference`,
/// `eager`) chooses for Runtimes made without a mode.
///
///   tildefmt::Runtime rt(tildefmt::InterpreterMode::reference);
enum class InterpreterMode : unsigned char { planned, eager, reference };

}  // namespace tildefmt
