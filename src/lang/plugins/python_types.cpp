// Python type facts: which class a variable holds, from class-body annotations, from a
// constructor call assigned to a plain name, and from a constructor call assigned to an
// attribute of self; plus the filter that drops bindings to ambiguous local classes.
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/unicode.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/python_visitor.hpp"

namespace qov {
namespace {

// Class names are judged by spelling alone, with no lookup of what they refer to. A constructor
// call assigned to a plain name becomes a binding at once, while field types gather in the class
// scope's field_types until python_leave_class_fields copies them out for the members listed under
// that class. The last two passes run after the walk, because they need the finished lists of
// classes, bindings and function names.
constexpr std::string_view kWrappers[] = {"Union", "Final", "InitVar", "Optional", "ClassVar", "Annotated"};

std::string_view after_last_dot(std::string_view text) {
  const std::size_t dot = text.rfind('.');
  return dot == std::string_view::npos ? text : text.substr(dot + 1);
}

// Leading underscores do not count: `_Repo` passes as a class name, `_repo` does not.
bool upper_after_underscores(std::string_view text) {
  while (!text.empty() && text.front() == '_') text.remove_prefix(1);
  return starts_with_uppercase(text);
}

std::string_view strip_quotes(std::string_view text) {
  while (!text.empty() && (text.front() == '"' || text.front() == '\'')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '"' || text.back() == '\'')) text.remove_suffix(1);
  return text;
}

// The class name an annotation names, none when it names no single class.
std::optional<std::string> annotation_type_name(std::string_view annotation) {
  std::string_view text = strip_quotes(trim_white_space(annotation));
  if (text.empty()) return std::nullopt;
  const std::size_t open = text.find('[');
  const std::size_t close = text.rfind(']');
  // At least one byte must stand between the brackets. `Optional[models.User]` has the head
  // `Optional`, leaves `models.User` and ends as `User`; `list[User]` gives none, since the
  // variable holds the list and not a User.
  if (open != std::string_view::npos && close != std::string_view::npos && close >= open + 2) {
    const std::string_view head = after_last_dot(trim_white_space(text.substr(0, open)));
    bool wrapper = false;
    for (std::string_view w : kWrappers) wrapper = wrapper || head == w;
    if (!wrapper) return std::nullopt;
    text = trim_white_space(text.substr(open + 1, close - open - 1));
  }
  std::vector<std::string_view> pieces = split_quoted_items(text, '|', ',').collect();
  // Several pieces, as from `Union[A, B]`, leave no single class to bind.
  if (pieces.size() != 1) return std::nullopt;
  const std::string_view name = trim_white_space(after_last_dot(pieces[0]));
  if (!upper_after_underscores(name)) return std::nullopt;
  return std::string(name);
}

}  // namespace

std::optional<std::string> python_class_call_name(const PythonGrammar& g, TSNode function, std::string_view source) {
  std::string_view name;
  switch (g.kind(function)) {
    case PyKind::Identifier: name = node_text(function, source); break;
    // Only the last segment counts, so `models.User()` gives `User`.
    case PyKind::Attribute: name = node_text(g.field(function, PyField::Attribute), source); break;
    default: return std::nullopt;
  }
  if (!upper_after_underscores(name)) return std::nullopt;
  return std::string(name);
}

void python_class_field(PythonVisitor& v, PythonScope& class_frame, TSNode assignment, TSNode left) {
  const PythonGrammar& g = v.g;
  if (ts_node_is_null(left)) left = ts_node_named_child(assignment, 0);
  if (!g.is(left, PyKind::Identifier)) return;
  const std::string_view name = v.text(left);
  const TSNode type = g.field(assignment, PyField::Type);
  if (name.empty() || ts_node_is_null(type)) return;
  // A later usable annotation replaces the field's earlier type; one that names no single class
  // leaves the earlier entry as it was.
  if (std::optional<std::string> type_name = annotation_type_name(v.text(type))) {
    class_frame.field_types[std::string(name)] = std::move(*type_name);
  }
}

