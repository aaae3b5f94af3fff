// Inputs that crashed, aborted or corrupted the process inside a grammar's C scanner. Each
// is parsed in a child process, so a regression kills the child and fails one test rather
// than the runner; this build compiles the grammars' scanners with the sanitizers, so an
// overflow the allocator would hide fails too.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "lang/grammars.hpp"
#include "lang/parser.hpp"
#include "lang_fixture.hpp"

namespace qov {
namespace {

using namespace lang_testing;

enum class Expect { Clean, Errors, Either };

// Processor time a child may spend on one parse before it counts as a hang. Within the
// work budget every fixture parses in a few seconds, sanitizers included.
constexpr rlim_t kChildCpuSeconds = 60;

// The child's exit codes start here: a sanitizer that stops it exits with 1.
constexpr int kFirstOutcome = 10;

// How the child's parse ended: "clean", "errors", "abandoned", "failed", or how the child
// died (a hang dies of SIGXCPU) or exited otherwise.
std::string parse_in_child(const TSLanguage* language, const std::string& source) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit cpu{kChildCpuSeconds, kChildCpuSeconds};
    ::setrlimit(RLIMIT_CPU, &cpu);
    TSParser* parser = ts_parser_new();
    ts_parser_set_language(parser, language);
    int code = kFirstOutcome + 3;
    {
      auto parsed = parse_within_budget(parser, source, parse_work_budget(source.size()));
      if (parsed && parsed.value().abandoned()) code = kFirstOutcome + 2;
      if (parsed && !parsed.value().abandoned()) {
        code = kFirstOutcome + (ts_node_has_error(ts_tree_root_node(parsed.value().tree.get())) ? 1 : 0);
      }
    }
    ts_parser_delete(parser);
    ::_exit(code);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return "waitpid failed";
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  static const char* const kOutcomes[] = {"clean", "errors", "abandoned", "failed"};
  const int code = WEXITSTATUS(status);
  return code >= kFirstOutcome && code < kFirstOutcome + 4 ? kOutcomes[code - kFirstOutcome]
                                                           : "exit " + std::to_string(code);
}

const TSLanguage* language_of(std::string_view plugin_id) { return plugin(plugin_id).language(); }

std::string python_staircase(std::size_t levels) {
  std::string s;
  for (std::size_t i = 0; i < levels; ++i) s += std::string(i, ' ') + "if x:\n";
  return s + std::string(levels, ' ') + "y = \"abc\"\n";
}

std::string openapi_staircase(std::size_t levels) {
  std::string s = "openapi: 3.0.0\n";
  for (std::size_t i = 0; i < levels; ++i) s += std::string(i, ' ') + "k" + std::to_string(i) + ":\n";
  return s + std::string(levels, ' ') + "v: 1\n";
}

std::string kotlin_nested_templates(std::size_t starts) {
  std::string s = "val x = ";
  for (std::size_t i = 0; i < starts; ++i) s += "\"${";
  return s + "\n";
}

std::string perl_heredocs(std::size_t count) {
  std::string s = "print ";
  for (std::size_t i = 0; i < count; ++i) s += (i ? ", <<E" : "<<E") + std::to_string(i);
  s += ";\n";
  for (std::size_t i = 0; i < count; ++i) s += "body " + std::to_string(i) + "\nE" + std::to_string(i) + "\n";
  return s;
}

TEST(GrammarFaults, InputsThatBrokeScannersParse) {
  struct Case {
    const char* what;
    const char* plugin;
    std::string source;
    Expect expect;
  };
  const std::vector<Case> cases = {
      {"python: 510 nested blocks", "python", python_staircase(510), Expect::Clean},
      {"python: 511 nested blocks, an open string", "python", python_staircase(511), Expect::Either},
      {"python: 2,000 nested blocks", "python", python_staircase(2000), Expect::Either},
      {"openapi: 253 nested keys", "openapi", openapi_staircase(253), Expect::Either},
      {"openapi: 600 nested keys", "openapi", openapi_staircase(600), Expect::Either},
      {"kotlin: 1,024 nested string starts", "kotlin", kotlin_nested_templates(1024), Expect::Errors},
      {"kotlin: 1,100 nested string starts", "kotlin", kotlin_nested_templates(1100), Expect::Errors},
      // The grammar reads heredocs one per statement; several on one line parse with
      // errors (they did before the queue was mended), but without corrupting memory.
      {"perl: eight heredocs on a line", "perl", perl_heredocs(8), Expect::Either},
      {"perl: sixteen heredocs on a line", "perl", perl_heredocs(16), Expect::Either},
      {"perl: heredocs one after another", "perl",
       "my $x = <<E0;\nbody 0\nE0\nmy $y = <<E1;\nbody 1\nE1\nprint $x, $y;\n", Expect::Clean},
      // Each heredoc keeps its own `<<~` flag (the first one's used to apply to all).
      {"perl: a plain heredoc, then an indented one", "perl",
       "my $x = <<E0;\nbody 0\nE0\nmy $y = <<~E1;\n    body 1\n    E1\nprint $x;\n", Expect::Clean},
      {"swift: any file", "swift", "let x = 1\nfunc f() -> Int { return x }\n", Expect::Clean},
  };
  for (const auto& c : cases) {
    const std::string outcome = parse_in_child(language_of(c.plugin), c.source);
    switch (c.expect) {
      case Expect::Clean: EXPECT_EQ(outcome, "clean") << c.what; break;
      case Expect::Errors: EXPECT_EQ(outcome, "errors") << c.what; break;
      case Expect::Either: EXPECT_TRUE(outcome == "clean" || outcome == "errors") << c.what << ": " << outcome; break;
    }
  }
}

// Every input the fuzz driver (bench/grammar_fuzz.cpp) found failing is kept, shrunk, under
// tests/fixtures/grammar_faults/<grammar id>/; each must now parse, abandon or fail cleanly,
// and in bounded time (r/: error recovery rebuilt one error node over everything skipped
// at every step, for minutes, until the work budget counted what it allocates).
TEST(GrammarFaults, FuzzFindingsStayFixed) {
  const fs::path root = fixtures_dir() / "grammar_faults";
  std::size_t seen = 0;
  for (const auto& dir : fs::directory_iterator(root)) {
    const TSLanguage* language = grammar_language(dir.path().filename().string());
    ASSERT_NE(language, nullptr) << "no linked grammar " << dir.path().filename();
    std::vector<fs::path> files;
    for (const auto& f : fs::directory_iterator(dir.path())) files.push_back(f.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      const std::string outcome = parse_in_child(language, read_bytes(f));
      EXPECT_TRUE(outcome == "clean" || outcome == "errors" || outcome == "abandoned") << f << ": " << outcome;
      ++seen;
    }
  }
  EXPECT_GT(seen, 0u) << "no fixtures under " << root;
}

}  // namespace
}  // namespace qov
