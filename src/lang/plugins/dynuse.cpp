#include "lang/plugins/dynuse.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/unicode.hpp"
#include "lang/plugins/char_classes.hpp"
#include "lang/plugins/node_text.hpp"

namespace qov {

namespace {

constexpr std::string_view kPython[] = {"getattr", "setattr", "hasattr", "delattr", "import_module"};
constexpr std::string_view kRuby[] = {"send", "public_send", "method", "respond_to?", "instance_variable_get"};
constexpr std::string_view kJava[] = {"forName", "getMethod", "getDeclaredMethod", "getField"};
constexpr std::string_view kCsharp[] = {"GetMethod", "GetType", "CreateInstance", "GetProperty"};
constexpr std::string_view kJavascript[] = {"require", "importScripts"};
constexpr std::string_view kTypescript[] = {"require"};
constexpr std::string_view kPhp[] = {"call_user_func", "call_user_func_array", "method_exists"};
constexpr std::string_view kGo[] = {"MethodByName", "FieldByName"};

constexpr ReflectiveFunctions kTable[] = {
    {"python", kPython}, {"ruby", kRuby},           {"java", kJava}, {"csharp", kCsharp},
    {"javascript", kJavascript}, {"typescript", kTypescript}, {"php", kPhp},   {"go", kGo},
};

constexpr std::size_t kMaxLiteralLen = 128;



// The callee's last segment: after the last '.' or ':', white space trimmed.
std::string_view last_segment(std::string_view callee) {
  const std::size_t cut = callee.find_last_of(".:");
  if (cut != std::string_view::npos) callee.remove_prefix(cut + 1);
  return trim_white_space(callee);
}

bool is_literal_argument(TSNode arg) {
  const std::string_view kind = ts_node_type(arg);
  return kind.find("string") != std::string_view::npos || kind == "symbol" || kind == "simple_symbol";
}

// The cleaned literal of an argument, or empty when it names nothing.
std::string_view clean_literal(std::string_view text) {
  text = trim_white_space(text);
  while (!text.empty() && (text.front() == '"' || text.front() == '\'' || text.front() == ':')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '"' || text.back() == '\'')) text.remove_suffix(1);
  if (text.empty() || text.size() > kMaxLiteralLen) return {};
  std::size_t pos = 0;
  const std::int32_t first = decode_utf8(text, pos);
  if (first != '_' && !is_alphabetic(first)) return {};
  pos = 0;
  while (pos < text.size()) {
    const std::int32_t cp = decode_utf8(text, pos);
    if (cp != '.' && cp != '_' && !is_alphanumeric(cp)) return {};
  }
  return text;
}

// The receiver of a string method that keeps a name's start, or of its case mapping
// (`"_process_{cls}".format(...)`, `func_name.lower()`); a null node otherwise.
TSNode python_string_method_receiver(TSNode arg, std::string_view source) {
  if (!kind_is(arg, "call")) return TSNode{};
  const TSNode function = ts_node_child_by_field_name(arg, "function", 8);
  if (ts_node_is_null(function) || !kind_is(function, "attribute")) return TSNode{};
  const TSNode method = ts_node_child_by_field_name(function, "attribute", 9);
  if (ts_node_is_null(method)) return TSNode{};
  const std::string_view name = node_text(method, source);
  if (name != "format" && name != "lower" && name != "upper" && name != "strip") return TSNode{};
  return ts_node_child_by_field_name(function, "object", 6);
}

// The literal start of a Python name built at run time: `"visit_" + name`, `"do_%s" % cmd`,
// `f"visit_{name}"` or `"_process_{cls}".format(...)`; empty when the argument is no such text
// or its start names nothing.
std::string_view python_name_prefix(TSNode arg, std::string_view source) {
  // A few string methods deep at most: `"...".format(...).lower()`.
  bool method_applied = false;
  for (int depth = 0; depth < 4; ++depth) {
    const TSNode receiver = python_string_method_receiver(arg, source);
    if (ts_node_is_null(receiver)) break;
    arg = receiver;
    method_applied = true;
  }
  std::string_view text;
  if (method_applied && kind_is(arg, "string")) {
    text = node_text(arg, source);
  } else if (kind_is(arg, "binary_operator")) {
    // The leftmost operand of a chain: `'retry_' + self.type + '_basic_auth'`.
    TSNode left = ts_node_child_by_field_name(arg, "left", 4);
    for (int depth = 0; depth < 8 && !ts_node_is_null(left) && kind_is(left, "binary_operator"); ++depth) {
      left = ts_node_child_by_field_name(left, "left", 4);
    }
    if (ts_node_is_null(left) || !kind_is(left, "string")) return {};
    text = node_text(left, source);
  } else if (kind_is(arg, "string")) {
    text = node_text(arg, source);
    const std::string_view head = text.substr(0, std::min<std::size_t>(text.find_first_of("\"'"), text.size()));
    if (head.find_first_of("fF") == std::string_view::npos) return {};  // only an f-string is built
  } else {
    return {};
  }
  while (!text.empty() && (text.front() == 'f' || text.front() == 'F' || text.front() == 'r' || text.front() == 'R' ||
                           text.front() == 'u' || text.front() == 'U')) {
    text.remove_prefix(1);
  }
  if (text.empty() || (text.front() != '"' && text.front() != '\'')) return {};
  text.remove_prefix(1);
  std::size_t end = 0;
  while (end < text.size() && (text[end] == '_' || (text[end] >= 'a' && text[end] <= 'z') ||
                               (text[end] >= 'A' && text[end] <= 'Z') || (end > 0 && text[end] >= '0' && text[end] <= '9'))) {
    ++end;
  }
  // Only a start that ends the literal or meets a placeholder is a prefix of the looked-up name.
  if (end < 2 || end >= text.size() || (text[end] != '%' && text[end] != '{' && text[end] != '"' && text[end] != '\'')) {
    return {};
  }
  return text.substr(0, end);
}

// What a Python walk gathers beside the calls: the names assigned a built name (`method =
// "visit_" + type(node).__name__`) with the literal start of the value, the lookups of a
// variable (`getattr(self, method)`) to settle against them once the walk is done, the
// attributes read or written without being called, and the names assigned a module imported
// at run time.
struct PythonNames {
  std::vector<std::pair<std::string_view, std::string_view>> built;
  std::vector<std::pair<std::string_view, TSNode>> looked_up;
  TSNode called_attribute{};  // the function of the last call met: not a read of its name
  std::unordered_set<std::string_view> attributes;
  std::unordered_set<std::string_view> modules;
  std::unordered_set<std::string_view> module_attributes;
  std::unordered_set<std::string_view> class_body_names;
};

// `__import__(...)`, `importlib.import_module(...)`, a from-imported `import_module(...)` or
// `importlib.util.module_from_spec(...)`.
bool python_module_import(TSNode node, std::string_view source) {
  if (!kind_is(node, "call")) return false;
  const TSNode function = ts_node_child_by_field_name(node, "function", 8);
  if (ts_node_is_null(function)) return false;
  const std::string_view callee = last_segment(node_text(function, source));
  return callee == "__import__" || callee == "import_module" || callee == "module_from_spec";
}

// An attribute read off a module imported at run time names a function of some module.
void note_python_module_attribute(TSNode attribute, std::string_view source, PythonNames& py,
                                  std::vector<DynamicUse>& uses) {
  const TSNode object = ts_node_child_by_field_name(attribute, "object", 6);
  if (ts_node_is_null(object)) return;
  const bool from_module = kind_is(object, "identifier") ? py.modules.contains(node_text(object, source))
                                                         : python_module_import(object, source);
  if (!from_module) return;
  const TSNode name = ts_node_child_by_field_name(attribute, "attribute", 9);
  if (ts_node_is_null(name)) return;
  const std::string_view text = node_text(name, source);
  if (text.empty() || !py.module_attributes.insert(text).second) return;
  uses.push_back(DynamicUse{std::string(text), std::string(kModuleAttribute), ts_node_start_point(name).row + 1,
                            ts_node_start_byte(name)});
}

// The strings of the tables a class body assigns to its names (`initial_transitions =
// [('underline', 'Body'), ...]`, `exposed = ('send', 'throw')`), sets as keys
// (`patterns['rfc2822'] = ...`) or hands to a call (`initial_transitions.insert(-1,
// ('rfc2822', 'Body'))`): a state machine's or a registry's table of the methods it looks up
// by name.
void note_python_class_body(TSNode class_node, std::string_view source, PythonNames& py,
                            std::vector<DynamicUse>& uses) {
  const auto strings_in = [&](TSNode holder) {
    for_each_descendant(holder, [&](TSNode node) {
      if (!kind_is(node, "string")) return false;
      const std::string_view text = clean_literal(node_text(node, source));
      if (text.size() < 2 || text.find('.') != std::string_view::npos || !py.class_body_names.insert(text).second) {
        return false;
      }
      uses.push_back(DynamicUse{std::string(text), std::string(kClassBodyName), ts_node_start_point(node).row + 1,
                                ts_node_start_byte(node)});
      return false;
    });
  };
  for_each_named_child(ts_node_child_by_field_name(class_node, "body", 4), [&](TSNode statement) {
    if (!kind_is(statement, "expression_statement")) return false;
    const TSNode expression = ts_node_named_child(statement, 0);
    if (ts_node_is_null(expression)) return false;
    if (kind_is(expression, "call")) {
      strings_in(ts_node_child_by_field_name(expression, "arguments", 9));
      return false;
    }
    if (!kind_is(expression, "assignment")) return false;
    const TSNode left = ts_node_child_by_field_name(expression, "left", 4);
    if (!ts_node_is_null(left) && kind_is(left, "subscript")) {
      strings_in(ts_node_child_by_field_name(left, "subscript", 9));
    }
    // A table holds the names: a name given one string is a constant (an enum member's value).
    const TSNode right = ts_node_child_by_field_name(expression, "right", 5);
    if (ts_node_is_null(right) || kind_is(right, "string") || kind_is(right, "concatenated_string")) return false;
    strings_in(right);
    return false;
  });
}

// A module's class made around `self`, its first argument (`socket.SocketIO(self, rawmode)` in
// urllib3's SSLTransport, a wrapper that calls the object's methods): the module's code may
// call any method of the object. A function it is handed to (`weakref.ref(self)`,
// `sys.audit("event", self)`) or a base's `__init__(self)` calls none.
void note_python_self_handed_on(TSNode call, std::string_view source, std::vector<DynamicUse>& uses) {
  const TSNode function = ts_node_child_by_field_name(call, "function", 8);
  if (ts_node_is_null(function) || !kind_is(function, "attribute")) return;
  const TSNode method = ts_node_child_by_field_name(function, "attribute", 9);
  if (ts_node_is_null(method)) return;
  const std::string_view callee = node_text(method, source);
  if (callee.empty() || callee.front() < 'A' || callee.front() > 'Z') return;
  const TSNode arguments = ts_node_child_by_field_name(call, "arguments", 9);
  const TSNode first = ts_node_is_null(arguments) ? TSNode{} : ts_node_named_child(arguments, 0);
  if (ts_node_is_null(first) || !kind_is(first, "identifier") || node_text(first, source) != "self") return;
  TSNode head = ts_node_child_by_field_name(function, "object", 6);
  for (int depth = 0; depth < 8 && !ts_node_is_null(head) && kind_is(head, "attribute"); ++depth) {
    head = ts_node_child_by_field_name(head, "object", 6);
  }
  if (ts_node_is_null(head) || !kind_is(head, "identifier")) return;
  uses.push_back(DynamicUse{std::string(node_text(head, source)), std::string(kSelfHandedOn),
                            ts_node_start_point(call).row + 1, ts_node_start_byte(call)});
}

void note_python_node(TSNode node, std::string_view source, PythonNames& py, std::vector<DynamicUse>& uses) {
  if (kind_is(node, "class_definition")) {
    note_python_class_body(node, source, py, uses);
  } else if (kind_is(node, "assignment")) {
    const TSNode left = ts_node_child_by_field_name(node, "left", 4);
    const TSNode right = ts_node_child_by_field_name(node, "right", 5);
    if (ts_node_is_null(left) || ts_node_is_null(right) || !kind_is(left, "identifier")) return;
    if (const std::string_view prefix = python_name_prefix(right, source); !prefix.empty()) {
      py.built.emplace_back(node_text(left, source), prefix);
    }
    if (python_module_import(right, source) && py.modules.insert(node_text(left, source)).second) {
      uses.push_back(DynamicUse{std::string(node_text(left, source)), std::string(kRuntimeModule),
                                ts_node_start_point(left).row + 1, ts_node_start_byte(left)});
    }
  } else if (kind_is(node, "call")) {
    py.called_attribute = ts_node_child_by_field_name(node, "function", 8);
    note_python_self_handed_on(node, source, uses);
  } else if (kind_is(node, "attribute")) {
    if (!py.modules.empty() || kind_is(ts_node_child_by_field_name(node, "object", 6), "call")) {
      note_python_module_attribute(node, source, py, uses);
    }
    // The walk is in pre-order: a call's function is the node met right after the call.
    if (ts_node_eq(node, py.called_attribute)) return;
    const TSNode name = ts_node_child_by_field_name(node, "attribute", 9);
    if (ts_node_is_null(name)) return;
    const std::string_view text = node_text(name, source);
    if (text.empty() || !py.attributes.insert(text).second) return;
    uses.push_back(DynamicUse{std::string(text), std::string(kPropertyAccess), ts_node_start_point(name).row + 1,
                              ts_node_start_byte(name)});
  }
}

void examine_call(TSNode call, std::string_view source, std::span<const std::string_view> names,
                  PythonNames* py, std::vector<DynamicUse>& uses) {
  TSNode function = ts_node_child_by_field_name(call, "function", 8);
  // Java's invocations name their method in "name" (the receiver is apart, in "object").
  if (ts_node_is_null(function) && kind_is(call, "method_invocation")) {
    function = ts_node_child_by_field_name(call, "name", 4);
  }
  if (ts_node_is_null(function)) return;
  const std::string_view callee = last_segment(node_text(function, source));
  if (std::find(names.begin(), names.end(), callee) == names.end()) return;
  const TSNode arguments = ts_node_child_by_field_name(call, "arguments", 9);
  if (ts_node_is_null(arguments)) return;
  const bool python_lookup = py != nullptr && (callee == "getattr" || callee == "hasattr");
  for_each_child(arguments, [&](TSNode arg) {
    if (python_lookup) {
      if (const std::string_view prefix = python_name_prefix(arg, source); !prefix.empty()) {
        uses.push_back(DynamicUse{std::string(prefix), std::string(kNamePrefix), ts_node_start_point(arg).row + 1,
                                  ts_node_start_byte(arg)});
        return false;
      }
      // A variable holding a built name, as it is or in another case (`func_name.lower()`).
      TSNode variable = arg;
      if (const TSNode receiver = python_string_method_receiver(arg, source); !ts_node_is_null(receiver)) {
        variable = receiver;
      }
      if (kind_is(variable, "identifier")) py->looked_up.emplace_back(node_text(variable, source), arg);
    }
    if (!is_literal_argument(arg)) return false;
    const std::string_view literal = clean_literal(node_text(arg, source));
    if (literal.empty()) return false;
    const std::size_t dot = literal.rfind('.');
    DynamicUse use;
    use.name = std::string(dot == std::string_view::npos ? literal : literal.substr(dot + 1));
    use.callee = std::string(callee);
    use.line = ts_node_start_point(arg).row + 1;
    use.byte = ts_node_start_byte(arg);
    uses.push_back(std::move(use));
    return false;
  });
}

// A lookup of a variable assigned a built name looks up a name of that start.
void settle_python_lookups(const PythonNames& py, std::vector<DynamicUse>& uses) {
  if (py.built.empty()) return;
  std::unordered_map<std::string_view, std::string_view> start_of;
  for (const auto& [name, start] : py.built) start_of[name] = start;  // the last assignment in the file
  for (const auto& [variable, arg] : py.looked_up) {
    const auto hit = start_of.find(variable);
    if (hit == start_of.end()) continue;
    uses.push_back(DynamicUse{std::string(hit->second), std::string(kNamePrefix), ts_node_start_point(arg).row + 1,
                              ts_node_start_byte(arg)});
  }
}

}  // namespace