void python_constructor_assignment(PythonVisitor& v, TSNode statement, TSNode left, TSNode right) {
  const PythonGrammar& g = v.g;
  if (ts_node_is_null(left) || !g.is(right, PyKind::Call)) return;
  const std::optional<std::string> class_name = python_class_call_name(g, g.field(right, PyField::Function), v.source);
  if (!class_name) return;
  const PyKind left_kind = g.kind(left);
  if (left_kind == PyKind::Identifier) {
    const std::string_view name = v.text(left);
    if (!name.empty()) {
      v.out->type_bindings.push_back({std::string(name), *class_name, ts_node_start_byte(statement)});
      // Keeps the scope beside the binding, for python_scope_bindings to compare after the walk;
      // outside any binder it is the module scope.
      v.binding_scopes.emplace_back(name, v.binders.empty() ? PythonVisitor::kModuleScope : v.binders.back().start_byte);
    }
    return;
  }
  PythonScope* owner = v.enclosing_class();
  if (left_kind != PyKind::Attribute || owner == nullptr) return;
  // The object must read exactly `self`, so `self.a.b = C()` records nothing.
  if (v.text(g.field(left, PyField::Object)) != "self") return;
  const std::string attr(v.text(g.field(left, PyField::Attribute)));
  // An annotated field keeps its declared type whatever constructor is assigned to it.
  if (attr.empty() || owner->annotated_fields.contains(attr)) return;
  auto& fields = owner->field_types;
  const auto it = fields.find(attr);
  if (it == fields.end()) {
    fields.emplace(attr, *class_name);
  } else if (it->second != *class_name) {
    // The empty type stays as a marker: after `A()` and then `B()`, another `A()` still differs
    // from it and cannot settle the field.
    it->second.clear();  // disputed: two constructors disagree
  }
}

void python_leave_class_fields(PythonVisitor& v, const PythonScope& class_frame) {
  const std::string_view class_name = v.scope_name();
  if (class_name.empty() || class_frame.field_types.empty()) return;
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [name, type] : class_frame.field_types) {
    // Disputed fields carry an empty type and are left out here.
    if (!type.empty()) pairs.emplace_back(name, type);
  }
  const auto members_it = v.members_by_owner.find(class_name);
  if (members_it == v.members_by_owner.end()) return;
  const std::vector<std::uint32_t>& members = members_it->second;
  for (std::uint32_t start : members) {
    // One binding per field and member: 3 typed fields and 4 members give 12, each placed at its
    // member's start.
    for (const auto& [name, type] : pairs) v.out->type_bindings.push_back({"self." + name, type, start});
  }
}

void python_filter_local_classes(PythonVisitor& v) {
  if (v.local_classes.empty()) return;
  std::unordered_map<std::string_view, std::size_t> counts;
  // Counts by last segment, so `Outer.Row` and `Row` make two of `Row`. The keys are views into
  // class_bases, which must not change while they are in use.
  for (const BaseTypeList& list : v.out->class_bases) ++counts[after_last_dot(list.class_name)];
  std::set<std::string, std::less<>> ambiguous;
  for (const std::string& name : v.local_classes) {
    const auto it = counts.find(name);
    if (it != counts.end() && it->second >= 2) ambiguous.insert(name);
  }
  if (ambiguous.empty()) return;
  std::erase_if(v.out->type_bindings, [&](const TypeBinding& b) { return ambiguous.contains(b.type_name); });
}


// Adds a binding with an empty type wherever a listed function name has its constructor binding in
// another scope or in several. With `x` bound only in scope 40, the entries (40, x) and (90, x)
// add one binding, at 90; with `x` bound in both, each gets one.
void python_scope_bindings(PythonVisitor& v) {
  std::vector<TypeBinding>& bindings = v.out->type_bindings;
  if (v.binding_scopes.empty() || v.function_names.empty()) return;
  // Each bound name's scope, or `several` once it is bound in two.
  constexpr std::uint32_t kSeveral = PythonVisitor::kModuleScope - 1;
  std::unordered_map<std::string_view, std::uint32_t> scope_of;
  for (const auto& [name, scope] : v.binding_scopes) {
    const auto [it, added] = scope_of.try_emplace(name, scope);
    if (!added && it->second != scope) it->second = kSeveral;
  }
  std::set<std::pair<std::uint32_t, std::string_view>> added;
  for (const auto& [start, name] : v.function_names) {
    const auto it = scope_of.find(name);
    // The insertion comes last in the test, so a pair enters the set only when its binding is
    // about to be added, and a repeated pair adds nothing.
    if (it == scope_of.end() || it->second == start || !added.emplace(start, name).second) continue;
    bindings.push_back({std::string(name), std::string(), start});
  }
}

}  // namespace qov
