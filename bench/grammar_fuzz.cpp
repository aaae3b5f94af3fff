// A coverage-guided fuzz driver for the linked grammars, built under AddressSanitizer and
// UndefinedBehaviorSanitizer (configure with -DQOV_SANITIZE=ON -DQOV_BUILD_FUZZ=ON).
// A Release build with -DQOV_BUILD_BENCH=ON builds it too, without the sanitizers and the
// coverage hook: it then only generates inputs (no coverage to steer by), does not check for
// leaks, and judges the parses at the analysis's own speed, which is what the long single-line
// inputs need (under the sanitizers a slow but linear parse of a long line passes the
// processor-time limit); a parse that takes the process past 1 GB is a fault there.
//
//   grammar_fuzz [--seconds N] [--jobs J] [--only ID,ID...] [--out DIR] [--seed S]
//                [--max-len BYTES] [--long-line BYTES] [--seeds DIR] [--work FLOOR,PER_BYTE]
//   grammar_fuzz --replay ID FILE...
//
// Each grammar is fuzzed for N seconds in a child process of its own, J children at a
// time. A child parses generated and mutated inputs the way the analysis does (a fresh
// parser, the analysis's work budget, a walk over the whole tree) and keeps every input
// that reaches new code of the grammar (its lexer and scanner are compiled with
// -fsanitize-coverage=trace-pc; this file defines the hook). Inputs start from the
// grammar's sample in tests/fixtures/grammars, from token sequences made of the grammar's
// own literal tokens, and grow by byte edits, token insertions, splices, repeated chunks
// (deep nesting) and indentation staircases. Before those, every grammar parses a few
// inputs of one long line (--long-line bytes, 1 MiB by default, 0 for none): its sample
// with the line breaks taken out, repeated, and expressions joined by one operator token
// (`x + x + ...`), the shapes whose parses held gigabytes of stack versions; such a parse
// must end within the memory limit of the analysis and the processor-time limit here.
//
// A child that dies (a sanitizer report, a signal, a parse past the processor-time limit,
// or memory that a parse keeps after its tree and parser are gone) leaves its last input
// in shared memory; the parent stores it under OUT/<grammar>/, shrinks it to a small input that
// still fails the same way, and restarts the grammar for the rest of its time. The run
// ends with one line per grammar: seconds, inputs parsed, corpus size, coverage and faults.
//
// --replay parses the given files with one grammar in this process and reports any
// failure the same way (used to check that a stored input no longer fails).
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "lang/grammars.hpp"
#include "lang/parser.hpp"

// Defined by the sanitizer runtime; absent (null) in a build without it.
extern "C" __attribute__((weak)) size_t __sanitizer_get_current_allocated_bytes(void);

namespace fs = std::filesystem;

// ---- coverage ---------------------------------------------------------------------------

namespace {

constexpr std::size_t kMapSize = 1 << 16;
std::uint8_t g_edges[kMapSize];
std::uintptr_t g_prev_block = 0;

}  // namespace

// Called by every basic block of the instrumented code: counts the edge from the previous
// block to this one, as a hash of the two return addresses. Hot: not instrumented itself.
extern "C" __attribute__((no_sanitize("address", "undefined"))) void __sanitizer_cov_trace_pc(void) {
  const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  const std::uintptr_t block = (pc ^ (pc >> 17)) * 0x9E3779B97F4A7C15ull >> 48;
  g_edges[(block ^ g_prev_block) & (kMapSize - 1)]++;
  g_prev_block = block >> 1;
}

extern "C" const char* __asan_default_options() {
  return "abort_on_error=1:detect_leaks=0:hard_rss_limit_mb=2048:malloc_context_size=10:handle_abort=1";
}

