#include "driver/reconcile.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/byte_scan.hpp"
#include "core/error.hpp"
#include "core/fresh_pages.hpp"
#include "core/parallel.hpp"
#include "core/position_index.hpp"

namespace qov {
namespace {

bool is_name_separator(char c) { return c == ':' || c == '.'; }

// The second-to-last of the non-empty pieces between ':' and '.', when there are at least two.
std::string_view owner_segment(std::string_view qualified_name) {
  std::string_view last;
  std::string_view before_last;
  std::size_t i = 0;
  while (i < qualified_name.size()) {
    while (i < qualified_name.size() && is_name_separator(qualified_name[i])) ++i;
    const std::size_t start = i;
    while (i < qualified_name.size() && !is_name_separator(qualified_name[i])) ++i;
    if (i > start) {
      before_last = last;
      last = qualified_name.substr(start, i - start);
    }
  }
  return before_last;
}

struct SiteKey {
  FileId file;
  std::uint32_t byte = 0;
  friend bool operator==(const SiteKey&, const SiteKey&) = default;
};
struct SiteKeyHash {
  std::size_t operator()(const SiteKey& k) const noexcept {
    return std::hash<std::uint64_t>{}(k.file.value * 0x9E3779B97F4A7C15ULL ^ k.byte);
  }
};

// A 32-bit hash of a name, to tell names apart without reading their text: names are short,
// so a byte loop the compiler can inline beats a library call.
std::uint32_t name_hash(std::string_view name) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// A call name as the explained-check and the collapse compare it: the whole name and its
// last segment, with the hash of the last segment (the collapse's key).
struct CallName {
  std::string_view name;
  std::string_view last;
  std::uint32_t last_hash = 0;

  explicit CallName(std::string_view whole) : name(whole), last(call_name_last_segment(whole)) {
    last_hash = qov::name_hash(last);
  }
};

// Files by their position among the graph's files, and one more bucket for the files the
// graph does not list: the site table and the collapse work file by file, which keeps
// each file's edges and records together in memory.
class FileBuckets {
 public:
  explicit FileBuckets(const Graph& graph) : files_(&graph.files) {}
  std::size_t count() const { return files_->size() + 1; }
  std::size_t of(FileId file) const {
    const auto at = files_->position(file);
    return at ? *at : files_->size();
  }

 private:
  const OrderedMap<FileId, FileRecord>* files_;
};

// The bucket of the last file asked about: calls and edges come in runs of one file.
struct LastFileBucket {
  std::optional<FileId> file;
  std::size_t bucket = 0;
  std::size_t of(const FileBuckets& buckets, FileId f) {
    if (file != f) {
      file = f;
      bucket = buckets.of(f);
    }
    return bucket;
  }
};

// One edge from a call site: the site, and the callee whose names may explain a record
// there. Few sites carry records, so the callee is looked up, and its owner segment cut
// out, only when a record at the site asks.
struct SiteEdge {
  FileId file;
  std::uint32_t byte = 0;
  CallableId dst;

  bool before(FileId f, std::uint32_t b) const { return file.value != f.value ? file.value < f.value : byte < b; }
};

// Whether the callee has the call's name, or the last segment of it, as its simple name or
// its owner segment.
bool callee_explains(const CallableNode& dst, const CallName& call) {
  const std::string_view simple = dst.simple_name;
  if (simple == call.last || simple == call.name) return true;
  const std::string_view owner = owner_segment(dst.qualified_name);
  if (owner.empty()) return false;
  return owner == call.last || owner == call.name;
}

// The edges of each call site, for the question whether one of them explains a record:
// grouped by the file bucket of the site, each group in site order. Each group is its own
// list, made by its bucket's job: one list for all would be made up front on one thread.
// The callees are read from the graph's callables, which reconciliation never edits.
struct SiteTargetNames {
  explicit SiteTargetNames(const Graph& graph) : buckets(graph), callables(&graph.callables) {}

  FileBuckets buckets;
  const OrderedMap<CallableId, CallableNode>* callables;
  std::vector<std::vector<SiteEdge>> names;  // per bucket
  bool any = false;

  bool empty() const { return !any; }

