// Runs files through a harness body without libFuzzer, to reproduce a finding
// with any compiler or debugger:
//
//   fuzz_replay format fuzz/corpus/format crash-1234

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "harnesses.hpp"

namespace {

using Harness = int (*)(const std::uint8_t*, std::size_t);

Harness harness_named(std::string_view name) {
  if (name == "read") return tildefmt::fuzz::fuzz_read;
  if (name == "format") return tildefmt::fuzz::fuzz_format;
  if (name == "round_trip") return tildefmt::fuzz::fuzz_round_trip;
  if (name == "call") return tildefmt::fuzz::fuzz_call;
  if (name == "big_read") return tildefmt::fuzz::fuzz_big_read;
  if (name == "big_format") return tildefmt::fuzz::fuzz_big_format;
  if (name == "big_call") return tildefmt::fuzz::fuzz_big_call;
  return nullptr;
}

// The files named, with directories replaced by the files in them.
std::vector<std::filesystem::path> inputs(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  for (int i = 2; i < argc; ++i) {
    std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(p))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else {
      files.push_back(p);
    }
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  Harness harness = argc > 2 ? harness_named(argv[1]) : nullptr;
  if (harness == nullptr) {
    std::fprintf(
        stderr,
        "usage: fuzz_replay read|format|round_trip|call|big_read|big_format|big_call FILE_OR_DIR...\n");
    return 2;
  }
  // Saved inputs may stand for longer texts than the fuzzer explores.
  tildefmt::fuzz::set_expansion_limit(tildefmt::fuzz::k_replay_expansion_limit);
  std::size_t count = 0;
  for (const auto& file : inputs(argc, argv)) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", file.c_str());
      return 1;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    harness(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++count;
  }
  std::printf("%zu files replayed\n", count);
  return 0;
}