namespace {

// ---- shared state between a child and the parent ----------------------------------------

constexpr std::size_t kDefaultMaxLen = 64 * 1024;
constexpr std::size_t kDefaultLongLine = 1024 * 1024;
constexpr unsigned kHangSeconds = 30;
constexpr int kLeakExit = 77;
constexpr int kMemoryExit = 78;
// Without the sanitizers (whose shadow memory would count too), a parse that takes the
// process's peak resident memory past this is a fault: the analysis keeps one file under 1 GB.
constexpr long kPeakKiB = 1'000'000'000 / 1024;

bool sanitized() { return __sanitizer_get_current_allocated_bytes != nullptr; }

long peak_kib() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// One child's page of shared memory: this header, then the input being parsed.
struct Slot {
  std::uint64_t len;       // bytes of the input being parsed
  std::uint64_t execs;     // inputs parsed so far
  std::uint64_t corpus;    // corpus size
  std::uint64_t coverage;  // edges seen
  std::uint64_t long_next; // the long single-line input a restarted child starts from
  char* data() { return reinterpret_cast<char*>(this) + sizeof(Slot); }
};

std::size_t slot_bytes(std::size_t max_len) { return sizeof(Slot) + max_len; }

// ---- one parse, as the analysis does it -------------------------------------------------

enum class Verdict { Ok, Leak, Memory };

void walk_tree(const TSTree* tree, std::uint64_t& sink) {
  TSTreeCursor cursor = ts_tree_cursor_new(ts_tree_root_node(tree));
  for (;;) {
    const TSNode node = ts_tree_cursor_current_node(&cursor);
    sink += ts_node_symbol(node) + ts_node_start_byte(node) + ts_node_end_byte(node);
    if (ts_tree_cursor_goto_first_child(&cursor)) continue;
    bool moved = false;
    while (!moved) {
      if (ts_tree_cursor_goto_next_sibling(&cursor)) {
        moved = true;
      } else if (!ts_tree_cursor_goto_parent(&cursor)) {
        break;
      }
    }
    if (!moved) break;
  }
  ts_tree_cursor_delete(&cursor);
}

// The work budget of a fuzzed parse. By default the analysis's own; a smaller one (--work)
// spends less time in the error recovery of junk inputs and so parses more of them.
std::uint64_t g_work_floor = qov::kParseWorkFloor;
std::uint64_t g_work_per_byte = qov::kParseWorkPerByte;

std::uint64_t work_budget(std::size_t bytes) {
  if (g_work_floor == qov::kParseWorkFloor && g_work_per_byte == qov::kParseWorkPerByte) {
    return qov::parse_work_budget(bytes);
  }
  return std::max<std::uint64_t>(g_work_floor, g_work_per_byte * bytes);
}

// Parses `input` with a parser of its own and checks that every byte the parse allocated
// is freed with the tree and the parser (under the sanitizers), or that the process stayed
// under its peak (without them).
// How the last parse ended: "parsed", "errors" (a tree with syntax errors), or why it was
// abandoned; and the most memory it held.
struct LastParse {
  const char* outcome = "";
  std::uint64_t peak_bytes = 0;
};
LastParse g_last;

const char* outcome_of(const qov::Result<qov::ParsedTree>& parsed) {
  if (!parsed) return "failed";
  switch (parsed.value().cut) {
    case qov::ParseCut::WorkBudget: return "work-budget";
    case qov::ParseCut::MemoryLimit: return "memory-limit";
    case qov::ParseCut::OutOfMemory: return "out-of-memory";
    case qov::ParseCut::None: break;
  }
  return ts_node_has_error(ts_tree_root_node(parsed.value().tree.get())) ? "errors" : "parsed";
}

Verdict parse_once(const TSLanguage* language, std::string_view input, std::uint64_t& sink) {
  const std::size_t before = sanitized() ? __sanitizer_get_current_allocated_bytes() : 0;
  TSParser* parser = ts_parser_new();
  ts_parser_set_language(parser, language);
  {
    auto parsed = qov::parse_within_budget(parser, input, work_budget(input.size()));
    if (parsed && !parsed.value().abandoned()) walk_tree(parsed.value().tree.get(), sink);
    g_last = {outcome_of(parsed), parsed ? parsed.value().peak_bytes : 0};
  }
  ts_parser_delete(parser);
  if (!sanitized()) return peak_kib() > kPeakKiB ? Verdict::Memory : Verdict::Ok;
  return __sanitizer_get_current_allocated_bytes() == before ? Verdict::Ok : Verdict::Leak;
}

int exit_code(Verdict v) {
  switch (v) {
    case Verdict::Leak: return kLeakExit;
    case Verdict::Memory: return kMemoryExit;
    default: return 0;
  }
}

// ---- inputs -----------------------------------------------------------------------------

std::vector<std::string> token_dictionary(const TSLanguage* language) {
  std::vector<std::string> dict = {
      " ", "  ", "\t", "\n", "\r\n", "\n    ", "\n\t", "x", "foo", "_", "0", "1", "42", "0x1F", "1.5e3",
      "\"a\"", "'a'", "`a`", "\"", "'", "`", "\\", "$", "${", "#{", "@", "#", "//", "/*", "*/", "--", ";",
      ",", ".", ":", "::", "=", "==", "=>", "->", "(", ")", "[", "]", "{", "}", "<", ">", "<<", ">>", "<<EOF\n",
      "\nEOF\n", "<<~E\n", "\"\"\"", "'''", "r#\"", "\"#", "%{", "%w(", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xFF",
      "\xE2\x80\xA8", std::string("\0", 1), "\x0B", "\x0C", "\r"};
  const std::uint32_t symbols = ts_language_symbol_count(language);
  for (std::uint32_t s = 0; s < symbols; ++s) {
    if (ts_language_symbol_type(language, static_cast<TSSymbol>(s)) != TSSymbolTypeAnonymous) continue;
    const char* name = ts_language_symbol_name(language, static_cast<TSSymbol>(s));
    if (name == nullptr || *name == '\0' || std::strlen(name) > 32) continue;
    dict.emplace_back(name);
  }
  std::sort(dict.begin(), dict.end());
  dict.erase(std::unique(dict.begin(), dict.end()), dict.end());
  return dict;
}

class Mutator {
 public:
  Mutator(std::uint64_t seed, std::vector<std::string> dict, std::size_t max_len)
      : rng_(seed), dict_(std::move(dict)), max_len_(max_len) {}

