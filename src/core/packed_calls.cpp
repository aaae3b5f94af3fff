/*
 * Packs call records into one byte buffer and rebuilds them from it. Each record starts with a
 * flag byte that says which optional parts follow; counts and text lengths take a variable number
 * of bytes, ids a fixed eight. Packing walks the records twice, first to count and then to write
 * into a buffer of exactly that size. A record may lean on the one before it for its file, so
 * records can only be read from the start, in order.
 */
#include "core/packed_calls.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/error.hpp"

namespace qov {
namespace {

// Which of a record's optional parts follow its fixed ones.
enum : std::uint8_t {
  // Each flag is a bit of its own, as several can be set in one byte.
  kHasSource = 1,
  kSameFile = 2,  // the file of the record before
  kHasReceiver = 4,
  kHasDetail = 8,
  kHasScreen = 16,
  kHasCandidates = 32,
};

// Counts the bytes a record takes, or writes them: one walk serves both, so the two can
// never disagree.
class Writer {
 public:
  // A null `out` makes every write only advance the position.
  explicit Writer(unsigned char* out) : out_(out) {}
  std::size_t written() const { return at_; }

  void byte(std::uint8_t b) {
    if (out_ != nullptr) out_[at_] = b;
    ++at_;
  }
  // Copied in the machine's own byte order and at any alignment, which suits bytes read back by
  // the same process.
  void word(std::uint64_t w) {
    if (out_ != nullptr) std::memcpy(out_ + at_, &w, sizeof w);
    at_ += sizeof w;
  }
  // Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
  // 0x02, and values below 128 take one byte.
  void number(std::uint64_t n) {
    while (n >= 0x80) {
      byte(static_cast<std::uint8_t>(n | 0x80));
      n >>= 7;
    }
    byte(static_cast<std::uint8_t>(n));
  }
  void text(std::string_view t) {
    number(t.size());
    if (out_ != nullptr && !t.empty()) std::memcpy(out_ + at_, t.data(), t.size());
    at_ += t.size();
  }

 private:
  unsigned char* out_;
  std::size_t at_ = 0;
};

// Undoes Writer call for call. It has no end to check against, so the calls must match in kind and
// order what was written.
class Reader {
 public:
  explicit Reader(const unsigned char* in) : in_(in) {}
  std::uint8_t byte() { return in_[at_++]; }
  std::uint64_t word() {
    std::uint64_t w = 0;
    std::memcpy(&w, in_ + at_, sizeof w);
    at_ += sizeof w;
    return w;
  }
  std::uint64_t number() {
    std::uint64_t n = 0;
    for (unsigned shift = 0;; shift += 7) {
      const std::uint8_t b = byte();
      n |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) return n;
    }
  }
  // The view points into the packed buffer, so read_call makes owning values from it.
  std::string_view text() {
    const std::size_t n = number();
    const std::string_view t(reinterpret_cast<const char*>(in_ + at_), n);
    at_ += n;
    return t;
  }

 private:
  const unsigned char* in_;
  std::size_t at_ = 0;
};

// The order of the parts is the format: a change here needs the same change in read_call.
void write_call(Writer& w, const AuditUnresolvedCall& u, const AuditUnresolvedCall* before) {
  std::uint8_t flags = 0;
  if (u.src) flags |= kHasSource;
  if (before != nullptr && before->file == u.file) flags |= kSameFile;
  if (!u.receiver_hint.empty()) flags |= kHasReceiver;
  if (!u.reason.detail.empty()) flags |= kHasDetail;
  if (u.name_screen_applied.has_value()) flags |= kHasScreen;
  if (!u.candidates.all_zero()) flags |= kHasCandidates;
  w.byte(flags);
  if (u.src) w.word(u.src->value);
  if ((flags & kSameFile) == 0) w.word(u.file.value);
  w.number(u.site_line);
  w.number(u.site_byte);
  w.text(u.name);
  if ((flags & kHasReceiver) != 0) w.text(u.receiver_hint.view());
  w.byte(static_cast<std::uint8_t>(u.reason.kind));
  w.number(u.reason.count);
  if ((flags & kHasDetail) != 0) w.text(u.reason.detail.view());
  w.byte(static_cast<std::uint8_t>(u.receiver_provenance));
  if ((flags & kHasCandidates) != 0) {
    w.number(u.candidates.file_local);
    w.number(u.candidates.package);
    w.number(u.candidates.workspace);
  }
  if ((flags & kHasScreen) != 0) w.text(*u.name_screen_applied);
}

// Parts whose flag is clear are left untouched, so `u` must come in with default values.
void read_call(Reader& r, AuditUnresolvedCall& u, const AuditUnresolvedCall* before) {
  const std::uint8_t flags = r.byte();
  if ((flags & kHasSource) != 0) u.src = CallableId{r.word()};
  // `before` is not null here, since write_call sets kSameFile only when there is an earlier
  // record.
  u.file = (flags & kSameFile) != 0 ? before->file : FileId{r.word()};
  u.site_line = static_cast<std::uint32_t>(r.number());
  u.site_byte = static_cast<std::uint32_t>(r.number());
  u.name = std::string(r.text());
  if ((flags & kHasReceiver) != 0) u.receiver_hint = SparseText(r.text());
  u.reason.kind = static_cast<UnresolvedReasonKind>(r.byte());
  u.reason.count = static_cast<std::uint32_t>(r.number());
  if ((flags & kHasDetail) != 0) u.reason.detail = SparseText(r.text());
  u.receiver_provenance = static_cast<ReceiverProvenance>(r.byte());
  if ((flags & kHasCandidates) != 0) {
    u.candidates.file_local = static_cast<std::uint32_t>(r.number());
    u.candidates.package = static_cast<std::uint32_t>(r.number());
    u.candidates.workspace = static_cast<std::uint32_t>(r.number());
  }
  if ((flags & kHasScreen) != 0) u.name_screen_applied = std::string(r.text());
}

}  // namespace

PackedCalls::PackedCalls(std::span<const AuditUnresolvedCall> calls) : count_(calls.size()) {
  // With no records the buffer stays null, and unpack_into then reads nothing.
  if (calls.empty()) return;
  const auto walk = [&](Writer& w) {
    for (std::size_t i = 0; i < calls.size(); ++i) write_call(w, calls[i], i > 0 ? &calls[i - 1] : nullptr);
  };
  Writer count(nullptr);
  walk(count);
  bytes_ = std::make_unique_for_overwrite<unsigned char[]>(count.written());
  Writer write(bytes_.get());
  walk(write);
  if (write.written() != count.written()) invariant_failed("packed unresolved calls took another size than counted");
}

void PackedCalls::unpack_into(std::vector<AuditUnresolvedCall>& out) const {
  const std::size_t base = out.size();
  // Resized once up front, so the pointer to the previous record stays valid through the loop.
  out.resize(base + count_);
  Reader r(bytes_.get());
  // The first record gets null even when `out` already held entries, just as it did when packed.
  for (std::size_t i = 0; i < count_; ++i) read_call(r, out[base + i], i > 0 ? &out[base + i - 1] : nullptr);
}

}  // namespace qov