  // Whether an edge from the site (`bucket` is the file's) has the call's name, or the last
  // segment of it, as its callee's simple name or owner segment. An edge whose callee the
  // graph does not list explains nothing.
  bool explains(std::size_t bucket, FileId file, std::uint32_t byte, const CallName& call) const {
    const std::vector<SiteEdge>& group = names[bucket];
    auto at = std::partition_point(group.begin(), group.end(),
                                   [&](const SiteEdge& n) { return n.before(file, byte); });
    for (; at != group.end() && at->file == file && at->byte == byte; ++at) {
      const CallableNode* dst = callables->find(at->dst);
      if (dst != nullptr && callee_explains(*dst, call)) return true;
    }
    return false;
  }
};

// Positions [0, n) grouped by bucket (bucket_of(i) < buckets; others are left out), each
// group in ascending order: a counting sort run in chunks on the pool, each chunk counting
// and then placing its own positions, so that a bucket's job visits only its own.
struct Buckets {
  std::vector<std::uint32_t> positions;
  std::vector<std::size_t> start;  // per bucket, and the end of the last one

  std::span<const std::uint32_t> of(std::size_t b) const {
    return std::span<const std::uint32_t>(positions).subspan(start[b], start[b + 1] - start[b]);
  }
};

template <class BucketOf>
Buckets group_positions(std::size_t n, std::size_t buckets, BucketOf bucket_of) {
  // Enough positions per chunk that the per-chunk counters stay small beside them.
  const std::size_t chunks = std::clamp<std::size_t>(n / std::max<std::size_t>(8192, 4 * buckets), 1, 64);
  const std::size_t per_chunk = (n + chunks - 1) / chunks;
  // count[c * buckets + b]: chunk c's positions in bucket b, then the slot of its first one.
  std::vector<std::size_t> count(chunks * buckets, 0);
  parallel_for_indexed(chunks, [&](std::size_t c) {
    std::size_t* mine = count.data() + c * buckets;
    for (std::size_t i = c * per_chunk; i < std::min(n, (c + 1) * per_chunk); ++i) {
      const std::size_t b = bucket_of(i);
      if (b < buckets) ++mine[b];
    }
  });
  Buckets g;
  g.start.assign(buckets + 1, 0);
  std::size_t at = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    g.start[b] = at;
    for (std::size_t c = 0; c < chunks; ++c) {
      const std::size_t k = count[c * buckets + b];
      count[c * buckets + b] = at;
      at += k;
    }
  }
  g.start[buckets] = at;
  g.positions.resize(at);
  parallel_for_indexed(chunks, [&](std::size_t c) {
    std::size_t* next = count.data() + c * buckets;
    for (std::size_t i = c * per_chunk; i < std::min(n, (c + 1) * per_chunk); ++i) {
      const std::size_t b = bucket_of(i);
      if (b < buckets) g.positions[next[b]++] = static_cast<std::uint32_t>(i);
    }
  });
  return g;
}

SiteTargetNames collect_site_target_names(const Graph& graph) {
  // First each edge's file bucket, from its caller; then each bucket's job fills its own
  // part of the table from its edges, in edge order, and puts it in site order. A file's
  // edges lie close together in the list, and come in runs of one caller: each job keeps
  // its last look-up.
  SiteTargetNames sites(graph);
  const std::size_t edges = graph.edges.size();
  const std::size_t no_bucket = sites.buckets.count();  // the edge names no known callable
  std::vector<std::uint32_t> bucket_of(edges, static_cast<std::uint32_t>(no_bucket));
  constexpr std::size_t kChunk = 4096;
  parallel_for_indexed((edges + kChunk - 1) / kChunk, [&](std::size_t c) {
    std::optional<CallableId> last_src;
    const CallableNode* src = nullptr;
    LastFileBucket src_bucket;
    for (std::size_t i = c * kChunk; i < std::min(edges, (c + 1) * kChunk); ++i) {
      const CallEdge& e = graph.edges[i];
      if (last_src != e.src) {
        last_src = e.src;
        src = graph.callables.find(e.src);
      }
      if (src != nullptr) bucket_of[i] = static_cast<std::uint32_t>(src_bucket.of(sites.buckets, src->file));
    }
  });
  const Buckets groups = group_positions(edges, no_bucket, [&](std::size_t i) { return bucket_of[i]; });
  std::vector<std::uint32_t>().swap(bucket_of);
  sites.names.resize(no_bucket);
  parallel_for_indexed(no_bucket, [&](std::size_t b) {
    const auto mine = groups.of(b);
    if (mine.empty()) return;
    std::vector<SiteEdge>& group = sites.names[b];
    group.reserve(mine.size());
    std::optional<CallableId> last_src;
    const CallableNode* src = nullptr;
    for (const std::uint32_t i : mine) {
      const CallEdge& e = graph.edges[i];
      if (last_src != e.src) {
        last_src = e.src;
        src = graph.callables.find(e.src);
      }
      group.push_back(SiteEdge{src->file, e.site_byte, e.dst});
    }
    std::sort(group.begin(), group.end(),
              [](const SiteEdge& x, const SiteEdge& y) { return x.before(y.file, y.byte); });
  });
  sites.any = std::any_of(sites.names.begin(), sites.names.end(), [](const auto& group) { return !group.empty(); });
  return sites;
}

// Removes the records that an edge explains; returns how many went.
std::uint64_t drop_resolved(std::vector<AuditUnresolvedCall>& records, const SiteTargetNames& sites) {
  if (records.empty() || sites.empty()) return 0;
  const std::size_t before = records.size();
  LastFileBucket bucket;
  std::erase_if(records, [&](const AuditUnresolvedCall& r) {
    return sites.explains(bucket.of(sites.buckets, r.file), r.file, r.site_byte, CallName(r.name));
  });
  return before - records.size();
}

void lower(std::uint64_t& counter, std::uint64_t by) { counter = counter > by ? counter - by : 0; }

bool is_vague(const UnresolvedReason& reason) {
  return reason.kind == UnresolvedReasonKind::NoCandidateInFile || reason.kind == UnresolvedReasonKind::Other;
}

// What the collapse asks of one record, read once on the pool: its file bucket (kExplained
// when an edge explains it) and whether its reason is vague. The arrays are left unwritten
// when made and filled on the pool: written out on one thread first, their fresh pages
// would be taken one by one there.
constexpr std::uint32_t kExplained = std::numeric_limits<std::uint32_t>::max();
struct RecordFacts {
  std::unique_ptr<std::uint32_t[]> bucket;
  std::unique_ptr<std::uint8_t[]> vague;
};

RecordFacts record_facts(const std::vector<AuditUnresolvedCall*>& records, const SiteTargetNames& sites) {
  RecordFacts f;
  const std::size_t n = records.size();
  f.bucket = std::make_unique_for_overwrite<std::uint32_t[]>(n);
  f.vague = std::make_unique_for_overwrite<std::uint8_t[]>(n);
  // Calls come in runs of one file: each chunk keeps its last file's bucket.
  constexpr std::size_t kChunk = 1024;
  parallel_for_indexed((n + kChunk - 1) / kChunk, [&](std::size_t c) {
    LastFileBucket file_bucket;
    for (std::size_t i = c * kChunk; i < std::min(n, (c + 1) * kChunk); ++i) {
      const AuditUnresolvedCall& r = *records[i];
      const std::size_t bucket = file_bucket.of(sites.buckets, r.file);
      f.vague[i] = is_vague(r.reason) ? 1 : 0;
      const bool explained = !sites.empty() && sites.explains(bucket, r.file, r.site_byte, CallName(r.name));
      f.bucket[i] = explained ? kExplained : static_cast<std::uint32_t>(bucket);
    }
  });
  return f;
}

// A record's (file, site, last segment of the name), with the hash of those: the key that
// the collapse keeps one record of. Each bucket's job makes the keys of its own records
// beside them, so that its comparisons stay out of the records and the run never holds
// the keys of all.
struct CollapseKey {
  std::uint64_t file;
  const char* last;
  std::size_t hash;
  std::uint32_t byte;
  std::uint32_t last_size;