  std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  bool chance(unsigned percent) { return below(100) < percent; }

  // A skewed count: mostly small, sometimes in the hundreds or thousands (nesting limits
  // of scanners sit at 255, 1,024 and the like).
  std::size_t count() {
    switch (below(8)) {
      case 0: case 1: case 2: return 1 + below(8);
      case 3: case 4: return 1 + below(64);
      case 5: case 6: return 200 + below(400);
      default: return 500 + below(3000);
    }
  }

  const std::string& token() { return dict_[below(dict_.size())]; }

  std::string generate() {
    std::string out;
    const std::size_t n = 1 + below(200);
    for (std::size_t i = 0; i < n && out.size() < max_len_; ++i) {
      out += token();
      switch (below(6)) {
        case 0: out += ' '; break;
        case 1: out += '\n'; break;
        case 2: out += '\n' + std::string(below(12), ' '); break;
        default: break;
      }
    }
    return out;
  }

  std::string mutate(std::string in, const std::vector<std::string>& corpus) {
    const std::size_t rounds = 1 + below(4);
    for (std::size_t r = 0; r < rounds; ++r) mutate_once(in, corpus);
    if (in.size() > max_len_) in.resize(max_len_);
    return in;
  }

 private:
  void mutate_once(std::string& s, const std::vector<std::string>& corpus) {
    const std::size_t pos = below(s.size() + 1);
    switch (below(10)) {
      case 0:  // byte edits
        if (!s.empty()) {
          const std::size_t at = below(s.size());
          if (chance(50)) {
            s[at] = static_cast<char>(s[at] ^ (1u << below(8)));
          } else {
            static constexpr char kBytes[] = {'\0', '\n', ' ', '"', '\'', '\\', '$', '{', '}', '(', ')', '\x7F',
                                              '\x80', '\xFF', '#', '<', '>', '/', '*', '`'};
            s[at] = kBytes[below(sizeof kBytes)];
          }
        }
        break;
      case 1:
      case 2:  // insert a token
        s.insert(pos, (chance(30) ? " " : "") + token() + (chance(30) ? " " : ""));
        break;
      case 3:  // delete a range
        if (!s.empty()) s.erase(below(s.size()), 1 + below(std::min<std::size_t>(s.size(), 64)));
        break;
      case 4: {  // duplicate a range
        if (s.empty()) break;
        const std::size_t from = below(s.size());
        const std::size_t len = 1 + below(std::min<std::size_t>(s.size() - from, 256));
        s.insert(pos, s.substr(from, len));
        break;
      }
      case 5: {  // repeat a short chunk many times: nesting
        std::string chunk;
        if (!s.empty() && chance(50)) {
          const std::size_t from = below(s.size());
          chunk = s.substr(from, 1 + below(std::min<std::size_t>(s.size() - from, 16)));
        } else {
          chunk = token();
        }
        std::string rep;
        const std::size_t n = count();
        for (std::size_t i = 0; i < n && rep.size() < max_len_; ++i) rep += chunk;
        s.insert(pos, rep);
        break;
      }
      case 6: {  // an indentation staircase of one line
        std::string line;
        const std::size_t n = count();
        const std::string body = chance(50) ? token() + " " + token() : token();
        const std::string step = chance(80) ? " " : "\t";
        std::string indent;
        for (std::size_t i = 0; i < n && line.size() < max_len_; ++i) {
          line += indent + body + "\n";
          indent += step;
        }
        s.insert(pos, line);
        break;
      }
      case 7:  // splice with another corpus input
        if (!corpus.empty()) {
          const std::string& other = corpus[below(corpus.size())];
          const std::size_t from = below(other.size() + 1);
          s.insert(pos, other.substr(from, below(other.size() - from + 1)));
        }
        break;
      case 8:  // truncate
        s.resize(pos);
        break;
      default:  // fresh tokens in the middle
        s.insert(pos, generate().substr(0, 512));
        break;
    }
  }

