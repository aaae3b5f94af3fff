#include "driver/name_patterns.hpp"

#include <re2/re2.h>

#include "core/unicode.hpp"

namespace qov {
namespace {

constexpr std::string_view kGlobPrefix = "glob:";
constexpr std::string_view kLookAround = "look-around, including look-ahead and look-behind, is not supported";
constexpr std::string_view kBackreference = "backreferences are not supported";

// Whether the first "(?<" outside escapes and bracket expressions opens a look-behind
// ("(?<=" or "(?<!") rather than something else (a named group this engine lacks).
bool first_angle_group_is_look_behind(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == '\\') {
      if (i + 1 < n && text[i + 1] == 'Q') {
        const std::size_t end = text.find("\\E", i + 2);
        if (end == std::string_view::npos) return false;
        i = end + 2;
      } else {
        i += 2;
      }
      continue;
    }
    if (c == '[') {
      ++i;
      if (i < n && text[i] == '^') ++i;
      if (i < n && text[i] == ']') ++i;  // a leading "]" is a member
      while (i < n && text[i] != ']') {
        if (text[i] == '\\') {
          i += 2;
        } else if (text.substr(i, 2) == "[:") {
          const std::size_t end = text.find(":]", i + 2);
          i = end == std::string_view::npos ? i + 1 : end + 2;
        } else {
          ++i;
        }
      }
      ++i;
      continue;
    }
    if (text.substr(i, 3) == "(?<") return i + 3 < n && (text[i + 3] == '=' || text[i + 3] == '!');
    ++i;
  }
  return false;
}

// The engine's message, with the fixed wording for the constructs a linear-time engine
// cannot have.
std::string engine_message(const re2::RE2& re, std::string_view text) {
  const std::string& arg = re.error_arg();
  if (re.error_code() == re2::RE2::ErrorBadPerlOp) {
    if (arg == "(?=" || arg == "(?!" || (arg == "(?<" && first_angle_group_is_look_behind(text))) {
      return std::string(kLookAround);
    }
  }
  if (re.error_code() == re2::RE2::ErrorBadEscape && arg.size() >= 2 && arg[0] == '\\' &&
      ((arg[1] >= '1' && arg[1] <= '9') || arg[1] == 'k')) {
    return std::string(kBackreference);
  }
  return re.error();
}

std::string quoted_error(std::string_view what, std::string_view text, std::string_view message) {
  std::string out = "invalid ";
  out += what;
  out += " pattern '";
  out += text;
  out += "': ";
  out += message;
  return out;
}

template <class Compile>
std::variant<std::vector<NamePattern>, std::string> compile_each(std::span<const std::string> texts, Compile compile) {
  std::vector<NamePattern> out;
  out.reserve(texts.size());
  for (const std::string& text : texts) {
    auto one = compile(text);
    if (auto* message = std::get_if<std::string>(&one)) return std::move(*message);
    out.push_back(std::move(std::get<NamePattern>(one)));
  }
  return out;
}

}  // namespace

NamePattern NamePattern::from_glob(NameGlob glob) {
  NamePattern p;
  p.form_ = std::move(glob);
  return p;
}

NamePattern NamePattern::from_regex(std::shared_ptr<const re2::RE2> regex) {
  NamePattern p;
  p.form_ = std::move(regex);
  return p;
}

bool NamePattern::matches(std::string_view subject) const {
  if (!is_valid_utf8(subject)) return matches(to_lossy_text(subject));
  if (const auto* glob = std::get_if<NameGlob>(&form_)) return glob->matches(subject);
  const auto& re = std::get<std::shared_ptr<const re2::RE2>>(form_);
  return re2::RE2::PartialMatch(re2::StringPiece(subject.data(), subject.size()), *re);
}

std::variant<NamePattern, std::string> compile_glob_pattern(std::string_view text) {
  auto parsed = NameGlob::parse(text);
  if (auto* message = std::get_if<std::string>(&parsed)) return std::move(*message);
  return NamePattern::from_glob(std::move(std::get<NameGlob>(parsed)));
}

