#include "walk/ignore_pattern.hpp"

#include <array>
#include <memory>

namespace qov {
namespace {

constexpr std::size_t kNoClass = static_cast<std::size_t>(-1);

bool is_glob_special(unsigned char c) { return c == '*' || c == '?' || c == '[' || c == '\\'; }

// Bytes before the first special character.
std::size_t literal_length(std::string_view p) {
  std::size_t i = 0;
  while (i < p.size() && !is_glob_special(static_cast<unsigned char>(p[i]))) ++i;
  return i;
}

// Named classes take the ASCII meaning git gives them; bytes from 0x80 up are in none.
bool in_named_class(std::string_view name, unsigned c, bool& known) {
  known = true;
  const bool digit = c >= '0' && c <= '9';
  const bool upper = c >= 'A' && c <= 'Z';
  const bool lower = c >= 'a' && c <= 'z';
  const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
  const bool print = c >= 0x20 && c <= 0x7e;
  if (name == "alnum") return digit || upper || lower;
  if (name == "alpha") return upper || lower;
  if (name == "blank") return c == ' ' || c == '\t';
  if (name == "cntrl") return c < 0x20 || c == 0x7f;
  if (name == "digit") return digit;
  if (name == "graph") return print && !space;
  if (name == "lower") return lower;
  if (name == "print") return print;
  if (name == "punct") return print && !space && !digit && !upper && !lower;
  if (name == "space") return space;
  if (name == "upper") return upper;
  if (name == "xdigit") return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  known = false;
  return false;
}

// Reads the class that opens at `open` (a "["). Returns the index after its closing "]", or
// kNoClass when the class is malformed (then the whole pattern can never match). The scan
// follows git's own reading of a class step for step, including its corner cases: a "]"
// right after the opening (or after the negation) is a member, "-" is literal at either end
// and right after a range, and "[:" without a closing ":]" is a plain "[".
std::size_t parse_class(std::string_view p, std::size_t open, std::bitset<256>& out) {
  auto at = [&](std::size_t k) -> unsigned char { return k < p.size() ? static_cast<unsigned char>(p[k]) : 0; };
  std::bitset<256> set;
  std::size_t i = open;
  unsigned char p_ch = at(++i);
  if (p_ch == '^') p_ch = '!';
  const bool negated = p_ch == '!';
  if (negated) p_ch = at(++i);
  unsigned prev_ch = 0;
  do {
    if (p_ch == 0) return kNoClass;
    if (p_ch == '\\') {
      p_ch = at(++i);
      if (p_ch == 0) return kNoClass;
      set.set(p_ch);
    } else if (p_ch == '-' && prev_ch != 0 && at(i + 1) != 0 && at(i + 1) != ']') {
      p_ch = at(++i);
      if (p_ch == '\\') {
        p_ch = at(++i);
        if (p_ch == 0) return kNoClass;
      }
      for (unsigned c = prev_ch; c <= p_ch; ++c) set.set(c);
      p_ch = 0;
    } else if (p_ch == '[' && at(i + 1) == ':') {
      const std::size_t name_begin = i + 2;
      i = name_begin;
      while ((p_ch = at(i)) != 0 && p_ch != ']') ++i;
      if (p_ch == 0) return kNoClass;
      if (i < name_begin + 1 || at(i - 1) != ':') {
        // No ":]": the "[" is an ordinary member and the scan resumes after it.
        i = name_begin - 2;
        p_ch = '[';
        set.set('[');
        continue;
      }
      const std::string_view name = p.substr(name_begin, i - name_begin - 1);
      bool known = true;
      for (unsigned c = 1; c < 256; ++c) {
        if (in_named_class(name, c, known)) set.set(c);
        if (!known) return kNoClass;
      }
      p_ch = 0;
    } else {
      set.set(p_ch);
    }
  } while (prev_ch = p_ch, (p_ch = at(++i)) != ']');
  if (negated) set.flip();
  set.reset('/');
  set.reset(0);
  out = set;
  return i + 1;
}

std::bitset<256> single_byte(unsigned char c) {
  std::bitset<256> s;
  s.set(c);
  return s;
}

std::bitset<256> all_but_slash() {
  std::bitset<256> s;
  s.set();
  s.reset('/');
  return s;
}

std::bitset<256> all_bytes() {
  std::bitset<256> s;
  s.set();
  return s;
}

// Git's handling of trailing spaces: dropped unless the last one is escaped; a line that
// ends in a lone backslash keeps everything.
std::string_view trim_trailing_spaces(std::string_view line) {
  std::size_t last_space = std::string_view::npos;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ' ') {
      if (last_space == std::string_view::npos) last_space = i;
      continue;
    }
    if (line[i] == '\\') {
      ++i;
      if (i >= line.size()) return line;
    }
    last_space = std::string_view::npos;
  }
  return last_space == std::string_view::npos ? line : line.substr(0, last_space);
}

}  // namespace