  explicit CollapseKey(const AuditUnresolvedCall& r) {
    const CallName call(r.name);
    const SiteKey site{r.file, r.site_byte};
    file = r.file.value;
    last = call.last.data();
    hash = SiteKeyHash{}(site) ^ (static_cast<std::size_t>(call.last_hash) * 0x9E3779B97F4A7C15ULL);
    byte = r.site_byte;
    last_size = static_cast<std::uint32_t>(call.last.size());
  }

  bool same(const CollapseKey& o) const {
    return file == o.file && byte == o.byte &&
           std::string_view(last, last_size) == std::string_view(o.last, o.last_size);
  }
};

// Which records of the graph's list stay: those no edge explains, one per (file, site, last
// segment of the name): the first with a specific reason, else the first. Records of one
// site fall in one file bucket, and each bucket takes its records in list order on its own
// job, so the choice is the one a single pass makes.
std::vector<std::uint8_t> collapse_choices(const std::vector<AuditUnresolvedCall*>& records, const RecordFacts& facts,
                                           std::size_t buckets, std::size_t& kept_total) {
  const Buckets groups = group_positions(records.size(), buckets, [&](std::size_t i) { return facts.bucket[i]; });
  std::vector<std::uint8_t> keep(records.size(), 0);
  std::vector<std::size_t> kept_per_bucket(buckets, 0);
  parallel_for_indexed(buckets, [&](std::size_t b) {
    const auto mine = groups.of(b);
    if (mine.empty()) return;
    // Positions in the index are those within `mine`.
    std::vector<CollapseKey> keys;
    keys.reserve(mine.size());
    for (const std::uint32_t i : mine) keys.emplace_back(*records[i]);
    PositionIndex chosen;
    chosen.reserve(mine.size());
    for (std::uint32_t k = 0; k < mine.size(); ++k) {
      const CollapseKey& key = keys[k];
      const auto same = [&](std::uint32_t at) { return keys[at].same(key); };
      const auto [at, fresh] = chosen.insert(key.hash, k, same);
      if (!fresh && facts.vague[mine[at]] != 0 && facts.vague[mine[k]] == 0) chosen.repoint(key.hash, k, same);
    }
    chosen.for_each_position([&](std::uint32_t at) { keep[mine[at]] = 1; });
    kept_per_bucket[b] = chosen.size();
  });
  kept_total = 0;
  for (const std::size_t n : kept_per_bucket) kept_total += n;
  return keep;
}

// The held batches' packed calls, unpacked after their plain ones, each batch on its own job.
void unpack_held(PendingUnresolvedCalls* pending) {
  if (pending == nullptr) return;
  parallel_for_indexed(pending->batches.size(), [&](std::size_t b) {
    PendingUnresolvedCalls::Batch& batch = pending->batches[b];
    if (batch.packed.empty()) return;
    batch.calls.reserve(batch.calls.size() + batch.packed.size());
    batch.packed.unpack_into(batch.calls);
    batch.packed = PackedCalls();
  });
}

// The records of the graph's list followed by those of the held batches, in list order,
// and the audit record each one waits for (kNoAudit: none).
struct RecordView {
  std::vector<AuditUnresolvedCall*> records;
  std::vector<std::uint32_t> audit_of;
  std::vector<std::size_t> batch_at;  // the position of each held batch's first record
};

RecordView view_records(std::vector<AuditUnresolvedCall>& own, PendingUnresolvedCalls* pending) {
  using Batch = PendingUnresolvedCalls::Batch;
  std::vector<Batch>* batches = pending != nullptr ? &pending->batches : nullptr;
  const std::size_t segments = 1 + (batches != nullptr ? batches->size() : 0);
  std::vector<std::size_t> at(segments + 1, 0);
  at[1] = own.size();
  for (std::size_t b = 1; b < segments; ++b) at[b + 1] = at[b] + (*batches)[b - 1].calls.size();
  RecordView v;
  v.batch_at.assign(at.begin() + 1, at.end() - 1);
  v.records.resize(at[segments]);
  v.audit_of.resize(at[segments], PendingUnresolvedCalls::kNoAudit);
  parallel_for_indexed(segments, [&](std::size_t b) {
    std::vector<AuditUnresolvedCall>& calls = b == 0 ? own : (*batches)[b - 1].calls;
    for (std::size_t k = 0; k < calls.size(); ++k) v.records[at[b] + k] = &calls[k];
    if (b == 0) return;
    const Batch& batch = (*batches)[b - 1];
    if (batch.audits.empty()) {
      std::fill_n(v.audit_of.begin() + static_cast<std::ptrdiff_t>(at[b]), calls.size(), batch.audit);
    } else {
      std::copy_n(batch.audits.begin(), std::min(batch.audits.size(), calls.size()),
                  v.audit_of.begin() + static_cast<std::ptrdiff_t>(at[b]));
    }
  });
  return v;
}

// Whether the graph's list must be built anew: calls were held, or some go.
bool list_changes(const PendingUnresolvedCalls* pending, std::size_t records, std::size_t kept_total) {
  return (pending != nullptr && !pending->batches.empty()) || kept_total != records;
}

// Per file: the removals from each of its audit record's lists (unresolved, stdlib,
// external), and the language counts they lower. An audit record that took the held batch
// of its file whole (see update_audits) names the batch's first position in `took_from`.
constexpr std::uint32_t kNoBatch = std::numeric_limits<std::uint32_t>::max();
struct AuditRemovals {
  std::vector<std::array<std::uint64_t, 3>> per_file;
  std::vector<LanguageMetrics*> language_of;
  std::vector<std::uint32_t> took_from;
  std::vector<std::uint32_t> took_size;  // and how many records the batch held
  // Of an audit record that took its batch: the calls of other batches that stay, to follow.
  std::vector<std::vector<AuditUnresolvedCall>> after_taken;
};

// For each audit record, its file's own held batch (a batch that waits for it alone), when
// it has exactly one; kNoBatch otherwise.
std::vector<std::uint32_t> sole_batches(const PendingUnresolvedCalls* pending, std::size_t audits) {
  constexpr std::uint32_t kSeveral = kNoBatch - 1;
  std::vector<std::uint32_t> sole(audits, kNoBatch);
  if (pending == nullptr) return sole;
  for (std::size_t b = 0; b < pending->batches.size(); ++b) {
    const PendingUnresolvedCalls::Batch& batch = pending->batches[b];
    if (batch.calls.empty()) continue;
    const auto mark = [&](std::uint32_t a) {
      if (a < audits) sole[a] = sole[a] == kNoBatch ? static_cast<std::uint32_t>(b) : kSeveral;
    };
    // A batch of many files' calls is no file's own.
    if (batch.audits.empty()) mark(batch.audit);
  }
  for (std::uint32_t& b : sole) {
    if (b == kSeveral) b = kNoBatch;
  }
  return sole;
}

// Each file's lists are filtered on the pool and take the calls that wait for them (when
// calls were held): copied when the graph's list keeps them too, else moved (the graph's
// list drops them). An audit record with an empty list whose calls start with a batch of
// its own takes that batch's list whole instead, the calls that go still in it, and the
// calls of later batches that stay wait beside it: both are settled once the graph's list
// has taken its copies (finish_taken_lists).
AuditRemovals update_audits(const Graph& graph, std::vector<AuditFileRecord>& file_audits, RunMetrics& metrics,
                            const RecordView& view, PendingUnresolvedCalls* pending, const SiteTargetNames& sites,
                            const std::uint32_t* bucket_of, const std::vector<std::uint8_t>& keep) {
  const std::vector<AuditUnresolvedCall*>& records = view.records;
  const bool held = pending != nullptr;
  // The positions that wait for each audit record, in list order.
  const Buckets waiting = group_positions(held ? records.size() : 0, file_audits.size(), [&](std::size_t i) {
    return static_cast<std::size_t>(view.audit_of[i]);
  });
  const std::vector<std::uint32_t> sole = sole_batches(pending, file_audits.size());
  static const std::string kNoLanguage;
  AuditRemovals removed;
  removed.per_file.resize(file_audits.size());
  removed.language_of.resize(file_audits.size(), nullptr);
  removed.took_from.resize(file_audits.size(), kNoBatch);
  removed.took_size.resize(file_audits.size(), 0);
  removed.after_taken.resize(file_audits.size());
  parallel_for_indexed(file_audits.size(), [&](std::size_t i) {
    AuditFileRecord& audit = file_audits[i];
    const std::array<std::vector<AuditUnresolvedCall>*, 3> lists{&audit.unresolved_calls, &audit.stdlib_calls,
                                                                 &audit.external_calls};
    for (std::size_t k = 0; k < lists.size(); ++k) removed.per_file[i][k] = drop_resolved(*lists[k], sites);
    const auto mine = waiting.of(i);
    if (!mine.empty()) {
      std::size_t stay = 0;
      for (const std::uint32_t p : mine) stay += bucket_of[p] != kExplained ? 1 : 0;
      removed.per_file[i][0] += mine.size() - stay;
      std::vector<AuditUnresolvedCall>* whole = sole[i] != kNoBatch ? &pending->batches[sole[i]].calls : nullptr;
      const std::size_t first = whole != nullptr ? view.batch_at[sole[i]] : 0;
      std::vector<AuditUnresolvedCall>* into = &audit.unresolved_calls;
      std::size_t from = 0;  // the positions of `mine` still to place
      if (whole != nullptr && audit.unresolved_calls.empty() && mine.front() == first) {
        // The records keep their places in memory: the list's storage changes owner.
        audit.unresolved_calls.swap(*whole);
        removed.took_from[i] = static_cast<std::uint32_t>(first);
        from = audit.unresolved_calls.size();
        removed.took_size[i] = static_cast<std::uint32_t>(from);
        into = &removed.after_taken[i];
      }
      std::size_t placed = 0;
      for (const std::uint32_t p : mine.subspan(from)) placed += bucket_of[p] != kExplained ? 1 : 0;
      into->reserve(into->size() + placed);
      for (const std::uint32_t p : mine.subspan(from)) {
        if (bucket_of[p] == kExplained) continue;
        if (keep[p] != 0) {
          into->push_back(*records[p]);
        } else {
          into->push_back(std::move(*records[p]));
        }
      }
    }
    const FileRecord* file = graph.files.find(audit.file);
    removed.language_of[i] = metrics.by_language.find(file != nullptr ? file->language : kNoLanguage);
  });
  return removed;
}

// The lists the audit records took whole lose the calls an edge explains, in order, and
// the calls of later batches that stay join them.
void finish_taken_lists(std::vector<AuditFileRecord>& file_audits, AuditRemovals& removed,
                        const std::uint32_t* bucket_of) {
  parallel_for_indexed(file_audits.size(), [&](std::size_t i) {
    if (removed.took_from[i] == kNoBatch) return;
    std::vector<AuditUnresolvedCall>& list = file_audits[i].unresolved_calls;
    const std::uint32_t* bucket = bucket_of + removed.took_from[i];
    std::size_t out = 0;
    for (std::size_t k = 0; k < list.size(); ++k) {
      if (bucket[k] == kExplained) continue;
      if (out != k) list[out] = std::move(list[k]);
      ++out;
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(out), list.end());
    std::vector<AuditUnresolvedCall>& after = removed.after_taken[i];
    list.reserve(list.size() + after.size());
    std::move(after.begin(), after.end(), std::back_inserter(list));
    std::vector<AuditUnresolvedCall>().swap(after);
  });
}

// When the list changes, the records `keep` marks move into `kept`, made beforehand with one
// slot per kept record, which then replaces the graph's list; a record an audit record took
// with its batch is copied instead. Each chunk of positions moves its records on the pool,
// into the slots after those of the chunks before it. The records that go are freed on the
// pool too: those of the graph's list here, the held ones with their batches.
void keep_marked(std::vector<AuditUnresolvedCall>& own, PendingUnresolvedCalls* pending, const RecordView& view,
                 const std::vector<std::uint8_t>& keep, std::size_t kept_total, std::vector<AuditUnresolvedCall> kept,
                 const AuditRemovals& removed) {
  const std::size_t n = view.records.size();
  const std::size_t own_size = own.size();
  const bool held = pending != nullptr && !pending->batches.empty();
  if (!list_changes(pending, n, kept_total)) return;  // nothing goes
  // Whether the record at position i lies in a batch an audit record took whole.
  const auto taken = [&](std::size_t i) {
    const std::uint32_t audit = view.audit_of[i];
    if (audit >= removed.took_from.size() || removed.took_from[audit] == kNoBatch) return false;
    return i >= removed.took_from[audit] && i < std::size_t{removed.took_from[audit]} + removed.took_size[audit];
  };
  constexpr std::size_t kChunk = 4096;
  const std::size_t chunks = (n + kChunk - 1) / kChunk;
  std::vector<std::size_t> slot(chunks + 1, 0);  // slot[c + 1]: chunk c's kept records, then where they end
  parallel_for_indexed(chunks, [&](std::size_t c) {
    for (std::size_t i = c * kChunk; i < std::min(n, (c + 1) * kChunk); ++i) slot[c + 1] += keep[i] != 0 ? 1 : 0;
  });
  for (std::size_t c = 0; c < chunks; ++c) slot[c + 1] += slot[c];
  if (slot[chunks] != kept.size()) invariant_failed("reconciliation made the new list with another count of records");
  parallel_for_indexed(chunks, [&](std::size_t c) {
    std::size_t out = slot[c];
    for (std::size_t i = c * kChunk; i < std::min(n, (c + 1) * kChunk); ++i) {
      if (keep[i] != 0) {
        if (taken(i)) {
          kept[out++] = *view.records[i];
        } else {
          kept[out++] = std::move(*view.records[i]);
        }
      } else if (i < own_size) {
        [[maybe_unused]] const AuditUnresolvedCall gone = std::move(*view.records[i]);
      }
    }
  });
  own.swap(kept);
  if (held) {
    parallel_for_indexed(pending->batches.size(), [&](std::size_t b) { pending->batches[b] = {}; });
    pending->batches.clear();
  }
}

}  // namespace