  std::mt19937_64 rng_;
  std::vector<std::string> dict_;
  std::size_t max_len_;
};

// Coverage buckets as hit counts in powers of two, so a loop that runs longer counts as new.
std::uint8_t bucket(std::uint8_t hits) {
  if (hits == 0) return 0;
  if (hits <= 3) return static_cast<std::uint8_t>(1u << (hits - 1));
  if (hits <= 7) return 8;
  if (hits <= 15) return 16;
  if (hits <= 31) return 32;
  if (hits <= 127) return 64;
  return 128;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A parse that runs longer than this much processor time is a hang. Processor time, not
// wall time: on a loaded machine a slow but finite parse must not count.
void arm_hang_timer(unsigned seconds) {
  struct itimerval t {};
  t.it_value.tv_sec = seconds;
  ::setitimer(ITIMER_PROF, &t, nullptr);
}

// The long single-line inputs of a grammar, each `bytes` long: the sample (the first seed
// input) with its line breaks made spaces, repeated; and `x OP x OP ...` for a few operator
// tokens, with `x` a plain name and a quoted string.
std::vector<std::string> long_lines(const std::string& sample, std::size_t bytes) {
  std::vector<std::string> lines;
  if (bytes == 0) return lines;
  const auto fill = [&](const std::string& head, const std::string& unit) {
    std::string line = head;
    while (line.size() < bytes) line += unit;
    line.resize(bytes);
    lines.push_back(std::move(line));
  };
  std::string flat = sample;
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  std::replace(flat.begin(), flat.end(), '\r', ' ');
  if (!flat.empty()) fill("", flat + " ");
  for (const char* op : {"+", ",", ".", "|", "&&", ";", "::", " "}) {
    fill("x = x", std::string(op) + "x");
    fill("x = \"a\"", std::string(" ") + op + " \"a\"");
  }
  return lines;
}

// ---- the child: fuzz one grammar --------------------------------------------------------

[[noreturn]] void fuzz_child(const qov::LinkedGrammar& grammar, Slot* slot, std::size_t max_len,
                             std::size_t long_line, std::size_t long_from, double seconds, std::uint64_t seed,
                             const fs::path& seeds_dir) {
  ::signal(SIGPROF, SIG_DFL);
  const TSLanguage* language = grammar.language();
  Mutator mut(seed, token_dictionary(language), max_len);
  std::vector<std::string> corpus;
  std::array<std::uint8_t, kMapSize> seen{};
  std::uint64_t coverage = 0;
  std::uint64_t sink = 0;

  // Inputs are cut to `limit` bytes (the slot holds the longer of the two limits).
  auto run = [&](const std::string& input, std::size_t limit) {
    const std::size_t len = std::min(input.size(), limit);
    std::memcpy(slot->data(), input.data(), len);
    slot->len = len;
    std::memset(g_edges, 0, sizeof g_edges);
    g_prev_block = 0;
    arm_hang_timer(kHangSeconds);
    const Verdict v = parse_once(language, std::string_view(input.data(), len), sink);
    arm_hang_timer(0);
    slot->execs++;
    if (v != Verdict::Ok) std::_Exit(exit_code(v));
    bool fresh = false;
    for (std::size_t i = 0; i < kMapSize; ++i) {
      const std::uint8_t b = bucket(g_edges[i]);
      if ((b & ~seen[i]) != 0) {
        if (seen[i] == 0) ++coverage;
        seen[i] |= b;
        fresh = true;
      }
    }
    if (fresh) {
      corpus.push_back(input.substr(0, len));
      slot->corpus = corpus.size();
      slot->coverage = coverage;
    }
  };

  run("", max_len);
  std::string sample;
  if (fs::is_directory(seeds_dir)) {
    std::vector<fs::path> own;
    for (const auto& entry : fs::directory_iterator(seeds_dir)) {
      const std::string stem = entry.path().stem().string();
      if (stem == grammar.id || stem.starts_with(std::string(grammar.id) + "-")) own.push_back(entry.path());
    }
    std::sort(own.begin(), own.end());
    for (const fs::path& path : own) {
      std::string input = read_file(path);
      if (sample.empty()) sample = input;
      run(input, max_len);
    }
  }
  // Corpus inputs are cut to max_len when mutated; the long lines stay whole here only. A
  // child restarted after a fault goes on after the long lines its predecessors finished
  // (or failed on), so that one slow line does not take the grammar's whole time.
  const std::vector<std::string> lines = long_lines(sample, long_line);
  for (std::size_t i = long_from; i < lines.size(); ++i) {
    slot->long_next = i + 1;  // past this one, should it fail
    const std::clock_t started = std::clock();
    run(lines[i], std::max(max_len, long_line));
    std::printf("%-16s long line %zu (%.12s...): %s, %.1f s, parse held %.0f MB, process peak %ld MB\n",
                std::string(grammar.id).c_str(), i, lines[i].c_str(), g_last.outcome,
                double(std::clock() - started) / CLOCKS_PER_SEC, g_last.peak_bytes / 1e6, peak_kib() / 1000);
    std::fflush(stdout);
  }
  slot->long_next = std::max(lines.size(), long_from);
  for (int i = 0; i < 50; ++i) run(mut.generate(), max_len);

  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (corpus.empty() || mut.chance(5)) {
      run(mut.generate(), max_len);
    } else {
      run(mut.mutate(corpus[mut.below(corpus.size())], corpus), max_len);
    }
  }
  __asm__ volatile("" : : "g"(sink) : "memory");  // keeps the tree walk from being optimized away
  std::_Exit(0);
}

// ---- the parent: run, record, shrink ------------------------------------------------------

// How a failing input fails, from the status of the child that ran it.
std::string failure_kind(int status) {
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    if (sig == SIGPROF) return "hang";
    return std::string("signal-") + std::to_string(sig);
  }
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == kLeakExit) return "leak";
    if (WEXITSTATUS(status) == kMemoryExit) return "memory";
    if (WEXITSTATUS(status) != 0) return "exit-" + std::to_string(WEXITSTATUS(status));
  }
  return "";
}

