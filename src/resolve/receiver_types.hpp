// Per-file receiver propagation: the first per-file resolution stage. For every call site
// whose receiver is written as a variable, a parameter, a self attribute, a macro, a type
// alias or (in C++) a member chain, it infers the receiver's type name from the file's
// facts and the run-wide `TypeHintTables`, and writes that name in place of the receiver
// text, so the intra-file and every later pass see Repo where the source said repo.
//
// The driver runs it once per file in parallel; each call has the only mutable access to
// its own record and reads the shared tables, which nobody writes meanwhile. It changes
// only the receiver texts of call sites and, for C++ files, appends one `ReceiverRewrite`
// per replaced receiver (the receiver as written), which the cross-file resolution and the
// dead-code analysis consult. Never fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/extraction.hpp"
#include "resolve/type_hints.hpp"

namespace qov {

// The receiver of a C++ call site as written, before the propagation replaced it:
// callee, site byte, written receiver.
using ReceiverRewrite = HintedCall;

void resolve_type_hints_in_file(FileExtraction& record, const TypeHintTables& tables);

// The same, adding to `callables_read` how many times a JavaScript or TypeScript receiver's
// typing read one of the file's callables (to find the class or the typed parameters
// around a site): what the typing of a file costs in its callables, for a caller that
// checks that cost grows as the file does.
void resolve_type_hints_in_file(FileExtraction& record, const TypeHintTables& tables, std::uint64_t& callables_read);

// The type of the declaration of `name` that is in scope at `byte` (C++ declarations by
// position): the latest one at or before `byte` inside the enclosing callable, else the
// latest one at file level; declarations inside other callables are ignored. A view into
// the record's bindings.
std::optional<std::string_view> scoped_binding_type(const FileExtraction& record, std::uint32_t byte,
                                                    std::string_view name);

}  // namespace qov
