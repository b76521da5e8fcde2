// The libFuzzer entry point of one harness; CMake builds this file once per
// harness with TILDEFMT_FUZZ_HARNESS naming its body.

#include <cstddef>
#include <cstdint>

#include "harnesses.hpp"

#ifndef TILDEFMT_FUZZ_HARNESS
#error "TILDEFMT_FUZZ_HARNESS must name a harness body"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tildefmt::fuzz::TILDEFMT_FUZZ_HARNESS(data, size);
}
