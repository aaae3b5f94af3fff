/*
 * Compiles a glob into a flat list of nodes, then matches a name by tracking every node that could
 * be waiting for the next character, so nothing is ever backtracked. Parsing appends nodes in
 * pattern order and gathers the ranges of all bracket sets in one shared list, of which each set's
 * node holds a slice. Matching builds one set of live nodes per character from the previous set.
 * Pattern and name decode invalid bytes to the same replacement, so such bytes can match each
 * other.
 */
#include "driver/name_glob.hpp"

#include "core/unicode.hpp"

namespace qov {
namespace {

constexpr std::int32_t kReplacement = 0xFFFD;

// One entry per character, so an index into the result is the character position that syntax
// errors report, not a byte offset.
std::vector<std::int32_t> code_points(std::string_view text) {
  std::vector<std::int32_t> out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::int32_t cp = decode_utf8(text, pos);
    out.push_back(cp < 0 ? kReplacement : cp);
  }
  return out;
}

std::string syntax_error(std::size_t position, std::string_view reason) {
  std::string out = "Pattern syntax error near position ";
  out += std::to_string(position);
  out += ": ";
  out += reason;
  return out;
}

// One match's working sets, kept per thread so that matching many names allocates once.
struct Scratch {
  std::vector<std::uint32_t> current;
  std::vector<std::uint32_t> next;
  std::vector<std::uint32_t> stack;
  std::vector<std::uint64_t> stamp;  // generation at which a node joined the set being built
  // Raised before each set is built, which outdates all marks without clearing them, including
  // those left by another glob on this thread.
  std::uint64_t generation = 0;
};

}  // namespace

std::variant<NameGlob, std::string> NameGlob::parse(std::string_view pattern) {
  const std::vector<std::int32_t> p = code_points(pattern);
  const std::size_t n = p.size();
  NameGlob g;
  auto push = [&g](Node node) { g.nodes_.push_back(node); };
  std::size_t i = 0;
  while (i < n) {
    const std::int32_t c = p[i];
    if (c == '*') {
      std::size_t run = 1;
      while (i + run < n && p[i + run] == '*') ++run;
      if (run >= 3) return syntax_error(i, "wildcards are either regular `*` or recursive `**`");
      if (run == 1) {
        push(Node{.op = Op::Star});
        ++i;
        continue;
      }
      // The run is exactly two stars here, so `i + 2` is the character after it; "a**" fails
      // because 'a' stands before the run.
      const bool at_start = i == 0 || p[i - 1] == '/';
      const bool at_end = i + 2 == n || p[i + 2] == '/';
      if (!at_start || !at_end) return syntax_error(i, "recursive wildcards must form a single path component");
      if (i + 2 < n) {
        // "**/": nothing, or any run that ends in "/". The preceding "/" (if any) is
        // already a node, so "a/**/b" reads as "a/" then an optional "…/" then "b".
        const auto split = static_cast<std::uint32_t>(g.nodes_.size());
        push(Node{.op = Op::Split});
        push(Node{.op = Op::Star});
        push(Node{.op = Op::Char, .ch = '/'});
        g.nodes_[split].target = static_cast<std::uint32_t>(g.nodes_.size());
        i += 3;
      } else {
        push(Node{.op = Op::Star});
        i += 2;
      }
      continue;
    }
    if (c == '?') {
      push(Node{.op = Op::AnyChar});
      ++i;
      continue;
    }
    if (c == '[') {
      const std::size_t open = i;
      std::size_t j = i + 1;
      Node node{.op = Op::Class};
      if (j < n && p[j] == '!') {
        node.negated = true;
        ++j;
      }
      node.ranges = static_cast<std::uint32_t>(g.ranges_.size());
      bool first = true;
      bool closed = false;
      while (j < n) {
        if (p[j] == ']' && !first) {
          closed = true;
          ++j;
          break;
        }
        first = false;
        const std::int32_t lo = p[j];
        // A "-" makes a range only when a member follows it: "[a-c]" gives one range, while "[a-]"
        // gives 'a' and '-' separately.
        if (j + 2 < n && p[j + 1] == '-' && p[j + 2] != ']') {
          const std::int32_t hi = p[j + 2];
          if (hi < lo) return syntax_error(open, "invalid range pattern");
          g.ranges_.push_back(Range{lo, hi});
          j += 3;
        } else {
          g.ranges_.push_back(Range{lo, lo});
          ++j;
        }
      }
      if (!closed) return syntax_error(open, "invalid range pattern");
      node.count = static_cast<std::uint32_t>(g.ranges_.size()) - node.ranges;
      push(node);
      i = j;
      continue;
    }
    push(Node{.op = Op::Char, .ch = c});
    ++i;
  }
  return g;
}

bool NameGlob::class_matches(const Node& node, std::int32_t c) const {
  bool in = false;
  for (std::uint32_t k = 0; k < node.count && !in; ++k) {
    const Range& r = ranges_[node.ranges + k];
    in = c >= r.lo && c <= r.hi;
  }
  return in != node.negated;
}

bool NameGlob::matches(std::string_view subject) const {
  thread_local Scratch s;
  const auto accept = static_cast<std::uint32_t>(nodes_.size());
  // The extra slot is for the accepting position; zeroed marks are never current, as the
  // generation is at least 1 before the first add.
  if (s.stamp.size() < nodes_.size() + 1) s.stamp.assign(nodes_.size() + 1, 0);
  bool accepted = false;

  // Adds `from` and every node reachable from it without consuming a character.
  auto add = [&](std::vector<std::uint32_t>& set, std::uint32_t from) {
    s.stack.clear();
    s.stack.push_back(from);
    while (!s.stack.empty()) {
      const std::uint32_t i = s.stack.back();
      s.stack.pop_back();
      // Keeps each node at most once per set, which bounds the work per character by the glob's
      // length.
      if (s.stamp[i] == s.generation) continue;
      s.stamp[i] = s.generation;
      if (i == accept) {
        accepted = true;
        continue;
      }
      const Node& node = nodes_[i];
      if (node.op == Op::Split) {
        s.stack.push_back(node.target);
        s.stack.push_back(i + 1);
        continue;
      }
      set.push_back(i);
      // A star may match nothing, so the node after it is live at once as well.
      if (node.op == Op::Star) s.stack.push_back(i + 1);
    }
  };

  s.current.clear();
  ++s.generation;
  add(s.current, 0);
  std::size_t pos = 0;
  while (pos < subject.size()) {
    if (s.current.empty()) return false;
    std::int32_t c = decode_utf8(subject, pos);
    if (c < 0) c = kReplacement;
    s.next.clear();
    ++s.generation;
    // Only acceptance after the last character counts: "a" accepts after the first character of
    // "ab", but leaves no live node for the second.
    accepted = false;
    for (const std::uint32_t i : s.current) {
      const Node& node = nodes_[i];
      bool step = false;
      switch (node.op) {
        case Op::Char: step = node.ch == c; break;
        case Op::AnyChar: step = true; break;
        case Op::Class: step = class_matches(node, c); break;
        // The star consumes the character and stays live; adding it brings in its follower again.
        case Op::Star: add(s.next, i); break;
        case Op::Split: break;
      }
      if (step) add(s.next, i + 1);
    }
    std::swap(s.current, s.next);
  }
  return accepted;
}

}  // namespace qov
