// Ignore-file patterns: the matcher for one file in gitignore syntax, independent of any
// walking. A file is parsed once into an immutable `IgnoreFile`; matching reads it only, so
// one parsed file may be shared by several threads.
//
// Syntax, as git reads it:
// - lines split at "\n" (a "\r" before it dropped), a UTF-8 byte-order mark before the first
//   line dropped; empty lines and lines beginning with "#" are skipped;
// - trailing spaces are dropped unless escaped with a backslash;
// - a leading "!" turns the pattern into an exception that re-includes what earlier
//   patterns excluded ("\!" and "\#" stand for the characters themselves);
// - a trailing "/" makes the pattern match directories only;
// - a pattern with no other "/" matches the name of an entry at any depth; one with a "/" at
//   its start or in its middle matches the path below the ignore file's directory;
// - "*" and "?" never match "/", "[...]" is a class ("!" or "^" negates it, ranges,
//   "[:alpha:]"-style named classes, backslash escapes); "**" between slashes or at either end
//   matches any number of directories, elsewhere it is a plain "*"; "\x" is a literal x.
// Malformed classes and a trailing lone backslash make a pattern that matches nothing.
// Matching is linear in the length of the text times the length of the pattern.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qov {

// A compiled glob over bytes, "/" being a separator that only "**" crosses.
class IgnoreGlob {
 public:
  IgnoreGlob() = default;
  // The start of `pattern` counts as the start of a path component (for "**").
  static IgnoreGlob compile(std::string_view pattern);

  bool matches(std::string_view text) const;

 private:
  // A position of the pattern. Consuming elements take one byte of `set` (or, with
  // `repeat`, any number); a pass-through element may be left without consuming, and a
  // `skip` target is a further position it may jump to without consuming.
  struct Element {
    bool repeat = false;
    bool pass = false;
    std::int32_t skip = -1;
    std::bitset<256> set;
  };
  std::vector<Element> elements_;
  bool never_ = false;
};

// The entry that a pattern is tested against.
struct IgnoreSubject {
  // The entry's path below the ignore file's directory, components joined with "/", no
  // leading "/". Only read when `under_base` holds.
  std::string_view relative;
  std::string_view basename;
  bool is_dir = false;
  // False for an entry outside the ignore file's directory: only patterns without a "/"
  // (matched against the name) can match it.
  bool under_base = true;
};

struct IgnorePattern {
  std::string text;  // the line as it was read, trailing spaces dropped
  std::uint32_t line = 0;  // 1-based line in its file
  bool negated = false;
  bool dir_only = false;
  bool name_only = false;  // no "/": matched against the entry's name

  bool matches(const IgnoreSubject& subject) const;

 private:
  friend class IgnoreFile;
  enum class Shape : std::uint8_t { Literal, Suffix, Prefix, Glob };
  void set_name_shape(std::string_view pattern);
  Shape shape_ = Shape::Glob;
  // Literal: the whole name; Suffix: the text after the leading "*"; Prefix: the text before
  // the trailing stars; Glob: for a path pattern, the literal bytes before the first special
  // character (leading "/" removed).
  std::string literal_;
  // Name patterns of shape Glob: the whole pattern. Path patterns: what follows `literal_`.
  IgnoreGlob glob_;
  bool anchored_name_ = false;  // written "**/name": a name pattern that still needs the file's directory
};

// The patterns of one ignore file, in file order.
class IgnoreFile {
 public:
  IgnoreFile() = default;
  // Never fails: every line yields a pattern or is skipped as git skips it. `path` only
  // names the file in verdicts.
  static IgnoreFile parse(std::string_view contents, std::string path);

  // The last pattern that matches (later lines override earlier ones), or null.
  const IgnorePattern* last_match(const IgnoreSubject& subject) const;

  const std::string& path() const { return path_; }
  std::span<const IgnorePattern> patterns() const { return patterns_; }

 private:
  std::string path_;
  std::vector<IgnorePattern> patterns_;
};

}  // namespace qov
