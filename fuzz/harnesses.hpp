#pragma once

// Bodies of the fuzzing harnesses, shared by the libFuzzer entry points, the
// replay driver and the corpus replay test. Each takes one input and returns
// 0. A tildefmt::Error is an ordinary outcome; a broken invariant aborts, so
// the fuzzer records the input as a finding.
//
//   tildefmt::fuzz::fuzz_read(bytes, size);

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tildefmt::fuzz {

/// Called with what went wrong and the text that shows it when a harness
/// finds a broken invariant; it must not return. The default prints both and
/// aborts. A test may install one that throws, to report the input.
///
///   tildefmt::fuzz::set_failure_handler([](const char* what, std::string_view detail) { throw ...; });
using FailureHandler = void (*)(const char* what, std::string_view detail);
void set_failure_handler(FailureHandler handler);

/// Reads the input as one datum.
int fuzz_read(const std::uint8_t* data, std::size_t size);

/// First line: the control string (UTF-8, or Latin-1 where it is not valid
/// UTF-8). Each later line: one argument datum; unreadable lines are skipped.
/// Runs `format` with the destinations #f, #t, a string port and a string.
int fuzz_format(const std::uint8_t* data, std::size_t size);

/// First line: the name of a global procedure. Each later line: one argument
/// datum, `@NAME` for the value of the global NAME, or `!NAME VALUE` to
/// assign a global first. Applies the procedure, then, unless a global was
/// assigned, checks that an ordinary `format` call still works.
int fuzz_call(const std::uint8_t* data, std::size_t size);

/// Reads a datum, writes it, reads the text back and aborts unless the two
/// data are equal.
int fuzz_round_trip(const std::uint8_t* data, std::size_t size);

/// The big-input harnesses: the input's repetitions are expanded (expand.hpp)
/// and the harness of the same name runs on the result, without skipping
/// inputs that ask for much work. Beyond its own checks, a `format` or
/// procedure call that takes longer than the work bound allows, and reading
/// or printing that takes more than linear time, is a broken invariant.
///
///   tildefmt::fuzz::fuzz_big_read(bytes, size);  // bytes: "«100000:(»«100000:)»"
int fuzz_big_read(const std::uint8_t* data, std::size_t size);
int fuzz_big_format(const std::uint8_t* data, std::size_t size);
int fuzz_big_call(const std::uint8_t* data, std::size_t size);

/// Sets how many bytes an input of a big-input harness may expand to (2 MiB
/// while fuzzing; a longer expansion is skipped) and returns the previous
/// limit. Replaying saved inputs allows more, for regressions that need a
/// longer text than the fuzzer explores.
std::size_t set_expansion_limit(std::size_t bytes);

/// The expansion limit for replaying saved inputs: room for a number of 10^8
/// digits.
inline constexpr std::size_t k_replay_expansion_limit = std::size_t{1} << 28;

}  // namespace tildefmt::fuzz