std::string_view call_name_last_segment(std::string_view name) {
  return after_last_byte_of(name, ":.");
}

bool target_names_contain(std::string_view name, std::span<const std::string_view> names) {
  const std::string_view last = call_name_last_segment(name);
  return std::find(names.begin(), names.end(), last) != names.end() ||
         std::find(names.begin(), names.end(), name) != names.end();
}

void reconcile_unresolved(Graph& graph, std::vector<AuditFileRecord>& file_audits, RunMetrics& metrics,
                          PendingUnresolvedCalls* pending) {
  unpack_held(pending);
  const RecordView view = view_records(graph.unresolved, pending);
  // The edges explain records only: without any record, neither in the lists nor in the
  // audit records, the table of their sites is not made.
  const bool any_record =
      !view.records.empty() || std::any_of(file_audits.begin(), file_audits.end(), [](const AuditFileRecord& a) {
        return !a.unresolved_calls.empty() || !a.stdlib_calls.empty() || !a.external_calls.empty();
      });
  const SiteTargetNames sites = any_record ? collect_site_target_names(graph) : SiteTargetNames(graph);
  const std::vector<AuditUnresolvedCall*>& records = view.records;

  // Each record of the graph's list is asked once whether an edge explains it; the answer
  // serves its audit copy too. kExplained: explained, left out of every bucket.
  RecordFacts facts = record_facts(records, sites);
  const std::uint32_t* bucket_of = facts.bucket.get();
  std::size_t kept_total = 0;
  const std::vector<std::uint8_t> keep = collapse_choices(records, facts, sites.buckets.count(), kept_total);
  // Only the buckets are read from here on.
  facts.vague.reset();
  // The new list is made beside the audit records' work: making it writes fresh memory,
  // whose pages are taken on the pool first, and the audit jobs need not wait for it.
  std::vector<AuditUnresolvedCall> kept;
  AuditRemovals removed;
  run_side_by_side(
      [&] {
        if (!list_changes(pending, records.size(), kept_total)) return;
        reserve_taking_pages(kept, kept_total);
        kept.resize(kept_total);
      },
      [&] { removed = update_audits(graph, file_audits, metrics, view, pending, sites, bucket_of, keep); });
  const std::vector<std::array<std::uint64_t, 3>>& removed_per_file = removed.per_file;
  const std::vector<LanguageMetrics*>& language_of = removed.language_of;
  // Removals summed per language first, then each counter lowered once.
  std::vector<std::pair<LanguageMetrics*, std::array<std::uint64_t, 3>>> removed_by_language;
  std::array<std::uint64_t, 3> removed_total{};
  for (std::size_t i = 0; i < file_audits.size(); ++i) {
    const std::array<std::uint64_t, 3>& n = removed_per_file[i];
    for (std::size_t k = 0; k < 3; ++k) removed_total[k] += n[k];
    if (language_of[i] == nullptr || (n[0] == 0 && n[1] == 0 && n[2] == 0)) continue;
    auto it = std::find_if(removed_by_language.begin(), removed_by_language.end(),
                           [&](const auto& entry) { return entry.first == language_of[i]; });
    if (it == removed_by_language.end()) it = removed_by_language.insert(it, {language_of[i], {}});
    for (std::size_t k = 0; k < 3; ++k) it->second[k] += n[k];
  }

  lower(metrics.unresolved_calls, removed_total[0]);
  lower(metrics.stdlib_calls, removed_total[1]);
  lower(metrics.external_calls, removed_total[2]);
  for (auto& [lang, n] : removed_by_language) {
    lower(lang->unresolved, n[0]);
    lower(lang->stdlib, n[1]);
    lower(lang->external, n[2]);
  }

  keep_marked(graph.unresolved, pending, view, keep, kept_total, std::move(kept), removed);
  finish_taken_lists(file_audits, removed, bucket_of);
}

}  // namespace qov