// The line of a sanitizer report that says what went wrong and where, shortened to
// "what at file:line" so that the same fault found twice compares equal.
std::string report_signature(const std::string& report) {
  std::istringstream in(report);
  std::string what;
  for (std::string line; std::getline(in, line);) {
    if (const auto at = line.find(": runtime error: "); at != std::string::npos) {
      const std::size_t file = line.rfind('/', at);
      std::string where = line.substr(file == std::string::npos ? 0 : file + 1, at - (file == std::string::npos ? 0 : file + 1));
      where = where.substr(0, where.rfind(':'));  // drop the column
      return "runtime error: " + line.substr(at + 17, 48) + " at " + where;
    }
    if (const auto at = line.find("ERROR: AddressSanitizer: "); at != std::string::npos && what.empty()) {
      what = line.substr(at + 25);
      what = what.substr(0, what.find(' '));
      continue;
    }
    if (!what.empty() && line.find("    #") == 0 && line.find(" in ") != std::string::npos) {
      // The first frame outside the sanitizer's own interceptors.
      if (line.find("libasan") != std::string::npos || line.find("asan_") != std::string::npos) continue;
      const std::string frame = line.substr(line.find(" in ") + 4);
      const std::size_t file = frame.rfind('/');
      std::string where = file == std::string::npos ? frame : frame.substr(0, frame.find(' ')) + " " + frame.substr(file + 1);
      return what + " in " + where.substr(0, where.rfind(':'));
    }
  }
  return what;
}

