/*
 * Turns the words of a command line into one Options value, or into a UsageError with the text to
 * show. getopt_long walks the words while its loop sets plain switches directly and keeps the
 * format switches in locals. Once it stops, the locals are resolved into one record format, the
 * remaining words become the control string and the arguments, and the finished value is tested
 * for options that contradict each other. Refusals return at once, so a caller gets the first
 * problem found. getopt's state is global, so two parses must not run at the same time.
 */
#include "cli/options.hpp"

#include <getopt.h>

#include <charconv>
#include <string_view>

namespace tildefmt::cli {

namespace {

// Long options without a short form.
enum LongOnly : int {
  // Starts above every unsigned char value, so these codes cannot collide in the switch with a
  // short option's letter or with getopt's own '?' and ':'.
  k_each = 256,
  k_csv,
  k_tsv,
  k_json,
  k_header,
  k_alist,
  k_skip_blank,
  k_comment,
  k_check,
  k_version,
};

// The leading '+' stops the scan at the first operand and keeps getopt from reordering argv; the
// ':' after it makes a missing argument come back as ':' instead of '?', which refused() needs to
// tell the two apart.
constexpr const char* k_short_options = "+:hsf:S:F:";

// A null third member makes getopt_long return the fourth, so --strings and -s reach the same
// case. The null name at the end stops both getopt and the loop in refused().
const struct option k_long_options[] = {
    {"file", required_argument, nullptr, 'f'},
    {"each", no_argument, nullptr, k_each},
    {"strings", no_argument, nullptr, 's'},
    {"string-args", required_argument, nullptr, 'S'},
    {"csv", no_argument, nullptr, k_csv},
    {"tsv", no_argument, nullptr, k_tsv},
    {"field-separator", required_argument, nullptr, 'F'},
    {"json", no_argument, nullptr, k_json},
    {"header", no_argument, nullptr, k_header},
    {"alist", no_argument, nullptr, k_alist},
    {"skip-blank", no_argument, nullptr, k_skip_blank},
    {"comment", required_argument, nullptr, k_comment},
    {"check", no_argument, nullptr, k_check},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, k_version},
    {nullptr, 0, nullptr, 0},
};

// "1,3,5-7": the argument numbers -S takes as strings.
std::optional<UsageError> add_positions(std::string_view list, std::vector<bool>& positions) {
  const UsageError bad{"bad argument list '" + std::string(list) +
                       "' for -S: expected numbers from 1 and ranges, as in 1,3,5-7"};
  // A bound well past any real argument list that keeps the table small.
  constexpr std::size_t k_max_position = 1 << 16;
  // Each pass takes the item before the next comma. For "1,5-7" the first sets index 0 and the
  // second indexes 4 to 6, leaving a table of 7 entries. A trailing comma leaves an empty item,
  // which is refused.
  while (true) {
    std::size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    std::size_t dash = item.find('-');
    std::string_view first = item.substr(0, dash);
    // A single number is a range of one: "3" gives lo and hi both 3. In "1-2-3" the last part is
    // "2-3", which parse rejects because it must consume the whole text.
    std::string_view last = dash == std::string_view::npos ? first : item.substr(dash + 1);
    std::size_t lo = 0;
    std::size_t hi = 0;
    auto parse = [](std::string_view text, std::size_t& n) {
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      return !text.empty() && ec == std::errc() && end == text.data() + text.size();
    };
    if (!parse(first, lo) || !parse(last, hi) || lo == 0 || hi < lo || hi > k_max_position) return bad;
    // Grows but does not shrink, so repeated -S options add up.
    if (positions.size() < hi) positions.resize(hi, false);
    for (std::size_t i = lo; i <= hi; ++i) positions[i - 1] = true;
    if (comma == std::string_view::npos) return std::nullopt;
    list.remove_prefix(comma + 1);
  }
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): a two-byte "é" counts as 1.
// It does not check that the text is valid.
std::size_t utf8_length(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// The message for a word getopt refused, in getopt's own wording.
std::string refused(std::string_view word, int option, int optopt_value) {
  std::string message;
  if (!word.starts_with("--")) {
    const char c = static_cast<char>(optopt_value);
    message = option == ':' ? std::string("option requires an argument -- '") + c + "'"
                            : std::string("invalid option -- '") + c + "'";
  } else {
    // Without '=' the count wraps to a huge number and substr cuts it at the end of the word, so
    // the whole name is taken.
    std::string_view name = word.substr(2, word.find('=') - 2);
    std::vector<std::string_view> candidates;
    for (const struct option* o = k_long_options; o->name != nullptr; ++o) {
      std::string_view full = o->name;
      // An exact name beats longer names it begins: "--strings" is itself, while "--string" could
      // be --strings or --string-args and is ambiguous.
      if (full == name) {
        candidates = {full};
        break;
      }
      if (full.starts_with(name)) candidates.push_back(full);
    }
    if (candidates.empty()) {
      message = "unrecognized option '" + std::string(word) + "'";
    } else if (candidates.size() > 1) {
      message = "option '--" + std::string(name) + "' is ambiguous; possibilities:";
      for (std::string_view c : candidates) message += " '--" + std::string(c) + "'";
    } else if (option == ':') {
      message = "option '--" + std::string(candidates[0]) + "' requires an argument";
    } else {
      // One candidate that lacks no argument can only have been refused for a value it does not
      // take, as in --csv=x.
      message = "option '--" + std::string(candidates[0]) + "' doesn't allow an argument";
    }
  }
  if (word.find('~') != std::string_view::npos) {
    message += "\ntildefmt: a control string that begins with '-' needs '--' before it: tildefmt -- '" +
               std::string(word) + "' ...";
  }
  return message;
}

// Expects the format to be resolved and the operands assigned, because a record format has by then
// switched on `each`. That is why --check with --csv is refused here as well.
std::optional<UsageError> check_combination(const Options& o) {
  if (o.control_file && o.control_file->empty()) return UsageError{"empty file name after -f"};
  if (o.action == Options::Action::check) {
    if (o.each || !o.args.empty())
      return UsageError{"--check reads only the control string; it takes no data"};
    return std::nullopt;
  }
  if (o.each && !o.args.empty()) {
    return UsageError{"--each takes its arguments from standard input, not from the command line"};
  }
  if (o.each && o.control_file == "-") {
    return UsageError{
        "--each reads records from standard input, so the control string cannot come from there"};
  }
  const bool fields = o.format == RecordFormat::csv || o.format == RecordFormat::separated;
  if (o.header && !fields) return UsageError{"--header needs fields: --csv, --tsv or -F SEP"};
  if (o.alist && !o.header) return UsageError{"--alist names the fields of a record: it needs --header"};
  // A successful -S marks at least one position, so a non-empty table means the option was given.
  if (o.format == RecordFormat::json && (o.strings || !o.string_positions.empty())) {
    return UsageError{"--json values keep their own types: -s and -S apply to ARGs and fields"};
  }
  if (o.each && o.format == RecordFormat::data && !o.string_positions.empty()) {
    return UsageError{"-S needs fields with --each: --csv, --tsv or -F SEP"};
  }
  // Counts bytes, not characters, since the CSV parser is handed just the first byte of the
  // separator.
  if (o.format == RecordFormat::csv && o.separator.size() != 1) {
    return UsageError{"the separator of --csv is one byte, not '" + o.separator + "'"};
  }
  return std::nullopt;
}

}  // namespace

// The words are copied because getopt_long wants writable char pointers. Those pointers are taken
// after the last insertion into `storage`, as a reallocation would leave them dangling. Options
// keeps its own strings, so the result outlives the copies.
std::variant<Options, UsageError> parse_options(std::span<const std::string> words) {
  Options o;
  std::vector<std::string> storage;
  storage.reserve(words.size() + 1);
  storage.emplace_back("tildefmt");
  storage.insert(storage.end(), words.begin(), words.end());
  std::vector<char*> argv;
  argv.reserve(storage.size() + 1);
  for (std::string& w : storage) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  bool csv = false;
  bool separated = false;
  bool json = false;
  std::optional<std::string> separator;
  // getopt keeps its state in globals; 0 starts it afresh.
  optind = 0;
  opterr = 0;
  for (;;) {
    // Before the first call optind is still 0, but scanning starts at word 1, after the program
    // name.
    const int before = optind == 0 ? 1 : optind;
    const int c = getopt_long(argc, argv.data(), k_short_options, k_long_options, nullptr);
    if (c == -1) break;
    switch (c) {
      // Help and version return at once, so later words go unread and no control string is
      // required.
      case 'h': o.action = Options::Action::help; return o;
      case k_version: o.action = Options::Action::version; return o;
      case 'f': o.control_file = optarg; break;
      case k_each: o.each = true; break;
      case 's': o.strings = true; break;
      case 'S':
        if (auto e = add_positions(optarg, o.string_positions)) return *e;
        break;
      case k_csv: csv = true; break;
      case k_tsv:
        separated = true;
        // --tsv and -F write the same variable, so the later one on the command line wins.
        separator = "\t";
        break;
      case 'F':
        if (*optarg == '\0') return UsageError{"the field separator after -F is empty"};
        separator = optarg;
        separated = true;
        break;
      case k_json: json = true; break;
      case k_header: o.header = true; break;
      case k_alist: o.alist = true; break;
      case k_skip_blank: o.skip_blank = true; break;
      case k_comment:
        if (utf8_length(optarg) != 1)
          return UsageError{"--comment takes one character, not '" + std::string(optarg) + "'"};
        o.comment = optarg;
        break;
      case k_check: o.action = Options::Action::check; break;
      default:
        // getopt scans one word at a time and points at it while it is in
        // it, so the refused option is in the word it started the call at.
        return UsageError{refused(storage[static_cast<std::size_t>(before)], c, optopt)};
    }
  }
  if (json && (csv || separated))
    return UsageError{"--json reads JSON values, not fields: drop --csv, --tsv and -F"};
  // CSV is tested first so that --csv -F ';' means quoted fields split at ';' and not the plain
  // separated format.
  if (csv) {
    o.format = RecordFormat::csv;
    if (separator) o.separator = *separator;
  } else if (separated) {
    o.format = RecordFormat::separated;
    o.separator = *separator;
  } else if (json) {
    o.format = RecordFormat::json;
  }
  // A record format says where the arguments come from: standard input.
  if (o.format != RecordFormat::data) o.each = true;

  // optind now indexes the first operand. For {"-s", "~a~%", "x"} it is 2: word 2 becomes the
  // control string and args starts at 3. With -f no word is used up, and every operand is an
  // argument.
  int i = optind;
  if (!o.control_file) {
    if (i >= argc) return UsageError{"missing control string"};
    o.control = storage[static_cast<std::size_t>(i++)];
  }
  o.args.assign(storage.begin() + i, storage.end());
  if (auto e = check_combination(o)) return *e;
  return o;
}

}  // namespace tildefmt::cli
