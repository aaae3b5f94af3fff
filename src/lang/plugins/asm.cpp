// The assembly plugin: every label is a callable that runs to the next label, and every
// call or branch instruction (x86, ARM and MIPS mnemonics) whose operand names a symbol is a
// call site on that symbol. Labels are not qualified and no imports are recorded; these
// records are what the C-and-assembly linker connects across languages.
//
// Numeric local labels (`1:`) and the branches to them (`jmp 1f`, `jne 2b`) are left out:
// the assembler resolves such a reference to the nearest label of that number after or
// before the branch in the same file, so it is a jump inside the code around it, never a
// call and never a reference to another file.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/signature.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_asm(void);

namespace qov {
namespace {

enum class AsmKind : std::uint8_t { Other, Label, Instruction, Ident, Word, Meta, MetaIdent };
enum class AsmField : std::uint8_t {};

using AsmGrammar = GrammarTable<AsmKind, AsmField>;

constexpr GrammarName<AsmKind> kAsmKinds[] = {
    {AsmKind::Label, "label"},
    {AsmKind::Instruction, "instruction"},
    {AsmKind::Ident, "ident"},
    {AsmKind::Word, "word"},
    {AsmKind::Meta, "meta"},
    {AsmKind::MetaIdent, "meta_ident"},
};
static_assert(names_in_order<AsmKind>(kAsmKinds, 1));

constexpr std::span<const GrammarName<AsmField>> kAsmFields{};

const AsmGrammar& asm_grammar() {
  static const AsmGrammar grammar(tree_sitter_asm(), kAsmKinds, kAsmFields);
  return grammar;
}

// Call and branch mnemonics, lower case. Conditional forms not listed (jnle, cbz, beq, ...)
// and returns are not calls.
constexpr std::array<std::string_view, 46> kCallMnemonics = {
    "b",      "je",     "jz",    "jg",    "jl",    "ja",    "jb",    "jo",    "js",    "jc",    "jp",   "bl",
    "bx",     "jr",     "jmp",   "jne",   "jnz",   "jge",   "jle",   "jae",   "jbe",   "jno",   "jns",  "jnc",
    "jnp",    "blx",    "jal",   "bal",   "call",  "jmpq",  "jmpl",  "loop",  "b.eq",  "b.ne",  "b.lt", "b.gt",
    "b.le",   "b.ge",   "jalr",  "bgez",  "bltz",  "callq", "calll", "callw", "bgezal", "bltzal",
};

// A label made of decimal digits only: a local label the assembler may define many times.
bool is_numeric_label(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// A reference to a numeric local label: its digits and the direction, `f` (forward) or `b`
// (backward).
bool is_local_label_reference(std::string_view word) {
  if (word.size() < 2) return false;
  const char direction = word.back();
  if (direction != 'f' && direction != 'b' && direction != 'F' && direction != 'B') return false;
  return is_numeric_label(word.substr(0, word.size() - 1));
}

bool is_call_mnemonic(std::string_view word) {
  if (word.size() > 6) return false;
  std::string lower(word);
  for (char& ch : lower) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return std::find(kCallMnemonics.begin(), kCallMnemonics.end(), lower) != kCallMnemonics.end();
}

struct AsmVisitor {
  const AsmGrammar& g;
  std::string_view source;
  FileExtraction& out;

  // A label, an instruction and a directive hold their words as children, and a token of
  // those kinds records nothing: the walk passes over the tokens, the most of a file's nodes.
  static constexpr bool kEntersLeaves = false;

  Descend enter(TSNode node, TSSymbol symbol) {
    switch (g.kind_of(symbol)) {
      case AsmKind::Label: visit_label(node); return Descend::Skip;
      case AsmKind::Instruction: visit_instruction(node); return Descend::Skip;
      case AsmKind::Meta: visit_directive(node); return Descend::Skip;
      default: return Descend::Children;
    }
  }

  void visit_label(TSNode node) {
    TSNode ident{};
    bool found = false;
    for_each_child(node, [&](TSNode child) {
      found = g.is(child, AsmKind::Ident);
      if (found) ident = child;
      return found;
    });
    if (!found) return;  // `.text:`-style meta labels and `label name` forms have no ident
    push_label(node, node_text(ident, source), node_text(node, source));
  }

  void push_label(TSNode node, std::string_view name, std::string_view written) {
    if (name.empty() || is_numeric_label(name)) return;
    ExtractedCallable c;
    c.name = std::string(name);
    c.qualified_name = c.name;
    c.signature = signature_text(written);
    c.attributes = {"label"};
    set_node_span(c, node);
    out.callables.push_back(std::move(c));
  }

  // `.globl name` and `.global a, b`: the names the file hands the linker, which other files
  // may call. Each is kept as an import of kind "global" (the import tables read no such
  // kind); the cross-file pass reads them to tell a label of the program from a file's own.
  void visit_directive(TSNode node) {
    TSNode kind{};
    for_each_child(node, [&](TSNode child) {
      if (g.is(child, AsmKind::MetaIdent)) kind = child;
      return g.is(child, AsmKind::MetaIdent);
    });
    const std::string_view directive = ts_node_is_null(kind) ? std::string_view{} : node_text(kind, source);
    if (directive != ".globl" && directive != ".global") return;
    for_each_descendant(node, [&](TSNode n) {
      if (!g.is(n, AsmKind::Word) && !(g.is(n, AsmKind::Ident) && ts_node_child_count(n) == 0)) return false;
      const std::string_view name = node_text(n, source);
      if (!name.empty()) out.imports.push_back(import_at(n, "global", std::string(name)));
      return false;
    });
  }

  // The word an operand names: the first "word" found by a last-child-first search below the
  // ident. The linked grammar also lexes dotted and other non-register names (`foo.bar`,
  // `.Lfoo`) as a bare ident with no children: such a leaf stands for its own word.
  TSNode operand_word(TSNode ident) const {
    if (ts_node_child_count(ident) == 0) return ident;
    std::vector<TSNode> stack{ident};
    while (!stack.empty()) {
      const TSNode top = stack.back();
      stack.pop_back();
      if (g.is(top, AsmKind::Word)) return top;
      for (TSNode child : children_of(top)) stack.push_back(child);
    }
    return TSNode{};
  }

  void visit_instruction(TSNode node) {
    if (ts_node_child_count(node) == 0) return;
    TSNode mnemonic = ts_node_child(node, 0);
    if (!g.is(mnemonic, AsmKind::Word)) return;
    std::uint32_t operands_from = 1;
    // The grammar reads one statement per line, so an instruction written on its label's own
    // line (`copy: call helper`, `1:  call helper`) comes out as an instruction named after
    // the label, a stray ":" and the real mnemonic as its first operand: the label is
    // recorded as if it stood alone, and the instruction after it read as written.
    if (ts_node_child_count(node) >= 3) {
      const TSNode colon = ts_node_child(node, 1);
      const std::string_view colon_text = node_text(colon, source);
      const TSNode real = ts_node_child(node, 2);
      if (ts_node_is_error(colon) && colon_text.starts_with(':') && g.is(real, AsmKind::Ident)) {
        const std::uint32_t start = ts_node_start_byte(node);
        push_label(node, node_text(mnemonic, source), source.substr(start, ts_node_end_byte(colon) - start));
        mnemonic = operand_word(real);
        if (ts_node_is_null(mnemonic)) return;
        operands_from = 3;
      }
    }
    const std::string_view word = node_text(mnemonic, source);
    if (word.empty() || !is_call_mnemonic(word)) return;
    std::uint32_t index = 0;
    for_each_child(node, [&](TSNode child) {
      if (index++ < operands_from) return false;
      if (!g.is(child, AsmKind::Ident)) return false;
      const TSNode w = operand_word(child);
      if (ts_node_is_null(w)) return false;
      const std::string_view target = node_text(w, source);
      if (target.starts_with('$') || target.starts_with('%')) return false;
      // A branch to a numeric local label stays inside this file's code: no call site.
      if (is_local_label_reference(target) || is_numeric_label(target)) return true;
      // A register the grammar could not read whole (`call *%rax` gives an error node for
      // "*%", then the bare word rax) is still a register: its sigil sits right before it.
      const std::uint32_t at = ts_node_start_byte(w);
      if (at > 0 && (source[at - 1] == '%' || source[at - 1] == '$')) return false;
      // An operand whose text is not valid UTF-8 names nothing usable: no call site.
      if (!target.empty()) {
        out.calls.push_back(call_site_at(node, std::string(target)));
      }
      return true;
    });
  }
};

// Widens every label to the byte before the next label (or to the end of the source), its
// end line to the line on which that next label starts.
void widen_label_ranges(std::vector<ExtractedCallable>& labels, std::string_view source) {
  if (labels.empty()) return;
  std::vector<std::uint32_t> starts;
  starts.reserve(labels.size());
  for (const ExtractedCallable& c : labels) starts.push_back(c.start_byte);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  // Newlines before each start (and before the end of the source), counted in one pass.
  std::vector<std::uint32_t> newlines_before(starts.size() + 1, 0);
  std::uint32_t count = 0;
  std::size_t at = 0;
  for (std::size_t i = 0; i <= starts.size(); ++i) {
    const std::size_t limit = i < starts.size() ? starts[i] : source.size();
    for (; at < limit && at < source.size(); ++at) count += source[at] == '\n' ? 1 : 0;
    newlines_before[i] = count;
  }
  const auto source_end = static_cast<std::uint32_t>(source.size());
  for (ExtractedCallable& c : labels) {
    const auto next = std::upper_bound(starts.begin(), starts.end(), c.start_byte);
    const std::size_t index = static_cast<std::size_t>(next - starts.begin());
    const std::uint32_t next_start = next == starts.end() ? source_end : *next;
    if (next_start > 0) c.end_byte = std::max(c.end_byte, next_start - 1);
    c.end_line = 1 + newlines_before[index];
  }
}

}  // namespace

std::vector<std::string> asm_grammar_gaps(const TSLanguage* language) {
  return AsmGrammar(language, kAsmKinds, kAsmFields).gaps();
}

FileExtraction asm_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                           std::string_view source) {
  FileExtraction out = extract_by_walk("asm", file, path, tree, [&](FileExtraction& fx) {
    return AsmVisitor{asm_grammar().checked(), source, fx};
  });
  widen_label_ranges(out.callables, source);
  return out;
}

}  // namespace qov
