#include "resolve/overloads.hpp"

#include <algorithm>

#include "core/unicode.hpp"
#include "lang/plugins/char_classes.hpp"
#include "resolve/language_rules.hpp"
#include "resolve/orderings.hpp"

namespace qov {
namespace {

// One arity group of the candidates: its arity (none when it cannot be counted) and its
// representative, the member with the smallest start byte.
struct ArityGroup {
  std::optional<std::uint32_t> arity;
  Candidate representative = 0;
  std::uint32_t start_byte = 0;
};

// The code point that ends just before `pos` (-1 when invalid).
std::int32_t code_point_before(std::string_view text, std::size_t pos) {
  std::size_t start = pos;
  while (start > 0 && pos - start < 4) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) break;
  }
  std::size_t at = start;
  const std::int32_t cp = decode_utf8(text, at);
  return at == pos ? cp : -1;
}

bool is_word_code_point(std::int32_t cp) { return is_alphabetic(cp) || is_numeric(cp); }

// The first occurrence of `name` in `text` that stands as a whole word.
std::optional<std::size_t> whole_word_occurrence(std::string_view text, std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(name, from);
    if (at == std::string_view::npos) return std::nullopt;
    from = at + name.size();
    if (at > 0) {
      const std::int32_t before = code_point_before(text, at);
      if (is_word_code_point(before) || before == '_' || before == '!' || before == '?') continue;
    }
    if (from < text.size()) {
      std::size_t pos = from;
      const std::int32_t after = decode_utf8(text, pos);
      if (is_word_code_point(after) || after == '_') continue;
    }
    return at;
  }
}

std::vector<ArityGroup> arity_groups(std::span<const Candidate> kept, std::span<const ExtractedCallable> callables,
                                     std::span<const std::optional<std::uint32_t>> arities) {
  std::vector<ArityGroup> groups;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const std::uint32_t start = callables[kept[i]].start_byte;
    ArityGroup* group = nullptr;
    for (ArityGroup& g : groups) {
      if (g.arity == arities[i]) {
        group = &g;
        break;
      }
    }
    if (group == nullptr) {
      groups.push_back({arities[i], kept[i], start});
    } else if (start < group->start_byte) {
      group->representative = kept[i];
      group->start_byte = start;
    }
  }
  by_start_byte(groups);
  return groups;
}

}  // namespace

bool is_overload_set_language(std::string_view language) { return resolve_rules_for(language).overload_sets; }
bool is_arity_language(std::string_view language) { return resolve_rules_for(language).arity_clauses; }

bool accepts_argument_count(std::string_view name, std::string_view signature, std::uint32_t count) {
  const auto at = whole_word_occurrence(signature, name);
  if (!at) return true;
  std::size_t pos = *at + name.size();
  if (pos < signature.size() && signature[pos] == '[') {
    // Scala's type parameters (`def product[B](fb: F[B])`) come between the name and the list.
    std::uint32_t brackets = 0;
    for (; pos < signature.size(); ++pos) {
      if (signature[pos] == '[') ++brackets;
      if (signature[pos] == ']' && --brackets == 0) break;
    }
    ++pos;
  }
  if (pos >= signature.size() || signature[pos] != '(') return true;
  std::uint32_t depth = 0;
  std::uint32_t commas = 0;
  std::uint32_t defaults = 0;  // parameters with a default value (`x: Int = 0`): optional
  bool content = false;
  bool varargs = false;
  for (; pos < signature.size(); ++pos) {
    const char c = signature[pos];
    if (c == '(' || c == '[' || c == '{' || c == '<') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}' || c == '>') {
      // `->` of a function type closes nothing.
      if (c == '>' && pos > 0 && signature[pos - 1] == '-') continue;
      if (--depth == 0) break;
    } else if (c == ',' && depth == 1) {
      ++commas;
    } else if (c == '=' && depth == 1 && signature[pos - 1] != '=' && signature[pos - 1] != '!' &&
               (pos + 1 >= signature.size() || signature[pos + 1] != '=')) {
      ++defaults;
    } else if ((c == '.' && signature.substr(pos).starts_with("...")) ||
               (c == '*' && depth == 1 && pos + 1 < signature.size() &&
                (signature[pos + 1] == ')' || signature[pos + 1] == ',')) ||  // Scala's `xs: A*`
               (c == 'v' && depth == 1 && signature.substr(pos).starts_with("vararg ") &&
                (signature[pos - 1] == '(' || signature[pos - 1] == ' ' || signature[pos - 1] == ','))) {
      varargs = true;
    } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      content = true;
    }
  }
  if (depth != 0) return true;
  const std::uint32_t parameters = content || varargs ? commas + 1 : 0;
  const std::uint32_t required = parameters - std::min(defaults, parameters);
  if (varargs) return count + 1 >= required;
  return count >= required && count <= parameters;
}

