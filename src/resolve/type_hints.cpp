/*
 * Turns the extraction records of a whole run into tables that tell the type of a name: results of
 * functions, fields of types, macros, aliases and base lists, each collected by its own builder.
 * `build_type_hint_tables` is the entry that runs the builders and fills one `TypeHintTables`.
 * Names are mostly keyed without their file, so two declarations can meet on one key: some tables
 * keep the first in file order, others give the name up when the declarations differ. Macro types
 * are read through the field types, so those must be built first. The string helpers cut type
 * names out of signatures as text, without parsing them.
 */
#include "resolve/type_hints.hpp"
#include "resolve/param_hints.hpp"

#include <cctype>
#include <unordered_set>

#include <algorithm>
#include <array>


#include "core/go_names.hpp"
#include "core/work_count.hpp"
#include "core/parallel.hpp"
#include "core/unicode.hpp"
#include "lang/plugins/char_classes.hpp"
#include "lang/plugins/cpp_visitor.hpp"
#include "lang/plugins/node_text.hpp"
#include "resolve/go_scope.hpp"
#include "resolve/language_rules.hpp"
#include "resolve/names.hpp"
#include "resolve/parameter_lists.hpp"
#include "resolve/orderings.hpp"
#include "resolve/scopes.hpp"

namespace qov {
namespace {

constexpr unsigned kMaxTypeDepth = 8;  // macro expansions and alias hops followed at most

bool is_jvm_language(std::string_view language) { return language == "java" || language == "kotlin"; }

// One list serves several languages at once. The capitalised entries such as `Int` and `String`
// carry the most weight: the signature forms keep capitalised heads, so these would otherwise pass
// for user types.
constexpr std::array<std::string_view, 36> kPrimitiveTypeNames = {
    "u8",     "i8",     "int",    "i32",    "i64",     "u32",     "u64",   "f32",   "f64",
    "str",    "u16",    "i16",    "any",    "Int",     "bool",    "void",  "char",  "byte",
    "long",   "Long",   "Unit",   "Void",   "short",   "float",   "usize", "isize", "Float",
    "String", "string", "double", "number", "object",  "Double",  "boolean", "Boolean", "Nothing"};

// The text before the first of `stops` (all of it when none occurs).
std::string_view cut_at_any(std::string_view text, std::string_view stops) {
  return text.substr(0, text.find_first_of(stops));
}

std::string_view drop_leading(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  return text;
}

std::string_view drop_leading_mut(std::string_view text) {
  while (text.starts_with("mut ")) text.remove_prefix(4);
  return text;
}

// One of the three signature forms: the candidate head, or none when the form does not
// apply or its result is not capitalised.
std::optional<std::string_view> capitalised_or_none(std::string_view head) {
  head = trim_white_space(head);
  if (head.empty() || !is_capitalised(head)) return std::nullopt;
  return head;
}

// Reads the text after the first arrow. `fn open() -> &mut File<T> {` loses the `&`, then `mut `,
// and is cut at `<`, giving `File`. A wrapper is not looked into: `-> Option<File>` gives
// `Option`.
std::optional<std::string_view> arrow_form(std::string_view sig) {
  const std::size_t at = sig.find("->");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view t = trim_white_space(sig.substr(at + 2));
  t = trim_white_space(drop_leading_mut(drop_leading(t, '&')));
  return capitalised_or_none(cut_at_any(t, ",<{ "));
}

// Needs the exact text `): `, with the colon right after the list. `find(id: number): User | null
// {` is cut at the first blank and gives `User`, and `): User? {` gives `User` as well.
std::optional<std::string_view> colon_form(std::string_view sig) {
  const std::size_t at = sig.find("): ");
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view t = trim_white_space(sig.substr(at + 3));
  return capitalised_or_none(cut_at_any(t, "<?{ "));
}

// Starts from the last parenthesis, for a result written bare after the list: `func New() *Server
// {` gives `Server`. A bracketed result such as `(*Server, error)` leaves nothing behind that
// parenthesis and yields none.
std::optional<std::string_view> trailing_form(std::string_view sig) {
  const std::size_t at = sig.rfind(')');
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view t = drop_leading(trim_white_space(sig.substr(at + 1)), '*');
  return capitalised_or_none(cut_at_any(t, " ,{"));
}

// The return-type head a signature declares, in the first form that yields one.
std::optional<std::string_view> signature_return_head(std::string_view sig) {
  // A form that finds its marker but no capitalised head counts as no answer, so the next form is
  // still tried.
  if (auto h = arrow_form(sig)) return h;
  if (auto h = colon_form(sig)) return h;
  return trailing_form(sig);
}

// The type that the first piece of `text` (cut at `sep`) evaluates to, then field by field.
std::optional<std::string> field_chain(std::string_view text, std::string_view sep, const MacroValues& macros,
                                       const FieldTypes& fields, unsigned depth) {
  // The separator stays at the front of the text passed on, as `follow_field_chain` starts at the
  // first one it finds. For `Ctx::cur->buf` the head is `Ctx::cur` and the chain `->buf`. The
  // raised depth keeps nested evaluation under the same limit as macro hops.
  const std::size_t at = text.find(sep);
  auto head = evaluate_type_expression(trim_white_space(text.substr(0, at)), macros, fields, depth + 1);
  if (!head) return std::nullopt;
  return follow_field_chain(std::move(*head), text.substr(at), sep, fields);
}

// An alias's head: the last word of its aliased text that is no qualifier, without pointer
// and reference marks and namespace path, when it reads as a user type name.
std::optional<std::string_view> alias_head(std::string_view aliased) {
  static constexpr std::array<std::string_view, 6> kQualifiers = {"const", "class", "enum",
                                                                  "struct", "volatile", "typename"};
  // Template arguments go first, so that a blank or `::` inside them cannot be taken for part of
  // the name. `const ns::Widget&` then ends as `Widget`, and `Widget const` does too because the
  // words are read from the back and qualifiers skipped.
  aliased = aliased.substr(0, aliased.find('<'));
  const std::vector<std::string_view> words = split_words(aliased);
  std::string_view word;
  for (auto it = words.rbegin(); it != words.rend(); ++it) {
    if (it->empty() || std::find(kQualifiers.begin(), kQualifiers.end(), *it) != kQualifiers.end()) continue;
    word = *it;
    break;
  }
  if (word.empty()) return std::nullopt;
  while (!word.empty() && (word.back() == '*' || word.back() == '&')) word.remove_suffix(1);
  if (const std::size_t sep = word.rfind("::"); sep != std::string_view::npos) word = word.substr(sep + 2);
  word = trim_white_space(word);
  if (word.empty()) return std::nullopt;
  std::size_t pos = 0;
  const std::int32_t first = decode_utf8(word, pos);
  if (!(first == '_' || is_alphabetic(first))) return std::nullopt;
  // Lower-case heads such as `size_t` are refused, but a leading underscore is not. The loop after
  // this refuses leftovers holding other punctuation, such as pieces of a function pointer type.
  if (is_lower_case(first)) return std::nullopt;
  while (pos < word.size()) {
    const std::int32_t cp = decode_utf8(word, pos);
    if (!(cp == '_' || is_alphabetic(cp) || is_numeric(cp))) return std::nullopt;
  }
  if (is_primitive_type_name(word)) return std::nullopt;
  return word;
}

}  // namespace

bool is_primitive_type_name(std::string_view text) {
  return std::find(kPrimitiveTypeNames.begin(), kPrimitiveTypeNames.end(), text) != kPrimitiveTypeNames.end();
}

// Accepts ASCII letters, digits and underscores, with no digit in front. Chain pieces such as
// `get()` or `buf[0]` fail here, which stops the evaluation instead of looking up a field by a
// wrong name.
bool is_plain_identifier(std::string_view text) {
  if (text.empty()) return false;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(text.front())) return false;
  for (char c : text.substr(1)) {
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

bool is_capitalised(std::string_view text) { return starts_with_uppercase(text); }

std::optional<std::string> keep_if_capitalised(std::string text) {
  if (!is_capitalised(text)) return std::nullopt;
  return text;
}

SignatureReturnTypes collect_signature_return_types(std::span<const FileExtraction> records) {
  // The signatures are read on the pool, each file into its own list; the map takes the
  // lists in file order, so the first callable of a name still wins.
  std::vector<std::vector<std::pair<std::string_view, std::string_view>>> per_file(records.size());
  // Each task writes only to its own slot of `per_file`, so no lock is needed. The pairs are views
  // into `records`, which must stay in place until the names are copied into the map below.
  parallel_for_indexed(records.size(), [&](std::size_t i) {
    for (const ExtractedCallable& c : records[i].callables) {
      const auto head = signature_return_head(c.signature);
      if (!head || is_primitive_type_name(*head)) continue;
      per_file[i].emplace_back(c.name, *head);
    }
  });
  SignatureReturnTypes out;
  for (const auto& heads : per_file) {
    for (const auto& [name, head] : heads) {
      if (!out.contains(name)) out.try_emplace(std::string(name), head);
    }
  }
  return out;
}

ReturnTypeIndex index_by_name_sorted(const SignatureReturnTypes& returns) {
  ReturnTypeIndex index;
  index.empty = returns.empty();
  // The bucket key is the lower-cased type name, so functions returning `File` and `FILE` share
  // the bucket `file`, while each pair keeps the type as written.
  for (const auto& [name, head] : returns) index.buckets[to_lower_full(head)].emplace_back(name, head);
  for (auto& [key, bucket] : index.buckets) by_text(bucket);
  return index;
}

FieldTypes index_field_types(std::span<const FileExtraction> records) {
  FieldTypes out;
  for (const FileExtraction& record : records) {
    if (is_jvm_language(record.language)) continue;  // their members: `jvm_members`
    // The first declaration in file order wins for an owner and field. Owners are bare names here,
    // so same-named types of different files share one entry.
    for (const FieldType& f : record.field_types) out[f.owner].try_emplace(f.field, f.type_name);
  }
  return out;
}

MacroValues index_macro_values(std::span<const FileExtraction> records) {
  MacroValues out;
  for (const FileExtraction& record : records) {
    for (const MacroAlias& m : record.macro_aliases) out.try_emplace(m.name, m.replacement);
  }
  return out;
}

// Expands macros first, then reads the text as a chain of fields or as one `Owner::member`. A bare
// name that is no macro has no type here. The result is none as soon as one link is missing or the
// final type is not capitalised.
std::optional<std::string> evaluate_type_expression(std::string_view text, const MacroValues& macros,
                                                    const FieldTypes& fields, unsigned depth) {
  if (depth >= kMaxTypeDepth) return std::nullopt;
  std::string_view t = trim_white_space(text);
  while (true) {
    if (t.empty()) return std::nullopt;
    const std::string* expansion = map_get_by_name(macros, t);
    if (expansion == nullptr) break;
    // Each expansion costs one level, so macros that name each other end with none instead of
    // looping. From depth 0, seven expansions are followed and the eighth gives up.
    if (++depth >= kMaxTypeDepth) return std::nullopt;
    t = trim_white_space(*expansion);
  }
  // Arrows are split before dots, and dots only in text without `::`. So `Ctx::cur->buf` is
  // followed as a chain with head `Ctx::cur`, whereas `Ctx::cur.buf` falls through and fails on
  // the member `cur.buf`, which is no plain identifier.
  if (t.find("->") != std::string_view::npos) return field_chain(t, "->", macros, fields, depth);
  const bool has_scope = t.find("::") != std::string_view::npos;
  if (t.find('.') != std::string_view::npos && !has_scope) return field_chain(t, ".", macros, fields, depth);
  const std::size_t last = t.rfind("::");
  if (last == std::string_view::npos) return std::nullopt;
  // Only the last two segments count: `ns::Ctx::cur` looks up the field `cur` of `Ctx` and ignores
  // `ns`. A leading `::` with nothing before it leaves an empty owner and yields none.
  const std::size_t prev = t.substr(0, last).rfind("::");
  const std::size_t owner_start = prev == std::string_view::npos ? 0 : prev + 2;
  const std::string_view owner = trim_white_space(t.substr(owner_start, last - owner_start));
  const std::string_view member = trim_white_space(t.substr(last + 2));
  if (!is_plain_identifier(owner) || !is_plain_identifier(member) || fields.empty()) return std::nullopt;
  const auto* owned = map_get_by_name(fields, owner);
  if (owned == nullptr) return std::nullopt;
  const std::string* type = map_get_by_name(*owned, member);
  if (type == nullptr) return std::nullopt;
  return keep_if_capitalised(*type);
}

MacroTypes index_macro_types(const MacroValues& macros, const FieldTypes& fields) {
  MacroTypes out;
  for (const auto& [name, expansion] : macros) {
    // Evaluation starts from the macro's name, not its expansion, so the first replacement already
    // uses one level of the depth limit. Macros that lead to no type are left out of the table.
    if (auto type = evaluate_type_expression(name, macros, fields, 0)) out.emplace(name, std::move(*type));
  }
  return out;
}

CppAliases build_type_hint_table(std::span<const FileExtraction> records) {
  TextIndex<std::string> heads;
  for (const FileExtraction& record : records) {
    if (record.language != "cpp") continue;
    for (const TypeAlias& a : record.type_aliases) {
      if (const auto head = alias_head(a.type_name)) heads.try_emplace(a.alias, *head);
    }
  }
  CppAliases out;
  // Follows aliases of aliases: with `A` for `B` and `B` for `C`, `A` maps to `C`. The walk stops
  // before returning to its start, and the hop limit ends a cycle that lies further along.
  // `current` points into `heads`, which must not change during the walk.
  for (const auto& [alias, head] : heads) {
    const std::string* current = &head;
    for (unsigned hops = 0;; ++hops) {
      const std::string* next = map_get_by_name(heads, *current);
      if (next == nullptr || hops == kMaxTypeDepth || *next == alias) break;
      current = next;
    }
    // An alias whose head is its own name, as in `typedef struct Node Node`, says nothing and is
    // dropped.
    if (*current != alias) out.emplace(alias, *current);
  }
  return out;
}

// Text before the first separator is ignored; the caller gives its type in `type`. From `Ctx` with
// `->buf->data`, the field `buf` of `Ctx` may give `Buffer`, and then `data` is looked up in
// `Buffer`. Types on the way may be lower case; only the last one must be capitalised.
std::optional<std::string> follow_field_chain(std::string type, std::string_view chain, std::string_view sep,
                                              const FieldTypes& fields) {
  std::size_t at = chain.find(sep);
  while (at != std::string_view::npos) {
    const std::size_t start = at + sep.size();
    at = chain.find(sep, start);
    const std::string_view piece = trim_white_space(chain.substr(start, at == std::string_view::npos ? at : at - start));
    if (!is_plain_identifier(piece)) return std::nullopt;
    const auto* owner = map_get_by_name(fields, type);
    if (owner == nullptr || owner->empty()) return std::nullopt;
    const std::string* field = map_get_by_name(*owner, piece);
    if (field == nullptr) return std::nullopt;
    type = *field;
  }
  return keep_if_capitalised(std::move(type));
}

// Go names hold no `::`, so such a key cannot meet the bare function names or the `Type.Method`
// keys that share the map.
std::string go_package_function_key(std::string_view package, std::string_view name) {
  std::string key(package);
  key += "::";
  key += name;
  return key;
}

std::unordered_map<std::string, std::string> collect_go_results(std::span<const FileExtraction> records) {
  std::unordered_map<std::string, std::string> out;
  std::unordered_set<std::string_view> disagreeing;
  for (const FileExtraction& record : records) {
    if (record.language != "go") continue;
    const std::string_view package = go_package_of(record);
    for (const ExtractedCallable& c : record.callables) {
      // An interface's method is written without "func" (`Header() Header`).
      const bool interface_method = c.kind == ExtractedCallableKind::InherentMethod && !c.signature.starts_with("func");
      // Puts the keyword in front so that `go_result_type` sees one shape for both sorts of
      // method. `head` may be a view into this string, which therefore has to live until the notes
      // below are done.
      const std::string interface_signature = interface_method ? "func " + c.signature : std::string();
      const std::optional<std::string_view> head =
          go_result_type(interface_signature.empty() ? std::string_view(c.signature) : interface_signature);
      // Records one result under a key, or gives the key up for good when results differ or there
      // is none. A name that was given up keeps an empty entry. `disagreeing` holds views of the
      // map's own keys, which stay put when an unordered map grows, so nothing may be erased while
      // the set is in use.
      const auto note = [&](std::string_view key) {
        if (disagreeing.contains(key)) return;
        const auto [it, added] = out.try_emplace(std::string(key), head ? std::string(*head) : std::string());
        if (!added && it->second != (head ? *head : std::string_view{})) it->second.clear();
        if (it->second.empty()) disagreeing.insert(it->first);
      };
      note(c.name);
      // A method also by its receiver type's name: `Named.Obj`, whatever other `Obj`s return.
      const std::string_view q = c.qualified_name;
      const std::size_t first = q.find('.');
      const std::size_t last = q.rfind('.');
      // Two different dots mean package, type and method: `types.Named.Obj` is noted as
      // `Named.Obj` beside plain `Obj`. The longer key can survive when methods called `Obj` on
      // other types return something else.
      if (c.kind == ExtractedCallableKind::InherentMethod && first != std::string_view::npos && last > first) {
        note(q.substr(first + 1));
      } else if (c.kind == ExtractedCallableKind::FreeFunction && !package.empty()) {
        note(go_package_function_key(package, c.name));
      }
    }
  }
  // Empty entries had to stay until the last file was read, to block later declarations of the
  // name. Now they go, so that a missing key is the one sign of an unknown result.
  std::erase_if(out, [](const auto& entry) { return entry.second.empty(); });
  return out;
}

std::unordered_map<std::string, std::vector<std::string>> collect_go_embedded(std::span<const FileExtraction> records) {
  std::unordered_map<std::string, std::vector<std::string>> out;
  for (const FileExtraction& record : records) {
    if (record.language != "go") continue;
    for (const BaseTypeList& b : record.class_bases) {
      // Types are keyed by bare name, so same-named types of different packages share one list. It
      // keeps the order in which bases were first met, without repeats.
      std::vector<std::string>& bases = out[b.class_name];
      for (const std::string& base : b.bases) {
        if (std::find(bases.begin(), bases.end(), base) == bases.end()) bases.push_back(base);
      }
    }
  }
  return out;
}

// A newline cannot occur in a Go identifier, so these keys stay apart from the bare owner names
// held in the same map.
std::string go_struct_key(std::string_view dir, std::string_view owner) {
  std::string key(dir);
  key += '\n';
  key += owner;
  return key;
}

std::unordered_map<std::string, std::unordered_map<std::string, std::string>> collect_go_fields(
    std::span<const FileExtraction> records) {
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> out;
  std::unordered_set<std::string> disagreeing;  // owner + '\n' + field
  for (const FileExtraction& record : records) {
    if (record.language != "go") continue;
    const std::string_view dir = go_dir_of(record.path);
    for (const FieldType& f : record.field_types) {
      // Fields are stored twice: by directory and owner, where the first declaration wins, and by
      // bare owner, where it lasts only while declarations agree. If `Conf.Name` has different
      // types in directories `a` and `b`, the bare `Conf` loses `Name` but both directory entries
      // keep theirs.
      out[go_struct_key(dir, f.owner)].try_emplace(f.field, f.type_name);
      std::string key = f.owner + '\n' + f.field;
      if (disagreeing.contains(key)) continue;
      auto& fields = out[f.owner];
      const auto [it, added] = fields.try_emplace(f.field, f.type_name);
      if (!added && it->second != f.type_name) {
        fields.erase(it);
        // Without this record, a third declaration would put the erased field back as if nobody
        // had disagreed.
        disagreeing.insert(std::move(key));
      }
    }
  }
  return out;
}

// The package is part of the key beside the directory because Go allows `foo` and `foo_test` in
// one directory, each with variables of its own.
std::string go_package_var_key(std::string_view dir, std::string_view package, std::string_view name) {
  std::string key(dir);
  key += '\n';
  key += package;
  key += '\n';
  key += name;
  return key;
}

std::unordered_map<std::string, std::string> collect_go_package_vars(std::span<const FileExtraction> records) {
  std::unordered_map<std::string, std::string> out;
  std::unordered_set<std::string> disagreeing;
  for (const FileExtraction& record : records) {
    if (record.language != "go") continue;
    const std::string_view package = go_package_of(record);
    const std::string_view dir = go_dir_of(record.path);
    std::optional<CallableCover> cover;  // built for a file with a portable binding
    count_steps(record.type_bindings.size());
    for (const TypeBinding& b : record.type_bindings) {
      const std::string_view type = b.type_name;
      // What reads the same in every file: a named type, a container, a bare call's result.
      const bool portable = !type.empty() && !type.starts_with(kGoAliasMarker) && !type.starts_with(kGoElementMarker) &&
                            !type.starts_with(kGoKeyMarker) && !type.starts_with(kGoScopeEndMarker) &&
                            !(type.starts_with(kGoResultMarker) && type.find('.') != std::string_view::npos);
      // Bindings that need their file to be understood are passed over, such as the result of
      // `pkg.Call()`, whose qualifier depends on that file's imports.
      if (!portable) continue;
      if (!cover) cover.emplace(record.callables);
      // A binding inside a function's span is a local variable, so only positions outside the
      // file's callables count as package variables.
      if (cover->covers(b.position)) continue;
      std::string key = go_package_var_key(dir, package, b.variable);
      if (disagreeing.contains(key)) continue;
      const auto [it, added] = out.try_emplace(key, type);
      if (!added && it->second != type) {
        // Two files that bind the same variable to different types cancel each other, and the key
        // stays barred from then on.
        out.erase(it);
        disagreeing.insert(std::move(key));
      }
    }
  }
  return out;
}

namespace {

// Gathers type names from three traces: owners of methods, owners of fields, and types with a base
// list. A type that leaves none of them is not in the set.
std::unordered_set<std::string> collect_go_type_names(std::span<const FileExtraction> records) {
  std::unordered_set<std::string> out;
  for (const FileExtraction& record : records) {
    if (record.language != "go") continue;
    count_steps(record.callables.size() + record.field_types.size() + record.class_bases.size());
    for (const ExtractedCallable& c : record.callables) {
      if (c.kind != ExtractedCallableKind::InherentMethod) continue;
      // package.Owner.name: the owner is the segment between the first and the last dot.
      const std::string_view q = c.qualified_name;
      const std::size_t first = q.find('.');
      const std::size_t last = q.rfind('.');
      // For `http.Server.Close` the dots stand at 4 and 11, so six characters from position 5 give
      // `Server`. A single dot means no owner segment, and the name is skipped.
      if (first != std::string_view::npos && last > first) out.emplace(q.substr(first + 1, last - first - 1));
    }
    for (const FieldType& f : record.field_types) out.emplace(f.owner);
    for (const BaseTypeList& b : record.class_bases) out.emplace(b.class_name);
  }
  return out;
}

}  // namespace

// The language comes first so Java and Kotlin facts never mix. An empty owner makes a key for the
// name whatever its class, and an empty name makes a key for the type itself, as `jvm_bases` uses
// it.
std::string jvm_member_key(std::string_view language, std::string_view owner, std::string_view name) {
  std::string key(language);
  key += '\n';
  key += owner;
  key += '\n';
  key += name;
  return key;
}

namespace {

// `text` with every balanced `<...>` group removed.
std::string without_type_arguments(std::string_view text) {
  // A `>` with no open `<` is copied as it stands, so an arrow in the text survives.
  std::string out;
  int depth = 0;
  for (const char c : text) {
    if (c == '<') {
      ++depth;
    } else if (c == '>' && depth > 0) {
      --depth;
    } else if (depth == 0) {
      out += c;
    }
  }
  return out;
}

// Where the parameter list of `name` opens in a signature: the first `name(` whose name is
// a whole word.
std::size_t parameter_list_of(std::string_view sig, std::string_view name) {
  const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$'; };
  for (std::size_t at = sig.find(name); at != std::string_view::npos; at = sig.find(name, at + 1)) {
    // Skips a hit inside a longer word: looking for `get` in `Widget get(`, the first hit is the
    // tail of `Widget`. A hit that begins a longer word, as in `getAll`, fails below because no
    // parenthesis follows.
    if (at > 0 && word(sig[at - 1])) continue;
    std::size_t open = at + name.size();
    while (open < sig.size() && (sig[open] == ' ' || sig[open] == '\t')) ++open;
    if (open < sig.size() && sig[open] == '(') return open;
  }
  return std::string_view::npos;
}

// The declared return type of a Java method or a Kotlin function, by its simple name.
std::string_view jvm_return_type(std::string_view language, std::string_view sig, std::string_view name) {
  const std::size_t open = parameter_list_of(sig, name);
  if (open == std::string_view::npos) return {};
  if (language == "java") {
    // The word before the name, generic groups left out: `public <T> Map<K, V> get(`.
    thread_local std::string head;
    // The word returned for a Java class type or primitive is a view of this per-thread buffer,
    // valid until the next such call on the same thread. A caller must copy it before asking about
    // another method.
    head = without_type_arguments(sig.substr(0, open - 0));
    std::string_view h = trim_white_space(std::string_view(head).substr(0, std::string_view(head).rfind(name)));
    // `public <T> Map<K, V> get(` has become `public  Map` by now, and the word after the last
    // blank is `Map`. Removing the type arguments first matters, since the blank in `<K, V>` would
    // otherwise split the type.
    const std::size_t blank = h.find_last_of(" \t\n\r");
    const std::string_view word = blank == std::string_view::npos ? h : h.substr(blank + 1);
    // A primitive result counts too: the overload choice reads an argument of it.
    for (const std::string_view primitive : {"boolean", "byte", "char", "short", "int", "long", "float", "double"}) {
      if (word == primitive) return word;
    }
    return jvm_type_simple_name(word);
  }
  // Kotlin: `): Type` after the list.
  int depth = 0;
  std::size_t close = std::string_view::npos;
  // Counts parentheses so that a parameter of function type, such as `f: (Int) -> Unit`, does not
  // end the list early.
  for (std::size_t i = open; i < sig.size(); ++i) {
    if (sig[i] == '(') ++depth;
    if (sig[i] == ')' && --depth == 0) {
      close = i;
      break;
    }
  }
  if (close == std::string_view::npos) return {};
  std::string_view rest = trim_white_space(sig.substr(close + 1));
  if (!rest.starts_with(':')) return {};
  rest = trim_white_space(rest.substr(1));
  // The type ends where the body or a constraint starts.
  depth = 0;
  std::size_t end = 0;
  // Blanks end the type only outside brackets, so `Map<String, Item> {` is read up to its closing
  // `>` and then reduced to `Map`.
  while (end < rest.size()) {
    const char c = rest[end];
    if (c == '<' || c == '(') ++depth;
    if ((c == '>' || c == ')') && depth > 0) --depth;
    if (depth == 0 && (c == '=' || c == '{' || c == ' ' || c == '\n' || c == '\r' || c == '\t')) break;
    ++end;
  }
  return jvm_type_simple_name(rest.substr(0, end));
}

// The simple name of the innermost type of a qualified name's qualifier (`a.b.Foo.m` gives
// Foo); empty when it has none.
std::string_view owner_segment(std::string_view qualified_name) {
  const std::size_t dot = qualified_name.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view owner = qualified_name.substr(0, dot);
  return owner.substr(owner.rfind('.') == std::string_view::npos ? 0 : owner.rfind('.') + 1);
}

// Notes each Java result under its class and again under an empty owner. The second key lasts only
// while methods of that name agree across classes. As elsewhere, a key that was contradicted is
// erased and barred, and an empty type takes part in the comparison like any other.
void collect_jvm_members(std::span<const FileExtraction> records, TypeHintTables& tables) {
  std::unordered_set<std::string> disagreeing;
  const auto note = [&](std::string key, std::string_view type) {
    if (disagreeing.contains(key)) return;
    const auto [it, added] = tables.jvm_members.try_emplace(key, type);
    if (added || it->second == type) return;
    tables.jvm_members.erase(it);
    disagreeing.insert(std::move(key));
  };
  for (const FileExtraction& record : records) {
    if (!is_jvm_language(record.language)) continue;
    const std::string_view language = record.language;
    for (const ExtractedCallable& c : record.callables) {
      tables.jvm_callable_names.insert(jvm_member_key(language, "", c.name));
      std::string_view owner = owner_segment(c.qualified_name);
      if (language == "kotlin") {
        // An extension function belongs to the type it extends, not to the class or file it is
        // written in: `fun Item.label()` is owned by `Item`.
        if (const auto receiver = kotlin_extension_receiver(c.signature, c.name)) owner = *receiver;
      }
      if (!c.implemented_traits.empty() && !owner.empty()) {
        // The base list arrives with each method of a class, so the same bases are seen repeatedly
        // and must be added once.
        std::vector<std::string>& bases = tables.jvm_bases[jvm_member_key(language, owner, "")];
        for (const std::string& base : c.implemented_traits) {
          const std::string_view simple = jvm_type_simple_name(base);
          if (!simple.empty() && std::find(bases.begin(), bases.end(), simple) == bases.end()) bases.emplace_back(simple);
        }
      }
      if (c.kind == ExtractedCallableKind::Constructor || language == "kotlin") continue;
      const std::string_view type = jvm_return_type(language, c.signature, c.name);
      // The brackets keep the result of a method `size()` apart from a field `size` of the same
      // class.
      const std::string method = c.name + "()";
      // A result of no class type still counts, as a disagreement.
      note(jvm_member_key(language, owner, method), type);
      note(jvm_member_key(language, "", method), type);
    }
    // Kotlin's facts name a function's declared result, as `name()`, beside its properties.
    for (const FieldType& f : record.field_types) {
      const std::string_view type = jvm_type_simple_name(f.type_name);
      if (!f.owner.empty()) note(jvm_member_key(language, f.owner, f.field), type);
      // Only function results are also noted without an owner. A property is reachable through its
      // owner's key alone.
      if (std::string_view(f.field).ends_with("()")) note(jvm_member_key(language, "", f.field), type);
    }
  }
  std::erase_if(tables.jvm_members, [](const auto& entry) { return entry.second.empty(); });
}

}  // namespace

std::string_view jvm_type_simple_name(std::string_view type) {
  type = trim_white_space(type);
  while (type.ends_with('?') || type.ends_with('!')) type.remove_suffix(1);
  type = trim_white_space(type.substr(0, type.find('<')));
  // Arrays, function types and texts of several words have no single class whose members could be
  // looked up, so they give an empty name: `Item[]` is not `Item`. A plain `java.util.Map<K, V>?`
  // has lost its `?` and arguments by here and ends as `Map`.
  if (type.empty() || type.find_first_of("[]()-> \t\n\r,") != std::string_view::npos) return {};
  if (type.find("...") != std::string_view::npos) return {};
  const std::string_view simple = type.substr(type.rfind('.') == std::string_view::npos ? 0 : type.rfind('.') + 1);
  // A one-letter name is a type parameter, as a rule: no type of its own.
  if (simple.size() < 2 || !is_capitalised(simple)) return {};
  return simple;
}

// The last segment, the callable itself, is dropped, and segments without an ASCII capital in
// front are taken for packages. `com.app.Outer.Inner.run` gives `Outer`, then `Inner`, outermost
// first.
std::vector<std::string_view> kotlin_enclosing_classes(std::string_view qualified_name) {
  std::vector<std::string_view> classes;
  const std::size_t dot = qualified_name.rfind('.');
  if (dot == std::string_view::npos) return classes;
  std::string_view rest = qualified_name.substr(0, dot);
  while (!rest.empty()) {
    const std::size_t at = rest.find('.');
    const std::string_view segment = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view{} : rest.substr(at + 1);
    if (!segment.empty() && segment[0] >= 'A' && segment[0] <= 'Z') classes.push_back(segment);
  }
  return classes;
}

std::optional<std::string_view> kotlin_extension_receiver(std::string_view sig, std::string_view name) {
  const std::size_t fun = sig.find("fun ");
  const std::size_t open = parameter_list_of(sig, name);
  if (fun == std::string_view::npos || open == std::string_view::npos || open <= fun) return std::nullopt;
  // Takes the text between the keyword and the parameter list. For `fun <T> List<T>.second(): T`
  // that is `<T> List<T>.second`; dropping the type parameters and the name leaves `List<T>.`, and
  // the receiver comes out as `List`.
  std::string_view head = trim_white_space(sig.substr(fun + 4, open - fun - 4));
  if (head.starts_with('<')) {
    // The function's own type parameters.
    int depth = 0;
    std::size_t i = 0;
    for (; i < head.size(); ++i) {
      if (head[i] == '<') ++depth;
      if (head[i] == '>' && --depth == 0) break;
    }
    head = trim_white_space(head.substr(std::min(i + 1, head.size())));
  }
  head = trim_white_space(head.substr(0, head.size() - std::min(head.size(), name.size())));
  // Without a dot before the name the function extends nothing, so there is no receiver.
  if (!head.ends_with('.')) return std::nullopt;
  head.remove_suffix(1);
  // `Foo<T>.` and `a.b.Foo.`: the receiver's simple name.
  std::string_view receiver = head;
  if (receiver.ends_with('>')) {
    int depth = 0;
    // Scans from the back to the `<` that pairs with the last `>`, so nested arguments go in one
    // cut: `Map<K, List<V>>` leaves `Map`.
    for (std::size_t i = receiver.size(); i-- > 0;) {
      if (receiver[i] == '>') ++depth;
      if (receiver[i] == '<' && --depth == 0) {
        receiver = receiver.substr(0, i);
        break;
      }
    }
  }
  receiver = trim_white_space(receiver);
  while (receiver.ends_with('?')) receiver.remove_suffix(1);
  receiver = receiver.substr(receiver.rfind('.') == std::string_view::npos ? 0 : receiver.rfind('.') + 1);
  if (receiver.empty() || !is_plain_identifier(receiver)) return std::nullopt;
  return receiver;
}

// Fills up to four tables in one pass over the C++ methods. `classes` also gets classes without
// bases, while the returned map holds only those whose methods carry a base list. `result_texts`
// is filled only when `results` is given too, since both come from the same reading of the
// signature.
std::unordered_map<std::string, std::vector<std::string>> collect_class_bases(std::span<const FileExtraction> records,
                                                                         std::unordered_set<std::string>& classes,
                                                                         std::unordered_map<std::string, std::string>* results,
                                                                         std::unordered_map<std::string, std::string>* result_texts) {
  std::unordered_map<std::string, std::vector<std::string>> out;
  for (const FileExtraction& record : records) {
    if (record.language != "cpp") continue;
    // Each method carries the base list of its class.
    for (const ExtractedCallable& c : record.callables) {
      if (c.kind == ExtractedCallableKind::FreeFunction) continue;
      const auto owner = qualifier_of(c.qualified_name);
      if (!owner) continue;
      std::string_view type = type_head(*owner);
      // Only the last segment is kept, so `a::Node` and `b::Node` share their entries.
      if (const std::size_t cut = type.rfind("::"); cut != std::string_view::npos) type = type.substr(cut + 2);
      if (type.empty()) continue;
      classes.emplace(type);
      if (results != nullptr && c.kind == ExtractedCallableKind::InherentMethod) {
        // The words before the name: its declared return type, specifiers dropped.
        std::string_view sig = c.signature;
        // Looks for the name with its parenthesis first: in `size_type size()` the bare name would
        // be found inside the return type. The bare name is the fallback for a signature with a
        // blank before the list.
        const std::size_t at = sig.find(c.name + "(") != std::string_view::npos ? sig.find(c.name + "(") : sig.find(c.name);
        std::string declared;
        std::string whole;
        bool returns_void = false;
        if (at != std::string_view::npos && at > 0) {
          std::string_view before = trim_white_space(sig.substr(0, at));
          // An out-of-line definition's class path (`const XMLElement* XMLNode::`) is no part of it.
          if (before.ends_with("::")) {
            const std::size_t blank = before.find_last_of(" *&");
            before = blank == std::string_view::npos ? std::string_view{} : trim_white_space(before.substr(0, blank + 1));
          }
          // Specifiers may come in different orders, so the list is tried again until a full round
          // removes nothing: `static inline Node*` and `inline static Node*` both leave `Node*`.
          for (bool again = true; again;) {
            again = false;
            for (std::string_view word : {"virtual ", "static ", "inline ", "explicit ", "constexpr ", "friend "}) {
              if (before.starts_with(word)) {
                before = trim_white_space(before.substr(word.size()));
                again = true;
              }
            }
          }
          if (const std::optional<std::string> t = cpp_declared_type(before)) declared = *t;
          if (result_texts != nullptr) whole = cpp_value_type(before).value_or(std::string{});
          returns_void = before == "void";
        }
        std::string key(type);
        key += "::";
        key += c.name;
        const auto [it, added] = results->try_emplace(key, declared);
        // Clearing instead of erasing keeps the key taken, so a later overload meets the empty
        // text, differs from it or matches it, and cannot bring a type back.
        if (!added && it->second != declared) it->second.clear();
        // An overload that returns nothing gives no value to pass on: `doc.Parse(text)` as an
        // argument is the `XMLError Parse(const char*)`, never the private `void Parse()`.
        if (result_texts != nullptr && !returns_void) {
          // The const and non-const overloads of an accessor agree but for the pointee's const.
          const auto [slot, fresh] = result_texts->try_emplace(std::move(key), whole);
          const auto plain = [](std::string_view t) { return t.starts_with("const ") ? t.substr(6) : t; };
          if (!fresh && slot->second != whole) {
            // `Node*` and `const Node*` settle on `Node*`; two results that differ in more than a
            // leading `const` leave the text empty.
            slot->second = plain(slot->second) == plain(whole) ? std::string(plain(whole)) : std::string{};
          }
        }
      }
      if (c.implemented_traits.empty()) continue;
      std::vector<std::string>& all = out[std::string(type)];
      for (const std::string& base : c.implemented_traits) {
        std::string_view b = type_head(base);
        if (const std::size_t cut = b.rfind("::"); cut != std::string_view::npos) b = b.substr(cut + 2);
        // A class can derive from a namesake in another namespace. With namespaces cut off, that
        // base would make the class its own parent, so it is left out.
        if (b.empty() || b == type) continue;
        if (std::find(all.begin(), all.end(), b) == all.end()) all.emplace_back(b);
      }
    }
  }
  return out;
}

std::unordered_map<std::string, std::string> collect_rust_results(std::span<const FileExtraction> records) {
  std::unordered_map<std::string, std::string> out;
  std::unordered_set<std::string> disagreeing;
  for (const FileExtraction& record : records) {
    if (record.language != "rust") continue;
    for (const ExtractedCallable& c : record.callables) {
      // A method by its type, a function by its name alone.
      std::string key;
      if (c.kind == ExtractedCallableKind::FreeFunction || c.kind == ExtractedCallableKind::AsyncFunction) {
        // Callables marked as macros are left out, so a macro cannot settle or contradict the
        // result of a function of the same name.
        if (std::find(c.attributes.begin(), c.attributes.end(), "macro") != c.attributes.end()) continue;
        key = c.name;
      } else if (c.kind == ExtractedCallableKind::NamedClosure) {
        continue;
      } else {
        const std::optional<std::string_view> owner = owner_type_of(c.qualified_name);
        if (!owner || owner->empty()) continue;
        key = *owner;
        key += "::";
        key += c.name;
      }
      // The text after "->", up to a `where` clause or the body.
      std::string_view sig = c.signature;
      std::string_view result;
      // The search for the closing parenthesis starts at `fn `, so the one in `pub(crate) fn` is
      // not mistaken for the end of the parameters.
      if (const std::size_t close = sig.find(')', sig.find("fn ") == std::string_view::npos ? 0 : sig.find("fn "));
          close != std::string_view::npos) {
        const std::size_t arrow = sig.find("->", close);
        if (arrow != std::string_view::npos) {
          result = sig.substr(arrow + 2);
          // A marker that is absent gives the largest value and drops out of the minimum; if none
          // occurs, the text is kept to its end.
          result = result.substr(0, std::min({result.find(" where"), result.find('{'), result.find(';')}));
          result = trim_white_space(result);
        }
      }
      if (disagreeing.contains(key)) continue;
      // A function with no arrow is stored with an empty result, and this entry stays in the
      // table. It also counts in the comparison: a namesake that does return something removes the
      // key.
      const auto [it, added] = out.try_emplace(key, result);
      if (!added && it->second != result) {
        out.erase(it);
        disagreeing.insert(std::move(key));
      }
    }
  }
  return out;
}

TypeHintTables build_type_hint_tables(std::span<const FileExtraction> records) {
  // The return types, the field and macro types, and the aliases read nothing of each
  // other: each chain of builders runs as its own task.
  TypeHintTables tables;
  // The three tasks write to different members of `tables`, so they need no lock. Field types come
  // before macro types within one task because the latter read them.
  run_side_by_side(
      [&] { tables.return_type_index = index_by_name_sorted(collect_signature_return_types(records)); },
      [&] {
        tables.field_types = index_field_types(records);
        tables.macro_types = index_macro_types(index_macro_values(records), tables.field_types);
      },
      [&] { tables.cpp_aliases = build_type_hint_table(records); });
  tables.go_results = collect_go_results(records);
  tables.go_embedded = collect_go_embedded(records);
  tables.go_fields = collect_go_fields(records);
  tables.go_package_vars = collect_go_package_vars(records);
  tables.go_type_names = collect_go_type_names(records);
  for (const FileExtraction& record : records) {
    if (record.language != "javascript" && record.language != "typescript") continue;
    for (const BaseTypeList& b : record.class_bases) {
      std::vector<std::string>& bases = tables.js_bases[b.class_name];
      for (const std::string& base : b.bases) {
        std::string_view head = type_head(base);
        // Keeps the last segment of a dotted base, so `ui.Widget` is listed as `Widget`. Base
        // lists of same-named classes are merged across files, and across both languages.
        head = head.substr(head.rfind('.') == std::string_view::npos ? 0 : head.rfind('.') + 1);
        if (!head.empty() && std::find(bases.begin(), bases.end(), head) == bases.end()) bases.emplace_back(head);
      }
    }
  }
  tables.bases = collect_class_bases(records, tables.cpp_classes, &tables.cpp_results, &tables.cpp_result_texts);
  tables.rust_results = collect_rust_results(records);
  flush_steps();
  collect_jvm_members(records, tables);
  collect_member_types(records, tables);
  return tables;
}

void collect_member_types(std::span<const FileExtraction> records, TypeHintTables& tables) {
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>>& members = tables.member_types;
  for (const FileExtraction& record : records) {
    if (!resolve_rules_for(record.language).declared_parameter_lists) continue;
    // Fields keep the first type in file order, unlike the call results below, which are emptied
    // on disagreement.
    for (const FieldType& f : record.field_types) members[f.owner].try_emplace(f.field, f.type_name);
    for (const ExtractedCallable& c : record.callables) {
      const std::optional<std::string_view> qualifier = qualifier_of(c.qualified_name);
      if (!qualifier) continue;
      const std::string owner(type_head(*qualifier));
      if (owner.empty()) continue;
      if (!c.implemented_traits.empty()) {
        auto [it, fresh] = tables.type_bases.try_emplace(owner);
        // The bases come from the first callable of the type that carries any; lists met later
        // under the same owner are not merged in.
        if (fresh) {
          for (const std::string& base : c.implemented_traits) {
            std::string_view head = type_head(base);
            head = head.substr(head.rfind('.') == std::string_view::npos ? 0 : head.rfind('.') + 1);
            if (!head.empty()) it->second.emplace_back(head);
          }
        }
      }
      if (c.kind == ExtractedCallableKind::Constructor || c.kind == ExtractedCallableKind::Destructor ||
          c.kind == ExtractedCallableKind::Property) {
        continue;
      }
      const std::string result = declared_result_type(record.language, c.name, c.signature);
      // The `()` suffix lets a method and a field of one name share the owner's map. The text
      // stored is whatever `declared_result_type` gives, so an empty one also counts when
      // overloads are compared.
      auto [it, fresh] = members[owner].try_emplace(c.name + "()", result);
      // Overloads that disagree on their result leave the call's type unknown.
      if (!fresh && it->second != result) it->second.clear();
    }
  }
}

}  // namespace qov
