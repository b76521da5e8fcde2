// The libFuzzer entry point of one harness; CMake builds this file once per
// harness with TILDEFMT_FUZZ_HARNESS naming its body.

#include <cstddef>
#include <cstdint>

#include "harnesses.hpp"

#ifndef TILDEFMT_FUZZ_HARNESS
#error "TILDEFMT_FUZZ_HARNESS must name a harness body"
#endif

// Inputs whose hooks re-enter the formatter until a bound throw through
// deep stacks, and before each throw ASan clears the shadow of the stack
// below it; past 64 KiB of shadow it does that with mmap, a system call
// that splits the mapping, which made such inputs up to twice as slow.
// Clearing up to 1 MiB of shadow (that of an 8 MiB stack) with memset
// instead changes nothing ASan detects.
extern "C" const char* __asan_default_options() { return "clear_shadow_mmap_threshold=1048576"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tildefmt::fuzz::TILDEFMT_FUZZ_HARNESS(data, size);
}