std::span<const ReflectiveFunctions> reflective_function_table() { return kTable; }

std::vector<DynamicUse> find_dynamic_uses(const TSTree* tree, std::string_view source, std::string_view language) {
  std::vector<DynamicUse> uses;
  const auto row = std::find_if(std::begin(kTable), std::end(kTable),
                                [&](const ReflectiveFunctions& r) { return r.language == language; });
  if (row == std::end(kTable) || tree == nullptr) return uses;
  const TSNode root = ts_tree_root_node(tree);
  if (ts_node_is_null(root)) return uses;

  // Python's extra facts come from the same walk.
  PythonNames python;
  PythonNames* py = language == "python" ? &python : nullptr;
  for_each_descendant(root, [&](TSNode node) {
    const std::string_view kind = ts_node_type(node);
    if (py != nullptr) note_python_node(node, source, *py, uses);
    if (kind.find("call") != std::string_view::npos || kind == "method_invocation") {
      examine_call(node, source, row->names, py, uses);
    }
    return false;
  });
  if (py != nullptr) settle_python_lookups(*py, uses);

  std::stable_sort(uses.begin(), uses.end(), [](const DynamicUse& a, const DynamicUse& b) {
    if (a.byte != b.byte) return a.byte < b.byte;
    return a.name < b.name;
  });
  uses.erase(std::unique(uses.begin(), uses.end(),
                         [](const DynamicUse& a, const DynamicUse& b) { return a.byte == b.byte && a.name == b.name; }),
             uses.end());
  return uses;
}

}  // namespace qov