IgnoreGlob IgnoreGlob::compile(std::string_view p) {
  IgnoreGlob g;
  auto push = [&](bool repeat, const std::bitset<256>& set) {
    Element e;
    e.repeat = repeat;
    e.pass = repeat;
    e.set = set;
    g.elements_.push_back(e);
  };
  std::size_t i = 0;
  while (i < p.size()) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == '\\') {
      if (i + 1 >= p.size()) {
        g.never_ = true;  // a lone trailing backslash matches nothing
        return g;
      }
      push(false, single_byte(static_cast<unsigned char>(p[i + 1])));
      i += 2;
    } else if (c == '?') {
      push(false, all_but_slash());
      ++i;
    } else if (c == '[') {
      std::bitset<256> set;
      const std::size_t next = parse_class(p, i, set);
      if (next == kNoClass) {
        g.never_ = true;
        return g;
      }
      push(false, set);
      i = next;
    } else if (c == '*') {
      std::size_t j = i;
      while (j < p.size() && p[j] == '*') ++j;
      const bool doubled = j - i >= 2;
      const bool starts_component = i == 0 || p[i - 1] == '/';
      if (doubled && starts_component && j == p.size()) {
        push(true, all_bytes());  // trailing "**": everything below
        i = j;
      } else if (doubled && starts_component && p[j] == '/') {
        // "**/": no directory at all, or any run of bytes that ends in "/". The choice is
        // made once, before the run: a split that either skips all three positions or
        // goes on to the run.
        Element split;
        split.pass = true;
        split.skip = static_cast<std::int32_t>(g.elements_.size() + 3);
        g.elements_.push_back(split);
        push(true, all_bytes());
        push(false, single_byte('/'));
        i = j + 1;
      } else if (doubled && starts_component && p[j] == '\\' && j + 1 < p.size() && p[j + 1] == '/') {
        push(true, all_bytes());  // an escaped slash after "**" still ends a component
        i = j;
      } else {
        push(true, all_but_slash());
        i = j;
      }
    } else {
      push(false, single_byte(c));
      ++i;
    }
  }
  return g;
}

bool IgnoreGlob::matches(std::string_view text) const {
  if (never_) return false;
  const std::size_t n = elements_.size();
  const std::size_t words = (n + 1 + 63) / 64;
  std::array<std::uint64_t, 8> small_a{};
  std::array<std::uint64_t, 8> small_b{};
  std::unique_ptr<std::uint64_t[]> big;
  std::uint64_t* cur = small_a.data();
  std::uint64_t* next = small_b.data();
  if (words > small_a.size()) {
    big = std::make_unique<std::uint64_t[]>(2 * words);
    cur = big.get();
    next = big.get() + words;
  }
  auto test = [](const std::uint64_t* s, std::size_t k) { return (s[k / 64] >> (k % 64)) & 1U; };
  auto set = [](std::uint64_t* s, std::size_t k) { s[k / 64] |= std::uint64_t{1} << (k % 64); };
  // Epsilon moves only go forward, so one ascending pass closes the set.
  auto close = [&](std::uint64_t* s) {
    for (std::size_t k = 0; k < n; ++k) {
      if (!test(s, k)) continue;
      if (elements_[k].pass) set(s, k + 1);
      if (elements_[k].skip >= 0) set(s, static_cast<std::size_t>(elements_[k].skip));
    }
  };
  set(cur, 0);
  close(cur);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    bool any = false;
    for (std::size_t w = 0; w < words; ++w) next[w] = 0;
    for (std::size_t k = 0; k < n; ++k) {
      if (!test(cur, k) || !elements_[k].set.test(c)) continue;
      set(next, elements_[k].repeat ? k : k + 1);
      any = true;
    }
    if (!any) return false;
    close(next);
    std::swap(cur, next);
  }
  return test(cur, n) != 0;
}