std::variant<NamePattern, std::string> compile_regex_pattern(std::string_view text) {
  re2::RE2::Options options;
  options.set_log_errors(false);  // the message goes to the caller, never to stderr
  auto re = std::make_shared<re2::RE2>(re2::StringPiece(text.data(), text.size()), options);
  if (!re->ok()) return engine_message(*re, text);
  return NamePattern::from_regex(std::move(re));
}

std::variant<NamePattern, std::string> parse_filter_pattern(std::string_view text) {
  if (text.starts_with(kGlobPrefix)) {
    const std::string_view rest = text.substr(kGlobPrefix.size());
    auto glob = compile_glob_pattern(rest);
    if (auto* message = std::get_if<std::string>(&glob)) return quoted_error("glob", rest, *message);
    return glob;
  }
  auto regex = compile_regex_pattern(text);
  if (auto* message = std::get_if<std::string>(&regex)) return quoted_error("regex", text, *message);
  return regex;
}

std::variant<std::vector<NamePattern>, std::string> compile_name_patterns(std::span<const std::string> texts) {
  return compile_each(texts, [](const std::string& t) { return parse_filter_pattern(t); });
}

std::variant<std::vector<NamePattern>, std::string> compile_filter_patterns(std::span<const std::string> texts) {
  auto compiled = compile_name_patterns(texts);
  if (auto* message = std::get_if<std::string>(&compiled)) return "--filter: " + *message;
  return compiled;
}

std::variant<std::vector<NamePattern>, std::string> compile_exclude_globs(std::span<const std::string> texts) {
  return compile_each(texts, [](const std::string& t) -> std::variant<NamePattern, std::string> {
    auto glob = compile_glob_pattern(t);
    if (auto* message = std::get_if<std::string>(&glob)) return "--exclude-glob: " + quoted_error("glob", t, *message);
    return glob;
  });
}

std::variant<std::vector<NamePattern>, std::string> compile_exclude_regexes(std::span<const std::string> texts) {
  return compile_each(texts, [](const std::string& t) -> std::variant<NamePattern, std::string> {
    auto regex = compile_regex_pattern(t);
    if (auto* message = std::get_if<std::string>(&regex)) {
      return "--exclude-regex: " + quoted_error("regex", t, *message);
    }
    return regex;
  });
}

bool matches_any(std::span<const NamePattern> patterns, std::string_view subject) {
  for (const NamePattern& p : patterns) {
    if (p.matches(subject)) return true;
  }
  return false;
}

std::variant<std::vector<CallableId>, std::string> match_callable_names(const Graph& graph,
                                                                        std::span<const std::string> texts) {
  auto compiled = compile_name_patterns(texts);
  if (auto* message = std::get_if<std::string>(&compiled)) return std::move(*message);
  const auto& patterns = std::get<std::vector<NamePattern>>(compiled);
  std::vector<CallableId> out;
  for (const auto& [id, node] : graph.callables) {
    if (matches_any(patterns, node.qualified_name)) out.push_back(id);
  }
  return out;
}

std::variant<std::vector<UserRoot>, std::string> match_user_roots(const Graph& graph,
                                                                  std::span<const std::string> roots,
                                                                  std::span<const std::string> root_attributes) {
  std::vector<UserRoot> out;
  for (const std::string& text : roots) {
    auto matched = match_callable_names(graph, std::span<const std::string>(&text, 1));
    if (auto* message = std::get_if<std::string>(&matched)) return std::move(*message);
    for (const CallableId id : std::get<std::vector<CallableId>>(matched)) out.push_back(UserRoot{text, id});
  }
  if (root_attributes.empty()) return out;
  auto compiled = compile_name_patterns(root_attributes);
  if (auto* message = std::get_if<std::string>(&compiled)) return std::move(*message);
  const auto& patterns = std::get<std::vector<NamePattern>>(compiled);
  for (const auto& [id, node] : graph.callables) {
    for (const std::string& attribute : node.attributes) {
      if (matches_any(patterns, attribute)) {
        out.push_back(UserRoot{"root_attributes", id});
        break;
      }
    }
  }
  return out;
}

}  // namespace qov
