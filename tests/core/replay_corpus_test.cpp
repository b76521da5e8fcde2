// Replays the fuzzing corpus through the harness bodies, so every input a
// fuzzer once found (fuzz/corpus/regressions/) and every seed is checked by
// the ordinary build; and checks the harness's own input handling.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../fuzz/harnesses.cpp"

namespace tildefmt::fuzz {
namespace {

namespace fs = std::filesystem;

using Harness = int (*)(const std::uint8_t*, std::size_t);

struct NamedHarness {
  const char* name;
  Harness body;
};

constexpr NamedHarness k_harnesses[] = {
    {"read", fuzz_read},        {"format", fuzz_format},     {"round_trip", fuzz_round_trip},
    {"call", fuzz_call},        {"big_read", fuzz_big_read}, {"big_format", fuzz_big_format},
    {"big_call", fuzz_big_call}};

const fs::path k_corpus = fs::path(TILDEFMT_SOURCE_DIR) / "fuzz" / "corpus";

std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back(entry.path());
  return files;
}

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ReplayCorpus, EachHarnessHasSeeds) {
  for (const char* dir :
       {"read", "format", "round_trip", "call", "big_read", "big_format", "big_call", "regressions"}) {
    SCOPED_TRACE(dir);
    EXPECT_FALSE(files_in(k_corpus / dir).empty());
  }
}

// Inputs kept for the big-input harnesses: their seeds (big_read/ ...) and
// the regressions named after them (big_format-...).
bool is_big_input(const fs::path& file) {
  return file.parent_path().filename().string().starts_with("big_") ||
         file.filename().string().starts_with("big_");
}

struct HarnessFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void throw_failure(const char* what, std::string_view detail) {
  throw HarnessFailure(std::string(what) + "\n" + std::string(detail));
}