void IgnorePattern::set_name_shape(std::string_view p) {
  const std::size_t literal = literal_length(p);
  std::size_t stars_from = p.size();
  while (stars_from > 0 && p[stars_from - 1] == '*') --stars_from;
  if (literal == p.size()) {
    shape_ = Shape::Literal;
    literal_ = std::string(p);
  } else if (p[0] == '*' && literal_length(p.substr(1)) == p.size() - 1) {
    shape_ = Shape::Suffix;  // "*.ext"
    literal_ = std::string(p.substr(1));
  } else if (literal == stars_from && stars_from > 0) {
    shape_ = Shape::Prefix;  // "name*": a star never meets a "/" inside a name
    literal_ = std::string(p.substr(0, literal));
  } else {
    shape_ = Shape::Glob;
    glob_ = IgnoreGlob::compile(p);
  }
}

bool IgnorePattern::matches(const IgnoreSubject& subject) const {
  if (dir_only && !subject.is_dir) return false;
  if (name_only) {
    if (anchored_name_ && !subject.under_base) return false;
    const std::string_view name = subject.basename;
    switch (shape_) {
      case Shape::Literal:
        return name == literal_;
      case Shape::Suffix:
        return name.size() >= literal_.size() && name.substr(name.size() - literal_.size()) == literal_;
      case Shape::Prefix:
        return name.size() >= literal_.size() && name.substr(0, literal_.size()) == literal_;
      case Shape::Glob:
        return glob_.matches(name);
    }
    return false;
  }
  if (!subject.under_base) return false;
  const std::string_view rel = subject.relative;
  if (literal_.size() > rel.size() || rel.substr(0, literal_.size()) != literal_) return false;
  return glob_.matches(rel.substr(literal_.size()));
}

IgnoreFile IgnoreFile::parse(std::string_view contents, std::string path) {
  IgnoreFile file;
  file.path_ = std::move(path);
  if (contents.substr(0, 3) == "\xEF\xBB\xBF") contents.remove_prefix(3);
  std::uint32_t line_no = 0;
  std::size_t pos = 0;
  while (pos < contents.size()) {
    std::size_t end = contents.find('\n', pos);
    if (end == std::string_view::npos) end = contents.size();
    std::string_view line = contents.substr(pos, end - pos);
    pos = end + 1;
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Git reads each line as a C string: a NUL byte ends it.
    if (const auto nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);
    if (line.empty() || line[0] == '#') continue;
    line = trim_trailing_spaces(line);

    IgnorePattern pat;
    pat.text = std::string(line);
    pat.line = line_no;
    std::string_view p = line;
    if (!p.empty() && p[0] == '!') {
      pat.negated = true;
      p.remove_prefix(1);
    }
    const std::string_view with_slash = p;
    if (!p.empty() && p.back() == '/') {
      pat.dir_only = true;
      p.remove_suffix(1);
    }
    if (p.empty()) continue;  // matches nothing
    // "**/name" and "/**/name" mean the same as "name": matched against the entry's name.
    std::string_view leading_any = p;
    if (!leading_any.empty() && leading_any[0] == '/') leading_any.remove_prefix(1);
    if (leading_any.size() > 3 && leading_any.substr(0, 3) == "**/" &&
        leading_any.find('/', 3) == std::string_view::npos) {
      p = leading_any.substr(3);
      pat.anchored_name_ = true;
    }
    pat.name_only = p.find('/') == std::string_view::npos;
    if (pat.name_only) {
      pat.set_name_shape(p);
    } else {
      // Anchored at the file's directory. Like git, split off the literal prefix and match
      // the rest as a glob of its own, whose start then counts as a component start.
      std::size_t literal = std::min(literal_length(with_slash), p.size());
      if (p[0] == '/') {
        p.remove_prefix(1);
        --literal;
      }
      pat.shape_ = IgnorePattern::Shape::Glob;
      pat.literal_ = std::string(p.substr(0, literal));
      pat.glob_ = IgnoreGlob::compile(p.substr(literal));
    }
    file.patterns_.push_back(std::move(pat));
  }
  return file;
}

const IgnorePattern* IgnoreFile::last_match(const IgnoreSubject& subject) const {
  for (auto it = patterns_.rbegin(); it != patterns_.rend(); ++it) {
    if (it->matches(subject)) return &*it;
  }
  return nullptr;
}

}  // namespace qov
