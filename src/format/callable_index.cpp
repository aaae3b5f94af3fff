/*
 * Answers, for one rendering, where a callable stands in graph order, how its node is written and
 * which path its calls lie in. The position table is built first from the graph's callables. Node
 * naming and site paths then turn an id into a position through it, and the graph must stay
 * unchanged while they are in use.
 */
#include "format/callable_index.hpp"

#include <simdjson.h>

#include <charconv>

#include "core/unicode.hpp"

namespace qov {
CallablePositions::CallablePositions(const Graph& graph) {
  // A power of two lets the mask replace a modulo, and at least half the slots stay free, so a
  // probe for an absent id ends. Nine callables get 32 slots.
  std::size_t cap = 16;
  while (cap < graph.callables.size() * 2) cap <<= 1;
  slots_.resize(cap);
  mask_ = cap - 1;
  std::uint64_t pos = 0;
  for (const auto& [id, node] : graph.callables) {
    std::size_t i = mix_bits(id.value) & mask_;
    while (slots_[i].pos_plus_one != 0) i = (i + 1) & mask_;  // ids are unique in the graph
    slots_[i] = Slot{id.value, ++pos};
  }
}

std::uint64_t CallablePositions::find(CallableId id) const {
  std::size_t i = mix_bits(id.value) & mask_;
  for (;;) {
    const Slot& s = slots_[i];
    if (s.pos_plus_one == 0) return npos;
    if (s.id == id.value) return s.pos_plus_one - 1;
    i = (i + 1) & mask_;
  }
}

void CallablePositions::prefetch(CallableId id) const { __builtin_prefetch(&slots_[mix_bits(id.value) & mask_]); }

void NodeNamer::append(std::string& out, CallableId id) const {
  if (scheme_ == NodeIdScheme::Short) {
    const std::uint64_t pos = index_->find(id);
    if (pos != CallablePositions::npos) {
      char buf[24];
      const auto r = std::to_chars(buf, buf + sizeof buf, pos);
      out += short_prefix_;
      out.append(buf, r.ptr);
      return;
    }
  }
  // Reached under the hash scheme, and under the short one for an id the graph does not hold.
  out += hash_prefix_;
  append_base36(out, id.value);
}

void NodeNamer::append_at(std::string& out, CallableId id, std::uint64_t position) const {
  if (scheme_ == NodeIdScheme::Short) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, position);
    out += short_prefix_;
    out.append(buf, r.ptr);
    return;
  }
  out += hash_prefix_;
  append_base36(out, id.value);
}

void NodeNamer::append_source(std::string& out, CallableId id) {
  if (!have_last_ || id != last_source_) {
    last_source_name_.clear();
    append(last_source_name_, id);
    last_source_ = id;
    have_last_ = true;
  }
  out += last_source_name_;
}

SitePaths::SitePaths(const Graph& graph, const CallablePositions& index) : index_(index) {
  paths_.reserve(graph.callables.size());
  for (const auto& [id, node] : graph.callables) {
    const FileRecord* file = node.synthetic ? nullptr : graph.files.find(node.file);
    // Callables without a path still get a null entry, which keeps this list aligned with the
    // positions. The pointers refer to the graph's own file records.
    paths_.push_back(file != nullptr && !file->path.empty() ? &file->path : nullptr);
  }
}

const std::string* SitePaths::path_of(CallableId caller) const {
  const std::uint64_t pos = index_.find(caller);
  return pos == CallablePositions::npos ? nullptr : paths_[pos];
}

void append_lossy(std::string& out, std::string_view bytes) {
  if (simdjson::validate_utf8(bytes.data(), bytes.size())) {
    out += bytes;
  } else {
    out += to_lossy_text(bytes);
  }
}

}  // namespace qov