// Every broken invariant a harness finds becomes a test failure naming the
// input; a memory fault stops the run as it would stop the fuzzer.
TEST(ReplayCorpus, EveryFileKeepsEveryHarnessInvariant) {
  std::vector<fs::path> files = files_in(k_corpus);
  ASSERT_FALSE(files.empty());
  set_failure_handler(throw_failure);
  std::size_t limit = set_expansion_limit(k_replay_expansion_limit);
  for (const fs::path& file : files) {
    std::string bytes = contents(file);
    for (const auto& h : k_harnesses) {
      // The big-input harnesses take on heavy inputs whole, so they replay
      // only the inputs kept for them, which run in seconds.
      if (std::string_view(h.name).starts_with("big_") && !is_big_input(file)) continue;
      try {
        h.body(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      } catch (const HarnessFailure& f) {
        ADD_FAILURE() << h.name << " " << file.string() << ": " << f.what();
      }
    }
  }
  set_expansion_limit(limit);
  set_failure_handler(nullptr);
}

TEST(ReplayCorpus, BigInputsExpandTheirRepetitions) {
  struct Case {
    const char* input;
    const char* text;
  };
  const Case cases[] = {
      {"«3:ab»", "ababab"},
      {"«0:ab»c", "c"},
      {"«3:¤,»", "0,1,2,"},
      {"«-3:¤»", "210"},
      {"«2:x«2:¤»¤»", "x010x011"},
      {"«3:#¤=(»«-3: #¤#»«3:)»", "#0=(#1=(#2=( #2# #1# #0#)))"},
      {"~{¶~}", "~{\n~}"},
      // Anything that is not a well-formed repetition stays as it is.
      {"«3ab» «:a» «x:a» «3:ab ¤", "«3ab» «:a» «x:a» «3:ab ¤"},
      {"«1234567890:a»", "«1234567890:a»"},
      {"«1:«1:«1:«1:«1:«1:«1:«1:«1:x»»»»»»»»»", "«1:x»"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::optional<std::string> text = expand(c.input, 1 << 20);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.text);
  }
  EXPECT_EQ(expand("«1000:x»", 1000), std::string(1000, 'x'));
  EXPECT_EQ(expand("«1000:x»", 999), std::nullopt);
  EXPECT_EQ(expand("«999999999:«999999999:xy»»", 1 << 20), std::nullopt);
  EXPECT_EQ(expand("«999999:¤»", 1 << 10), std::nullopt);
  // Openings that are never closed are text, found in one pass: parsing
  // each one's body again made such inputs take seconds per kilobyte.
  std::string unclosed;
  for (int i = 0; i < 5000; ++i) unclosed += "«1:x";
  EXPECT_EQ(expand(unclosed, 1 << 20), unclosed);
  // A body that expands to nothing is not copied a hundred million times.
  EXPECT_EQ(expand("«500:«99999999:»»x", 1 << 20), "x");
}

TEST(ReplayCorpus, ArgumentsAreOneDatumPerLine) {
  std::vector<Value> args = read_arguments("1\n(a \"b\")\n)unreadable(\n\n#\\x\n");
  ASSERT_EQ(args.size(), 3U);
  EXPECT_TRUE(equal(args[0], integer(1)));
  EXPECT_TRUE(equal(args[1], list({symbol("a"), make_string("b")})));
  EXPECT_TRUE(equal(args[2], character(U'x')));
}

TEST(ReplayCorpus, CallArgumentsMayNameGlobals) {
  Runtime rt;
  std::vector<Value> args = read_arguments("@format:version\n@no-such-global\n@\n2", &rt);
  ASSERT_EQ(args.size(), 2U);
  EXPECT_EQ(string_utf8(args[0]), "2.2");
  EXPECT_TRUE(equal(args[1], integer(2)));
  // Without a runtime the line is an ordinary datum: the symbol @x.
  EXPECT_TRUE(equal(read_arguments("@x").at(0), symbol("@x")));
}

TEST(ReplayCorpus, ControlTextFallsBackToLatin1) {
  EXPECT_EQ(decode("a\xC3\xA9"), U"a\u00E9");
  EXPECT_EQ(decode("a\xE9\xFF"), U"a\u00E9\u00FF");
}

struct WorkCase {
  const char* control;
  std::vector<Value> args;
  bool bounded;
};

// `(#0=(a) #1=(#0# . #0#) ...)`: `levels` levels, each the pair of the one
// before, so `~a` prints 2^levels leaves. Level `cycle_at`, when given, is
// instead `#N=(#N-1# . #N#)`, a list that ends in itself: `write` labels it
// once and refers to it, while `~a` prints it in full at each of its
// 2^(levels - cycle_at) places, so the written text is no measure of `~a`.
Value shared_halves(int levels, int cycle_at = 0) {
  std::string text = "(#0=(a)";
  for (int i = 1; i < levels; ++i) {
    std::string n = std::to_string(i), before = std::to_string(i - 1);
    text += " #" + n + "=(#" + before + "# . #" + (i == cycle_at ? n : before) + "#)";
  }
  return read(text + ")");
}

TEST(ReplayCorpus, InputsAskingForHugeOutputAreSkipped) {
  const WorkCase cases[] = {
      {"~a items~%", {integer(3)}, true},
      {"~10000,,,'*a", {integer(1)}, true},
      {"~100000000a", {integer(1)}, false},
      {"~'\U0010FFFF%", {}, true},
      {"~{~{~a~}~}", {}, true},
      {"~{~{~{~a~}~}~}", {}, false},  // a million passes over its text
      {"~v%", {integer(50)}, true},
      {"~v%", {integer(1'000'000'000)}, false},
      {"~{~v%~}", {list({integer(1'000'000'000)})}, false},
      {"~?", {make_string("~{~{~{~{~}~}~}~}")}, false},
      // Without a parameter from the data, big numbers are only printed.
      {"~d", {integer(1'000'000'000)}, true},
      // Data with shared parts write as far more text than they hold.
      {"~a", {shared_halves(8)}, true},
      {"~a", {shared_halves(40)}, false},
      {"~a", {shared_halves(8, 4)}, true},
      {"~a", {shared_halves(24, 16)}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    EXPECT_EQ(work_is_bounded(decode(c.control), c.args), c.bounded);
  }
  for (const auto& c : cases) break_cycles(vector(c.args));
}

// The harnesses cut cycles with the host's break_cycles (the leak checker
// of the sanitizer build sees what is not freed).
TEST(ReplayCorpus, CyclesAreCutSoTheyCanBeFreed) {
  Value cell = list({integer(1), integer(2)});
  set_cdr(cdr(cell), cell);
  Value vec = vector(std::vector<Value>{cell, cell});
  EXPECT_EQ(write_string(vec), "#(#0=(1 2 . #0#) #0#)");
  {
    std::vector<Value> roots{vec};
    CycleBreaker breaker(roots);
  }
  EXPECT_EQ(write_string(vec), "#((1 2) (1 2))");
}

}  // namespace
}  // namespace tildefmt::fuzz