std::optional<std::uint32_t> signature_arity(std::string_view language, const ExtractedCallable& callable) {
  if (resolve_rules_for(language).arity_always_zero) return 0;
  const std::string_view sig = callable.signature;
  const auto at = whole_word_occurrence(sig, callable.name);
  if (!at) return std::nullopt;
  std::size_t pos = *at + callable.name.size();
  if (pos >= sig.size() || sig[pos] != '(') return 0;
  ++pos;
  if (pos >= sig.size()) return std::nullopt;
  std::uint32_t depth = 1;
  std::uint32_t commas = 0;
  bool content = false;
  while (pos < sig.size()) {
    const std::int32_t cp = decode_utf8(sig, pos);
    switch (cp) {
      case '(':
      case '[':
      case '{':
        ++depth;  // brackets alone are no parameter: f(()) declares none
        break;
      case ')':
      case ']':
      case '}':
        if (--depth == 0) return content ? commas + 1 : 0;
        break;
      case ',':
        if (depth == 1) {
          ++commas;
        } else {
          content = true;
        }
        break;
      default:
        if (!is_white_space(cp)) content = true;
    }
  }
  return std::nullopt;
}

OverloadDecision decide_overload_set(std::span<const Candidate> candidates,
                                     std::span<const ExtractedCallable> callables, std::string_view language,
                                     std::optional<std::uint32_t> site_arity, std::uint32_t fanout_cap) {
  OverloadDecision out;
  const ResolveLanguageRules& rules = resolve_rules_for(language);
  if (!rules.overload_sets || candidates.empty()) return out;
  const std::string& qualified = callables[candidates.front()].qualified_name;
  for (Candidate c : candidates) {
    if (callables[c].qualified_name != qualified) return out;
  }
  out.is_overload_set = true;
  if (!rules.arity_clauses) {
    if (candidates.size() > fanout_cap) {
      out.cap_exceeded = static_cast<std::uint32_t>(candidates.size());
    } else {
      out.targets.assign(candidates.begin(), candidates.end());
      out.confidence = Confidence::Medium;
    }
    return out;
  }
  std::vector<std::optional<std::uint32_t>> arities;
  arities.reserve(candidates.size());
  for (Candidate c : candidates) arities.push_back(signature_arity(language, callables[c]));
  std::vector<Candidate> kept;
  std::vector<std::optional<std::uint32_t>> kept_arities;
  if (site_arity) {
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (arities[i] == site_arity) {
        kept.push_back(candidates[i]);
        kept_arities.push_back(arities[i]);
      }
    }
  }
  if (kept.empty()) {
    kept.assign(candidates.begin(), candidates.end());
    kept_arities = std::move(arities);
  }
  const std::vector<ArityGroup> groups = arity_groups(kept, callables, kept_arities);
  if (groups.size() == 1) {
    out.targets.push_back(groups.front().representative);
    out.confidence = Confidence::High;
  } else if (groups.size() <= fanout_cap) {
    for (const ArityGroup& g : groups) out.targets.push_back(g.representative);
    out.confidence = Confidence::Medium;
  } else {
    out.cap_exceeded = static_cast<std::uint32_t>(groups.size());
  }
  return out;
}

}  // namespace qov