// Runs one input in a fresh child; its failure ("kind: signature") or "" when it passes.
std::string trial(const qov::LinkedGrammar& grammar, const std::string& input, const fs::path& scratch) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int err = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, 2);
    ::signal(SIGPROF, SIG_DFL);
    std::uint64_t sink = 0;
    arm_hang_timer(kHangSeconds);
    const Verdict v = parse_once(grammar.language(), input, sink);
    std::_Exit(exit_code(v));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const std::string kind = failure_kind(status);
  if (kind.empty()) return kind;
  return kind + ": " + report_signature(read_file(scratch));
}

// Shrinks `input` while it keeps failing the same way: removes chunks from halves down to
// single bytes while that still fails.
std::string shrink(const qov::LinkedGrammar& grammar, std::string input, const std::string& failure,
                   const fs::path& scratch) {
  if (failure.starts_with("hang")) return input;  // every trial would wait out the timer
  for (std::size_t chunk = std::max<std::size_t>(input.size() / 2, 1); chunk >= 1; chunk /= 2) {
    bool progress = true;
    while (progress) {
      progress = false;
      for (std::size_t at = 0; at < input.size();) {
        std::string candidate = input;
        candidate.erase(at, chunk);
        if (trial(grammar, candidate, scratch) == failure) {
          input = std::move(candidate);
          progress = true;
        } else {
          at += chunk;
        }
      }
    }
    if (chunk == 1) break;
  }
  return input;
}

std::string hex_digest(const std::string& s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return std::string(buf, 8);
}

struct GrammarRun {
  const qov::LinkedGrammar* grammar = nullptr;
  double remaining = 0;
  double spent = 0;
  std::uint64_t execs = 0, corpus = 0, coverage = 0;
  std::map<std::string, int> faults;  // failure -> times found
  int restarts = 0;
  std::size_t long_from = 0;  // the first long single-line input a restarted child parses
};

