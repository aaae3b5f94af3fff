// The one reader of user files: what it refuses (and with which texts) and that it never
// blocks or reads past its cap; and the per-file job on files that changed after the walk.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "core/file_read.hpp"
#include "driver/file_measures.hpp"
#include "driver/file_stage.hpp"
#include "lang/detect.hpp"
#include "walk_fixture.hpp"

namespace qov {
namespace {

using walk_test::TempTree;

// "ok:<bytes>" or "<failure>: <error line>", for one table of cases.
std::string read_text(const std::string& path, std::uint64_t cap) {
  std::string out;
  const auto failed = read_whole_file(path, cap, out);
  if (!failed) return "ok:" + out;
  constexpr const char* kNames[] = {"missing", "open", "not-regular", "too-large", "read"};
  return std::string(kNames[static_cast<int>(failed->failure)]) + ": " + failed->to_error(path).to_line();
}

void make_sparse(const std::string& path, std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
}

TEST(FileRead, RefusesWhatIsNotARegularFileAndStopsAtTheCap) {
  const TempTree t;
  const std::string text = t.file("a.py", "x = 1\n");
  t.symlink(text, "link.py");
  const std::string dir = t.dir("d.py");
  t.fifo("pipe.py");
  t.symlink(t.path("pipe.py"), "to_pipe.py");
  t.symlink("/dev/zero", "zero.py");
  make_sparse(t.path("eleven.py"), 11);
  make_sparse(t.path("ten.py"), 10);
  struct Case {
    std::string path;
    std::string want;
  } cases[] = {
      {text, "ok:x = 1\n"},
      {t.path("link.py"), "ok:x = 1\n"},
      {t.path("gone.py"), "missing: open " + t.path("gone.py") + ": No such file or directory"},
      {t.path("a.py/x"), "missing: open " + t.path("a.py/x") + ": Not a directory"},
      {dir, "not-regular: read " + dir + ": Is a directory"},
      {t.path("pipe.py"), "not-regular: open " + t.path("pipe.py") + ": not a regular file"},
      {t.path("to_pipe.py"), "not-regular: open " + t.path("to_pipe.py") + ": not a regular file"},
      {t.path("zero.py"), "not-regular: open " + t.path("zero.py") + ": not a regular file"},
      {t.path("ten.py"), "ok:" + std::string(10, '\0')},
      {t.path("eleven.py"), "too-large: read " + t.path("eleven.py") + ": file is larger than 10 bytes"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_text(c.path, 10), c.want) << c.path;

  std::string head;
  EXPECT_FALSE(read_file_head(text, 3, head));
  EXPECT_EQ(head, "x =");
  EXPECT_FALSE(read_file_head(text, 100, head));
  EXPECT_EQ(head, "x = 1\n");
  const auto fifo = read_file_head(t.path("pipe.py"), 100, head);
  ASSERT_TRUE(fifo);
  EXPECT_EQ(fifo->failure, ReadFailure::NotRegular);
  EXPECT_EQ(head, "");
}

// A FIFO with a writer that never writes: a blocking open or read would wait forever.
TEST(FileRead, AFifoWithASilentWriterNeverBlocks) {
  const TempTree t;
  t.fifo("pipe.py");
  const int writer = ::open(t.path("pipe.py").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  std::string out;
  const auto failed = read_whole_file(t.path("pipe.py"), 100, out);
  ::close(writer);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->failure, ReadFailure::NotRegular);
}

// Small files are read before detection and large ones after it: on either side of the
// size where that changes, a job detects, hashes and counts the file alike, and a file of
// no known language is skipped alike.
TEST(FileJob, SmallAndLargeFilesAreDetectedAndMeasuredAlike) {
  const TempTree t;
  PluginRegistry registry;
  build_plugin_registry(registry);
  const FileJobContext ctx{&registry, {}, nullptr, false, nullptr};
  const auto body = [](std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += "x = 1\n";
    return text;
  };
  for (const std::size_t size : {std::size_t{100}, std::size_t{300'000}}) {
    SCOPED_TRACE(size);
    const std::string tag = std::to_string(size);
    const std::string script = "#!/usr/bin/env python3\n" + body(size);
    const std::string source = body(size);
    struct Case {
      std::string path;
      std::string text;
      std::string detected_via;  // empty: skipped as of no known language
    } cases[] = {
        {t.file("run" + tag, script), script, "shebang:python3"},
        {t.file("m" + tag + ".py", source), source, "extension:.py"},
        {t.file("data" + tag + ".unknown", source), source, ""},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path);
      const FileOutcome outcome = analyze_file_job(WalkedFile{c.path, c.text.size()}, ctx);
      if (c.detected_via.empty()) {
        const auto* skipped = std::get_if<SkippedFile>(&outcome);
        ASSERT_NE(skipped, nullptr);
        EXPECT_EQ(skipped->reason.kind, SkipKind::UnknownExtension);
        continue;
      }
      const auto* analysed = std::get_if<AnalyzedFile>(&outcome);
      ASSERT_NE(analysed, nullptr);
      EXPECT_EQ(analysed->detected_via, c.detected_via);
      EXPECT_EQ(analysed->language, "python");
      EXPECT_EQ(analysed->blake3, blake3_hex(c.text));
      EXPECT_EQ(analysed->lines, count_lines(c.text));
      EXPECT_EQ(analysed->parse_status, "ok");
    }
  }
}

// One job of the per-file stage, in a child that an alarm ends if anything blocks.
void run_job_and_report(const WalkedFile& file, SkipKind want, const std::string& want_text) {
  ::alarm(20);
  PluginRegistry registry;
  build_plugin_registry(registry);
  const FileJobContext ctx{&registry, {}, nullptr, false, nullptr};
  const FileOutcome outcome = analyze_file_job(file, ctx);
  const auto* skipped = std::get_if<SkippedFile>(&outcome);
  std::_Exit(skipped != nullptr && skipped->reason.kind == want && skipped->reason.text == want_text ? 0 : 1);
}

// Files that changed between the walk and their job: replaced by a FIFO nobody writes to
// (detection's shebang read included), turned into a link to a device, grown past the
// size limit (its record still holds the walk's size).
TEST(FileJob, AFileThatChangedSinceTheWalkIsSkippedWithoutBlocking) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const TempTree t;
  t.fifo("pipe.py");
  t.symlink("/dev/zero", "zero.py");
  make_sparse(t.path("grown.py"), kMaxFileSize + 1);
  EXPECT_EXIT(run_job_and_report({t.path("pipe.py"), 6}, SkipKind::ParseError, "opening " + t.path("pipe.py")),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(run_job_and_report({t.path("zero.py"), 6}, SkipKind::ParseError, "opening " + t.path("zero.py")),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(run_job_and_report({t.path("grown.py"), 6}, SkipKind::TooLarge, ""), ::testing::ExitedWithCode(0), "");
  // Detection alone on the FIFO: no shebang to read, the extension decides.
  ::alarm(20);
  PluginRegistry registry;
  build_plugin_registry(registry);
  EXPECT_EQ(detect_language(registry, t.path("pipe.py")).reason, "extension:.py");
  ::alarm(0);
}

}  // namespace
}  // namespace qov
