/*
 * Decides whether a called name counts as a handler registrar for a language, from built-in tables
 * and the names configured in the extraction context. Built-in names are reduced to lower-case
 * last segments and stored once per process, both by language and as one set. A RegistrarNames
 * object picks the sets that apply to one context and fills a small bit sieve from them. A query
 * passes the sieve first, then tries an exact lookup, and makes a lower-cased copy only if both
 * leave the answer open.
 */
#include "lang/plugins/registrar_index.hpp"

#include <algorithm>

namespace qov {

namespace {

bool has_ascii_upper(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

// Cuts after the last '.' or ':', so "Route::Get" becomes "get"; a name ending in a separator
// becomes empty.
std::string registrar_key(std::string_view name) {
  const std::size_t cut = name.find_last_of(".:");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  return ascii_lowered(name);
}

RegistrarNameIndex make_registrar_name_index(std::span<const BuiltinRegistrarRow> rows) {
  RegistrarNameIndex index;
  for (const BuiltinRegistrarRow& row : rows) {
    // A language whose rows are all empty gets no entry, so its lookup gives null rather than an
    // empty set.
    if (row.registrars.empty()) continue;
    auto entry = std::find_if(index.begin(), index.end(), [&](const auto& e) { return e.first == row.language; });
    if (entry == index.end()) {
      index.emplace_back(std::string(row.language), RegistrarNameSet{});
      // Appending may invalidate iterators, so the entry is fetched again.
      entry = std::prev(index.end());
    }
    for (const std::string_view name : row.registrars) entry->second.insert(registrar_key(name));
  }
  return index;
}

RegistrarNameSet make_registrar_name_set(std::span<const std::string_view> names) {
  RegistrarNameSet set;
  for (const std::string_view name : names) set.insert(registrar_key(name));
  return set;
}

// Function-local statics: the first caller builds, concurrent first callers wait for it,
// and every later read is unlocked.
const RegistrarNameIndex& build_registrar_name_index() {
  static const RegistrarNameIndex index = make_registrar_name_index(builtin_registrar_rows());
  return index;
}

const RegistrarNameSet& build_registrar_name_set() {
  static const RegistrarNameSet set = make_registrar_name_set(builtin_registrar_names());
  return set;
}

// The result points into the static index and stays valid while the program runs; null means no
// built-in names for that language.
const RegistrarNameSet* registrar_index_lookup(std::string_view language) {
  const RegistrarNameIndex& index = build_registrar_name_index();
  const auto entry = std::find_if(index.begin(), index.end(), [&](const auto& e) { return e.first == language; });
  return entry == index.end() ? nullptr : &entry->second;
}

namespace {

// The sieve's bit for a non-empty name: its length (all from 63 bytes on alike) and its
// first and last bytes lower-cased, mixed into 12 bits.
std::uint32_t sieve_bit(std::string_view name) {
  const auto lower = [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return static_cast<std::uint32_t>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
  };
  const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(name.size(), 63));
  // "Get" and "get" both give 0x36774, so letter case never hides a name from the sieve.
  const std::uint32_t key = (length << 16) | (lower(name.front()) << 8) | lower(name.back());
  // The product wraps at 32 bits and its top 12 are kept: 0 to 4095, or 64 words of 64 marks.
  return (key * 2654435761u) >> 20;
}

}  // namespace

void RegistrarNames::Sieve::add(std::string_view name) {
  if (name.empty()) return;
  const std::uint32_t bit = sieve_bit(name);
  marks[bit >> 6] |= std::uint64_t{1} << (bit & 63);
}

// The name must not be empty, since its first and last bytes are read. False proves absence; true
// may be a collision.
bool RegistrarNames::Sieve::may_hold(std::string_view name) const {
  const std::uint32_t bit = sieve_bit(name);
  return (marks[bit >> 6] >> (bit & 63) & 1) != 0;
}

// Without a language id the set of all built-in names applies. The configured set is held by
// pointer, so it must outlive this object.
RegistrarNames::RegistrarNames(const ExtractContext& ctx)
    : builtin_(ctx.language_id.empty() ? &build_registrar_name_set() : registrar_index_lookup(ctx.language_id)),
      config_((ctx.registrar_names != nullptr && !ctx.registrar_names->empty()) ? ctx.registrar_names : nullptr) {
  if (builtin_ != nullptr) {
    // The built-in sets never change: the sieve of the last one this thread used is kept.
    thread_local const RegistrarNameSet* sieved = nullptr;
    thread_local Sieve builtin_sieve;
    if (sieved != builtin_) {
      builtin_sieve = Sieve{};
      for (const std::string& name : *builtin_) builtin_sieve.add(name);
      sieved = builtin_;
    }
    // Copied, so that the configured names added below stay out of the sieve this thread reuses.
    sieve_ = builtin_sieve;
  }
  if (config_ != nullptr) {
    for (const std::string& name : *config_) sieve_.add(name);
  }
}

// Sets up a whole RegistrarNames for one query; for many names under one context, keep one object
// instead.
bool name_set_contains(const ExtractContext& ctx, std::string_view name) {
  return RegistrarNames(ctx).contains(name);
}

bool RegistrarNames::contains(std::string_view name) const {
  if (name.empty()) return false;
  const RegistrarNameSet* builtin = builtin_;
  const NameSet* config = config_;
  if (builtin == nullptr && config == nullptr) return false;
  if (!sieve_.may_hold(name)) return false;
  // Stored names are lower case, so the exact lookups answer the common case without a
  // lower-cased copy.
  if (builtin != nullptr && builtin->contains(name)) return true;
  if (config != nullptr && config->contains(std::string(name))) return true;
  // Without an upper-case letter the lowered copy would equal the name just looked up.
  if (!has_ascii_upper(name)) return false;
  const std::string lowered = ascii_lowered(name);
  return (builtin != nullptr && builtin->contains(lowered)) || (config != nullptr && config->contains(lowered));
}

}  // namespace qov