int replay(const std::string& id, const std::vector<std::string>& files) {
  const qov::LinkedGrammar* grammar = nullptr;
  for (const auto& g : qov::linked_grammars()) {
    if (g.id == id) grammar = &g;
  }
  if (grammar == nullptr) {
    std::fprintf(stderr, "no linked grammar %s\n", id.c_str());
    return 2;
  }
  int failed = 0;
  for (const auto& f : files) {
    std::uint64_t sink = 0;
    const Verdict v = parse_once(grammar->language(), read_file(f), sink);
    if (v != Verdict::Ok) {
      std::printf("%s: %s\n", f.c_str(), v == Verdict::Leak ? "leak" : "memory");
      failed = 1;
    } else {
      std::printf("%s: ok\n", f.c_str());
    }
  }
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 180;
  std::size_t jobs = 4;
  std::size_t max_len = kDefaultMaxLen;
  std::size_t long_line = kDefaultLongLine;
  std::uint64_t seed = 1;
  fs::path out = "fuzz-out";
  fs::path seeds = fs::path(__FILE__).parent_path().parent_path() / "tests" / "fixtures" / "grammars";
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--seconds") {
      seconds = std::stod(next());
    } else if (a == "--jobs") {
      jobs = std::max<std::size_t>(1, std::stoul(next()));
    } else if (a == "--max-len") {
      max_len = std::max<std::size_t>(16, std::stoul(next()));
    } else if (a == "--long-line") {
      long_line = std::stoul(next());
    } else if (a == "--seed") {
      seed = std::stoull(next());
    } else if (a == "--out") {
      out = next();
    } else if (a == "--seeds") {
      seeds = next();
    } else if (a == "--work") {
      const std::string v = next();
      const std::size_t comma = v.find(',');
      g_work_floor = std::stoull(v.substr(0, comma));
      g_work_per_byte = comma == std::string::npos ? 0 : std::stoull(v.substr(comma + 1));
    } else if (a == "--only") {
      std::stringstream list(next());
      for (std::string id; std::getline(list, id, ',');) only.push_back(id);
    } else if (a == "--replay") {
      const std::string id = next();
      return replay(id, std::vector<std::string>(argv + i + 1, argv + argc));
    } else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      return 2;
    }
  }

  std::vector<GrammarRun> runs;
  for (const auto& g : qov::linked_grammars()) {
    if (!only.empty() && std::find(only.begin(), only.end(), std::string(g.id)) == only.end()) continue;
    GrammarRun r;
    r.grammar = &g;
    r.remaining = seconds;
    runs.push_back(r);
  }
  fs::create_directories(out);

  const std::size_t bytes = slot_bytes(std::max(max_len, long_line));
  auto* slots = static_cast<char*>(::mmap(nullptr, bytes * jobs, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  if (slots == MAP_FAILED) {
    std::perror("mmap");
    return 1;
  }

  struct Active {
    pid_t pid;
    std::size_t run;
    std::chrono::steady_clock::time_point started;
  };
  std::vector<std::optional<Active>> active(jobs);
  std::size_t next_run = 0;
  std::vector<std::size_t> pending;  // runs to restart after a fault
  auto slot_of = [&](std::size_t k) { return reinterpret_cast<Slot*>(slots + k * bytes); };

  auto stderr_of = [&](std::size_t k) { return out / (".stderr-" + std::to_string(k)); };
  auto start_child = [&](std::size_t k, std::size_t run_index) {
    GrammarRun& r = runs[run_index];
    Slot* slot = slot_of(k);
    std::memset(slot, 0, sizeof(Slot));
    slot->long_next = r.long_from;
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int err = ::open(stderr_of(k).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(err, 2);
      fuzz_child(*r.grammar, slot, max_len, long_line, r.long_from, r.remaining,
                 seed * 7919 + run_index * 104729 + r.restarts, seeds);
    }
    active[k] = Active{pid, run_index, std::chrono::steady_clock::now()};
  };

  for (;;) {
    for (std::size_t k = 0; k < jobs; ++k) {
      if (active[k]) continue;
      if (!pending.empty()) {
        start_child(k, pending.back());
        pending.pop_back();
      } else if (next_run < runs.size()) {
        start_child(k, next_run++);
      }
    }
    if (std::none_of(active.begin(), active.end(), [](const auto& a) { return a.has_value(); })) break;

    int status = 0;
    const pid_t done = ::wait(&status);
    if (done < 0) break;
    for (std::size_t k = 0; k < jobs; ++k) {
      if (!active[k] || active[k]->pid != done) continue;
      GrammarRun& r = runs[active[k]->run];
      const std::size_t run_index = active[k]->run;
      const double took =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - active[k]->started).count();
      Slot* slot = slot_of(k);
      r.spent += took;
      r.remaining -= took;
      r.execs += slot->execs;
      r.corpus = std::max(r.corpus, slot->corpus);
      r.coverage = std::max(r.coverage, slot->coverage);
      r.long_from = std::max<std::size_t>(r.long_from, slot->long_next);
      active[k].reset();
      const std::string kind = failure_kind(status);
      if (kind.empty()) {
        std::printf("%-16s done: %.0f s, %llu inputs, corpus %llu, coverage %llu edges, distinct faults %zu\n",
                    std::string(r.grammar->id).c_str(), r.spent, static_cast<unsigned long long>(r.execs),
                    static_cast<unsigned long long>(r.corpus), static_cast<unsigned long long>(r.coverage),
                    r.faults.size());
        break;
      }
      const std::string input(slot->data(), slot->len);
      const std::string report = read_file(stderr_of(k));
      const std::string failure = kind + ": " + report_signature(report);
      const bool known = r.faults.count(failure) != 0;
      r.faults[failure]++;
      const fs::path dir = out / std::string(r.grammar->id);
      fs::create_directories(dir);
      if (!known) {
        const std::string name = kind + "-" + hex_digest(input);
        std::ofstream(dir / (name + ".raw"), std::ios::binary) << input;
        std::ofstream(dir / (name + ".txt"), std::ios::binary) << report;
        // Confirmed in a fresh process: a fault that needs earlier inputs to build up is
        // kept raw only.
        const fs::path scratch = out / ".trial";
        const std::string again = trial(*r.grammar, input, scratch);
        std::string small = input;
        if (again == failure) small = shrink(*r.grammar, input, failure, scratch);
        std::ofstream(dir / (name + ".min"), std::ios::binary) << small;
        std::printf("%-16s FAULT %s\n%-16s   %zu bytes, shrunk to %zu%s, stored as %s\n",
                    std::string(r.grammar->id).c_str(), failure.c_str(), "", input.size(), small.size(),
                    again == failure ? "" : " (not reproduced alone)", (dir / name).c_str());
      }
      if (r.remaining > 5 && r.restarts < 20) {
        r.restarts++;
        pending.push_back(run_index);
      }
      break;
    }
  }

  std::printf("\n%-16s %8s %10s %8s %9s  %s\n", "grammar", "seconds", "inputs", "corpus", "edges", "faults");
  std::size_t faults = 0;
  for (const auto& r : runs) {
    std::string list;
    for (const auto& [f, times] : r.faults) list += (list.empty() ? "" : "; ") + f + " (x" + std::to_string(times) + ")";
    std::printf("%-16s %8.0f %10llu %8llu %9llu  %s\n", std::string(r.grammar->id).c_str(), r.spent,
                static_cast<unsigned long long>(r.execs), static_cast<unsigned long long>(r.corpus),
                static_cast<unsigned long long>(r.coverage), list.empty() ? "none" : list.c_str());
    faults += r.faults.size();
  }
  return faults == 0 ? 0 : 1;
}
