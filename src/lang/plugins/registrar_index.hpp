// Registrar names per language: the question "is this called name a framework registrar
// here?" that every visitor asks for every call it meets.
//
// Two read-only structures are built from the built-in framework rule table alone, once per
// process on first use (concurrent first askers wait; afterwards reads take no lock) and
// live until the module is unloaded: an index from language id to the registrar names of
// that language's rules, and one set over all languages. Names are stored as their last
// segment (after the last '.' or ':'), ASCII-lower-cased. The configuration's registrar
// names reach the decision through the `ExtractContext` and never enter these structures.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/extraction.hpp"
#include "lang/plugins/builtin_registrars.hpp"

namespace qov {

// A set of names that answers `std::string_view` lookups without a copy.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using RegistrarNameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;

// Language id and its registrar names, in the order of the rule table's first row of that
// language.
using RegistrarNameIndex = std::vector<std::pair<std::string, RegistrarNameSet>>;

// The stored form of a registrar name: its last segment with ASCII letters lower-cased.
std::string registrar_key(std::string_view name);

// Builders over any rows (the shared structures below use the built-in table).
RegistrarNameIndex make_registrar_name_index(std::span<const BuiltinRegistrarRow> rows);
RegistrarNameSet make_registrar_name_set(std::span<const std::string_view> names);

// The shared structures, built on first use.
const RegistrarNameIndex& build_registrar_name_index();
const RegistrarNameSet& build_registrar_name_set();

// The index's set for a language, or null when no built-in rule of it names a registrar.
const RegistrarNameSet* registrar_index_lookup(std::string_view language);

// True when `name` (as a rule a callee's last segment) is a registrar name for the context's
// language: its ASCII-lower-cased form is in the language's built-in set (the all-language
// set when the context names no language) or in the context's configuration set. False for
// the empty name.
bool name_set_contains(const ExtractContext& ctx, std::string_view name);

// The same question with the context's sets looked up once, for a visitor that asks it for
// every call of a file. Holds pointers into the context's configuration set and the shared
// built-in index: it must not outlive the context.
class RegistrarNames {
 public:
  explicit RegistrarNames(const ExtractContext& ctx);
  bool contains(std::string_view name) const;

  // The length, first byte and last byte of a set's names, which turn most names away
  // before a hash is taken: a name can be in the set only when some name there has its
  // length, and its first and last bytes once ASCII letters are lower-cased (the set holds a
  // name as asked or lower-cased). One bit stands for each such triple (several triples may
  // share a bit: the sieve only ever lets too many through).
  struct Sieve {
    std::array<std::uint64_t, 64> marks{};
    void add(std::string_view name);
    bool may_hold(std::string_view name) const;
  };

 private:
  const RegistrarNameSet* builtin_;
  const NameSet* config_;
  Sieve sieve_;
};

}  // namespace qov
