// The 46 plugins as data: one row each, in registry order (the order is behaviour:
// detection tries shebangs and extensions in it, the earlier plugin wins, and
// `languages()` lists the ids in it). The adapter in lang/plugins.cpp serves every row as
// a `LanguagePlugin`.
//
// A plugin whose facts are not extracted yet is its row alone: its files yield a record
// with their identity and no facts. A plugin with extraction names its extract function
// (and, when it reads kinds through a grammar table, the table's check) from
// lang/plugins/extractors.hpp.
#include "lang/plugins.hpp"
#include "lang/plugins/extractors.hpp"

namespace qov {
namespace {

// Builds the fixed table that tells the rest of the program how each supported language is
// recognised, parsed and mined for facts. Each language contributes constant arrays of extensions
// (and, for some, interpreter names), then a `PluginRow` that ties them to a grammar name and to
// the functions that work on its source. `kRows` gathers the addresses of these rows in registry
// order, and `plugin_rows` hands that list out. Everything is a compile-time constant with static
// storage, so nothing here needs setting up, locking or freeing. Moving a row's definition changes
// nothing; moving its entry in `kRows` does.
constexpr std::string_view kRustExtensions[] = {".rs"};
// Designated initialisers must follow the order in which `PluginRow` declares its fields, so a new
// field goes at its declared place in every row that sets it. A field left out takes its default:
// this row has no `.shebangs`, and its capabilities leave out `records_type_hints`.
constexpr PluginRow kRust{
    .debug_name = "RustPlugin",
    .id = "rust",
    .extensions = kRustExtensions,
    .capabilities = {.has_visibility = true, .captures_attributes = true, .records_reexports = true,
                     .records_module_paths = true, .records_value_references = true, .runs_unreachable_pass = true,
                     .records_base_types = true},
    .grammar = "rust",
    .extract = rust_extract,
    .grammar_gaps = rust_grammar_gaps,
};

constexpr std::string_view kPythonExtensions[] = {".py", ".pyi", ".ipynb"};
constexpr std::string_view kPythonShebangs[] = {"python3", "python", "python2"};
// Sets all eight capability flags that appear in this table, which makes it a handy model for the
// order of the flags. `records_type_hints` is set here and in the TypeScript row alone.
constexpr PluginRow kPython{
    .debug_name = "PythonPlugin",
    .id = "python",
    .extensions = kPythonExtensions,
    .shebangs = kPythonShebangs,
    .capabilities = {.has_visibility = true, .captures_attributes = true, .records_reexports = true,
                     .records_module_paths = true, .records_value_references = true, .records_type_hints = true,
                     .runs_unreachable_pass = true, .records_base_types = true},
    .grammar = "python",
    .extract = python_extract,
    .grammar_gaps = python_grammar_gaps,
};

constexpr std::string_view kKivyExtensions[] = {".kv"};
// The one row with a line limit of its own. The guard before parsing measures a line without its
// line feed but with its carriage return, so a line of 32,767 bytes ended by CR LF counts as
// 32,768. No capability is claimed here, so all of them keep their defaults.
constexpr PluginRow kKivy{
    .debug_name = "KivyPlugin",
    .id = "kivy",
    .extensions = kKivyExtensions,
    .max_line_len = 32768,
    .grammar = "kivy",
    .extract = kivy_extract,
    .grammar_gaps = kivy_grammar_gaps,
};

// `.jsx` needs no grammar of its own, unlike `.tsx` in the next row: the JavaScript grammar reads
// JSX as well, so one `.grammar` name serves all four extensions.
constexpr std::string_view kJavaScriptExtensions[] = {".js", ".mjs", ".cjs", ".jsx"};
constexpr std::string_view kJavaScriptShebangs[] = {"node"};
// Differs from the TypeScript row's capabilities in one flag, `records_type_hints`, which is left
// out here. A flag that should hold for both languages has to be set in both rows, as nothing is
// inherited between them.
constexpr PluginRow kJavaScript{
    .debug_name = "JavaScriptPlugin",
    .id = "javascript",
    .extensions = kJavaScriptExtensions,
    .shebangs = kJavaScriptShebangs,
    .capabilities = {.captures_attributes = true, .records_reexports = true, .records_value_references = true,
                     .runs_unreachable_pass = true, .records_base_types = true},
    .grammar = "javascript",
    .extract = javascript_extract,
    .grammar_gaps = javascript_grammar_gaps,
};

constexpr std::string_view kTypeScriptExtensions[] = {".ts", ".tsx", ".mts", ".cts"};
// `tsx` here is the name of an interpreter on a `#!` line, not the `.tsx` extension nor the
// grammar called "tsx" below. A script found through one of these names without a listed extension
// is parsed with the row's default grammar.
constexpr std::string_view kTypeScriptShebangs[] = {"ts-node", "tsx", "deno", "bun"};
// Exceptions to the row's `.grammar`. `a.mts` matches the second entry and takes "typescript";
// `a.tsx` matches none and falls back to "tsx". An extension added to `kTypeScriptExtensions` for
// plain TypeScript must be added here too, or its files are silently read as TSX.
constexpr ExtensionGrammar kTypeScriptGrammars[] = {
    {".ts", "typescript"}, {".mts", "typescript"}, {".cts", "typescript"}};
// The grammar depends on the file, so a caller of `parse_with_plugin` has to pass the path to have
// a `.ts` source read as plain TypeScript. A thread that parses both kinds of file fills two
// parser slots, one for each grammar.
constexpr PluginRow kTypeScript{
    .debug_name = "TypeScriptPlugin",
    .id = "typescript",
    .extensions = kTypeScriptExtensions,
    .shebangs = kTypeScriptShebangs,
    .capabilities = {.captures_attributes = true, .records_reexports = true, .records_value_references = true,
                     .records_type_hints = true, .runs_unreachable_pass = true, .records_base_types = true},
    // TSX reads `<T>(x) => x` and `<T>expr` as JSX: plain TypeScript files take the
    // TypeScript grammar, .tsx files (and files found by their shebang) TSX.
    .grammar = "tsx",
    .grammar_by_extension = kTypeScriptGrammars,
    .extract = typescript_extract,
    .grammar_gaps = typescript_grammar_gaps,
};

constexpr std::string_view kGoExtensions[] = {".go"};
// Claims module paths and visibility but neither attributes, re-exports nor base types.
// Capabilities are stated by hand and are not derived from `go_extract`, so a change in what the
// extractor records has to be matched here.
constexpr PluginRow kGo{
    .debug_name = "GoPlugin",
    .id = "go",
    .extensions = kGoExtensions,
    .capabilities = {.has_visibility = true, .records_module_paths = true, .records_value_references = true,
                     .runs_unreachable_pass = true},
    .grammar = "go",
    .extract = go_extract,
    .grammar_gaps = go_grammar_gaps,
};

constexpr std::string_view kJavaExtensions[] = {".java"};
constexpr PluginRow kJava{
    .debug_name = "JavaPlugin",
    .id = "java",
    .extensions = kJavaExtensions,
    .capabilities = {.has_visibility = true, .captures_attributes = true, .records_value_references = true,
                     .runs_unreachable_pass = true, .records_base_types = true},
    .grammar = "java",
    .extract = java_extract,
    .grammar_gaps = java_grammar_gaps,
};

// A Gradle script in Kotlin, such as `build.gradle.kts`, ends in `.kts` and so belongs here, while
// `build.gradle` ends in `.gradle` and belongs to the Groovy row.
constexpr std::string_view kKotlinExtensions[] = {".kt", ".kts"};
// `.text_to_parse` names a function that can give the parser a text other than the file's own
// bytes. Rows without it have their source parsed as it stands.
constexpr PluginRow kKotlin{
    .debug_name = "KotlinPlugin",
    .id = "kotlin",
    .extensions = kKotlinExtensions,
    .capabilities = {.has_visibility = true, .captures_attributes = true},
    .grammar = "kotlin",
    .extract = kotlin_extract,
    .grammar_gaps = kotlin_grammar_gaps,
    .text_to_parse = kotlin_text_to_parse,
};

// `.h` is listed here and not in the C++ row, so by extension a header goes to the C grammar even
// when it holds C++. Listing it in both rows would change nothing for detection, because C comes
// earlier in `kRows`.
constexpr std::string_view kCExtensions[] = {".c", ".h"};
constexpr PluginRow kC{
    .debug_name = "CPlugin",
    .id = "c",
    .extensions = kCExtensions,
    .capabilities = {.runs_unreachable_pass = true},
    .grammar = "c",
    .extract = c_extract,
    .grammar_gaps = c_grammar_gaps,
    .text_to_parse = c_text_to_parse,
};

// `.C` and the `.c` of the C row differ only in case. Were extensions folded to lower case before
// the lookup, `.C` would become `.c` and go to the C row.
constexpr std::string_view kCppExtensions[] = {".cc", ".cpp", ".cxx", ".C", ".hpp", ".hh", ".hxx"};
constexpr PluginRow kCpp{
    .debug_name = "CppPlugin",
    .id = "cpp",
    .extensions = kCppExtensions,
    .capabilities = {.captures_attributes = true, .runs_unreachable_pass = true, .records_base_types = true},
    .grammar = "cpp",
    .extract = cpp_extract,
    .grammar_gaps = cpp_grammar_gaps,
};

constexpr std::string_view kCSharpExtensions[] = {".cs", ".csx"};
// The plugin's id and the grammar's name are separate keys: callers ask for "csharp", and the row
// leads to the grammar registered as "c_sharp". Changing one does not call for changing the other.
constexpr PluginRow kCSharp{
    .debug_name = "CSharpPlugin",
    .id = "csharp",
    .extensions = kCSharpExtensions,
    .capabilities = {.has_visibility = true, .captures_attributes = true, .records_value_references = true,
                     .records_base_types = true},
    .grammar = "c_sharp",
    .extract = csharp_extract,
    .grammar_gaps = csharp_grammar_gaps,
    .text_to_parse = csharp_text_to_parse,
};

constexpr std::string_view kBashExtensions[] = {".sh", ".bash"};
// Scripts for `sh` and `zsh` are read with the Bash grammar too. Syntax it does not know still
// gives a tree, with the error reported at its root, so such a file is not lost.
constexpr std::string_view kBashShebangs[] = {"bash", "sh", "zsh"};
constexpr PluginRow kBash{
    .debug_name = "BashPlugin",
    .id = "bash",
    .extensions = kBashExtensions,
    .shebangs = kBashShebangs,
    .grammar = "bash",
    .extract = bash_extract,
    .grammar_gaps = bash_grammar_gaps,
};

constexpr std::string_view kRubyExtensions[] = {".rb", ".rake", ".gemspec"};
constexpr std::string_view kRubyShebangs[] = {"ruby", "irb"};
// Leaves out `has_visibility` and `runs_unreachable_pass`, so these stay at their defaults even
// though the row has a full extractor: naming `.extract` switches on no capability by itself.
constexpr PluginRow kRuby{
    .debug_name = "RubyPlugin",
    .id = "ruby",
    .extensions = kRubyExtensions,
    .shebangs = kRubyShebangs,
    .capabilities = {.records_value_references = true, .records_base_types = true},
    .grammar = "ruby",
    .extract = ruby_extract,
    .grammar_gaps = ruby_grammar_gaps,
};

constexpr std::string_view kSwiftExtensions[] = {".swift"};
// The shortest form of a row with extraction: names, extensions, a grammar, an extract function
// and its table check. Many of the rows below have this shape, and it is the one to copy for a new
// language that needs nothing special.
constexpr PluginRow kSwift{
    .debug_name = "SwiftPlugin",
    .id = "swift",
    .extensions = kSwiftExtensions,
    .grammar = "swift",
    .extract = swift_extract,
    .grammar_gaps = swift_grammar_gaps,
};

constexpr std::string_view kLuaExtensions[] = {".lua"};
constexpr std::string_view kLuaShebangs[] = {"lua", "luajit"};
constexpr PluginRow kLua{
    .debug_name = "LuaPlugin",
    .id = "lua",
    .extensions = kLuaExtensions,
    .shebangs = kLuaShebangs,
    .grammar = "lua",
    .extract = lua_extract,
    .grammar_gaps = lua_grammar_gaps,
};

constexpr std::string_view kPhpExtensions[] = {".php", ".phtml"};
constexpr std::string_view kPhpShebangs[] = {"php"};
constexpr PluginRow kPhp{
    .debug_name = "PhpPlugin",
    .id = "php",
    .extensions = kPhpExtensions,
    .shebangs = kPhpShebangs,
    .capabilities = {.captures_attributes = true, .records_value_references = true, .records_base_types = true},
    .grammar = "php",
    .extract = php_extract,
    .grammar_gaps = php_grammar_gaps,
};

constexpr std::string_view kDartExtensions[] = {".dart"};
constexpr PluginRow kDart{
    .debug_name = "DartPlugin",
    .id = "dart",
    .extensions = kDartExtensions,
    .grammar = "dart",
    .extract = dart_extract,
    .grammar_gaps = dart_grammar_gaps,
};

constexpr std::string_view kScalaExtensions[] = {".scala", ".sc"};
constexpr std::string_view kScalaShebangs[] = {"scala"};
constexpr PluginRow kScala{
    .debug_name = "ScalaPlugin",
    .id = "scala",
    .extensions = kScalaExtensions,
    .shebangs = kScalaShebangs,
    .grammar = "scala",
    .extract = scala_extract,
    .grammar_gaps = scala_grammar_gaps,
};

constexpr std::string_view kHclExtensions[] = {".tf", ".hcl", ".tfvars"};
constexpr PluginRow kHcl{
    .debug_name = "HclPlugin",
    .id = "hcl",
    .extensions = kHclExtensions,
    .grammar = "hcl",
    .extract = hcl_extract,
    .grammar_gaps = hcl_grammar_gaps,
};

constexpr std::string_view kZigExtensions[] = {".zig"};
constexpr PluginRow kZig{
    .debug_name = "ZigPlugin",
    .id = "zig",
    .extensions = kZigExtensions,
    .grammar = "zig",
    .extract = zig_extract,
    .grammar_gaps = zig_grammar_gaps,
};

// Objective-C headers usually end in `.h`, which the C row holds, so by extension this plugin sees
// implementation files.
constexpr std::string_view kObjcExtensions[] = {".m", ".mm"};
constexpr PluginRow kObjc{
    .debug_name = "ObjcPlugin",
    .id = "objc",
    .extensions = kObjcExtensions,
    .grammar = "objc",
    .extract = objc_extract,
    .grammar_gaps = objc_grammar_gaps,
};

// `.r` and `.R` are both listed because an entry is spelled with its case; the assembler row does
// the same with `.s` and `.S`.
constexpr std::string_view kRExtensions[] = {".r", ".R", ".Rmd"};
constexpr std::string_view kRShebangs[] = {"Rscript"};
constexpr PluginRow kR{
    .debug_name = "RPlugin",
    .id = "r",
    .extensions = kRExtensions,
    .shebangs = kRShebangs,
    .grammar = "r",
    .extract = r_extract,
    .grammar_gaps = r_grammar_gaps,
    .text_to_parse = r_text_to_parse,
};

constexpr std::string_view kGroovyExtensions[] = {".groovy", ".gradle"};
constexpr PluginRow kGroovy{
    .debug_name = "GroovyPlugin",
    .id = "groovy",
    .extensions = kGroovyExtensions,
    .grammar = "groovy",
    .extract = groovy_extract,
    .grammar_gaps = groovy_grammar_gaps,
};

constexpr std::string_view kJuliaExtensions[] = {".jl"};
constexpr std::string_view kJuliaShebangs[] = {"julia"};
constexpr PluginRow kJulia{
    .debug_name = "JuliaPlugin",
    .id = "julia",
    .extensions = kJuliaExtensions,
    .shebangs = kJuliaShebangs,
    .grammar = "julia",
    .extract = julia_extract,
    .grammar_gaps = julia_grammar_gaps,
};

constexpr std::string_view kPerlExtensions[] = {".pl", ".pm", ".t"};
constexpr std::string_view kPerlShebangs[] = {"perl"};
// Combines an interpreter name, one capability and a replacement text for the parser. The three
// are independent: the text handed to the parser has no bearing on how a file is detected.
constexpr PluginRow kPerl{
    .debug_name = "PerlPlugin",
    .id = "perl",
    .extensions = kPerlExtensions,
    .shebangs = kPerlShebangs,
    .capabilities = {.records_value_references = true},
    .grammar = "perl",
    .extract = perl_extract,
    .grammar_gaps = perl_grammar_gaps,
    .text_to_parse = perl_text_to_parse,
};

constexpr std::string_view kElixirExtensions[] = {".ex", ".exs"};
constexpr std::string_view kElixirShebangs[] = {"elixir"};
constexpr PluginRow kElixir{
    .debug_name = "ElixirPlugin",
    .id = "elixir",
    .extensions = kElixirExtensions,
    .shebangs = kElixirShebangs,
    .capabilities = {.records_value_references = true},
    .grammar = "elixir",
    .extract = elixir_extract,
    .grammar_gaps = elixir_grammar_gaps,
};

constexpr std::string_view kErlangExtensions[] = {".erl", ".hrl"};
constexpr std::string_view kErlangShebangs[] = {"escript"};
constexpr PluginRow kErlang{
    .debug_name = "ErlangPlugin",
    .id = "erlang",
    .extensions = kErlangExtensions,
    .shebangs = kErlangShebangs,
    .grammar = "erlang",
    .extract = erlang_extract,
    .grammar_gaps = erlang_grammar_gaps,
};

// Old fixed-form endings (`.f`, `.for`) and free-form ones (`.f90` and later) share one row and
// one grammar. `fortran_text_to_parse` is the row's place for adjusting a source before the
// grammar reads it.
constexpr std::string_view kFortranExtensions[] = {".f90", ".f95", ".f03", ".f08", ".f", ".for", ".fpp"};
constexpr PluginRow kFortran{
    .debug_name = "FortranPlugin",
    .id = "fortran",
    .extensions = kFortranExtensions,
    .grammar = "fortran",
    .extract = fortran_extract,
    .grammar_gaps = fortran_grammar_gaps,
    .text_to_parse = fortran_text_to_parse,
};

constexpr std::string_view kClojureExtensions[] = {".clj", ".cljs", ".cljc", ".edn"};
// The grammar goes by the name "clojure_orchard", while the plugin's id stays "clojure". The name
// has to match the linked grammar, not the id.
constexpr PluginRow kClojure{
    .debug_name = "ClojurePlugin",
    .id = "clojure",
    .extensions = kClojureExtensions,
    .grammar = "clojure_orchard",
    .extract = clojure_extract,
    .grammar_gaps = clojure_grammar_gaps,
};

// `.lhs` is literate Haskell, where prose surrounds the code, yet it shares the grammar of `.hs`;
// the row also names a `.text_to_parse` function.
constexpr std::string_view kHaskellExtensions[] = {".hs", ".lhs"};
constexpr std::string_view kHaskellShebangs[] = {"runhaskell", "runghc"};
constexpr PluginRow kHaskell{
    .debug_name = "HaskellPlugin",
    .id = "haskell",
    .extensions = kHaskellExtensions,
    .shebangs = kHaskellShebangs,
    .grammar = "haskell",
    .extract = haskell_extract,
    .grammar_gaps = haskell_grammar_gaps,
    .text_to_parse = haskell_text_to_parse,
};

constexpr std::string_view kOcamlExtensions[] = {".ml", ".mli"};
// One exception is enough: `a.mli` matches and takes "ocaml_interface", while `a.ml` finds no
// entry and takes the row's "ocaml". Both still go to `ocaml_extract`, which therefore has to cope
// with trees from two grammars.
constexpr ExtensionGrammar kOcamlGrammars[] = {{".mli", "ocaml_interface"}};
constexpr PluginRow kOcaml{
    .debug_name = "OcamlPlugin",
    .id = "ocaml",
    .extensions = kOcamlExtensions,
    // Interfaces take the interface grammar, which reads `val` specifications.
    .grammar = "ocaml",
    .grammar_by_extension = kOcamlGrammars,
    .extract = ocaml_extract,
    .grammar_gaps = ocaml_grammar_gaps,
};

constexpr std::string_view kPowerShellExtensions[] = {".ps1", ".psm1", ".psd1"};
constexpr std::string_view kPowerShellShebangs[] = {"pwsh", "powershell"};
constexpr PluginRow kPowerShell{
    .debug_name = "PowerShellPlugin",
    .id = "powershell",
    .extensions = kPowerShellExtensions,
    .shebangs = kPowerShellShebangs,
    .grammar = "powershell",
    .extract = powershell_extract,
    .grammar_gaps = powershell_grammar_gaps,
};

constexpr std::string_view kSolidityExtensions[] = {".sol"};
constexpr PluginRow kSolidity{
    .debug_name = "SolidityPlugin",
    .id = "solidity",
    .extensions = kSolidityExtensions,
    .capabilities = {.has_visibility = true},
    .grammar = "solidity",
    .extract = solidity_extract,
    .grammar_gaps = solidity_grammar_gaps,
};

constexpr std::string_view kFsharpExtensions[] = {".fs", ".fsi", ".fsx"};
constexpr PluginRow kFsharp{
    .debug_name = "FsharpPlugin",
    .id = "fsharp",
    .extensions = kFsharpExtensions,
    .grammar = "fsharp",
    .extract = fsharp_extract,
    .grammar_gaps = fsharp_grammar_gaps,
};

constexpr std::string_view kStarlarkExtensions[] = {".bzl", ".star", ".bazel"};
constexpr PluginRow kStarlark{
    .debug_name = "StarlarkPlugin",
    .id = "starlark",
    .extensions = kStarlarkExtensions,
    .grammar = "starlark",
    .extract = starlark_extract,
    .grammar_gaps = starlark_grammar_gaps,
};

// No row lists `.txt`, so the extension alone does not lead from a `CMakeLists.txt` to this
// plugin.
constexpr std::string_view kCmakeExtensions[] = {".cmake"};
constexpr PluginRow kCmake{
    .debug_name = "CmakePlugin",
    .id = "cmake",
    .extensions = kCmakeExtensions,
    .grammar = "cmake",
    .extract = cmake_extract,
    .grammar_gaps = cmake_grammar_gaps,
};

constexpr std::string_view kNixExtensions[] = {".nix"};
constexpr PluginRow kNix{
    .debug_name = "NixPlugin",
    .id = "nix",
    .extensions = kNixExtensions,
    .grammar = "nix",
    .extract = nix_extract,
    .grammar_gaps = nix_grammar_gaps,
};

constexpr std::string_view kVerilogExtensions[] = {".v", ".vh", ".sv", ".svh"};
constexpr PluginRow kVerilog{
    .debug_name = "VerilogPlugin",
    .id = "verilog",
    .extensions = kVerilogExtensions,
    .grammar = "verilog",
    .extract = verilog_extract,
    .grammar_gaps = verilog_grammar_gaps,
};

constexpr std::string_view kVhdlExtensions[] = {".vhd", ".vhdl"};
constexpr PluginRow kVhdl{
    .debug_name = "VhdlPlugin",
    .id = "vhdl",
    .extensions = kVhdlExtensions,
    .grammar = "vhdl",
    .extract = vhdl_extract,
    .grammar_gaps = vhdl_grammar_gaps,
};

constexpr std::string_view kAsmExtensions[] = {".s", ".S", ".asm"};
constexpr PluginRow kAsm{
    .debug_name = "AsmPlugin",
    .id = "asm",
    .extensions = kAsmExtensions,
    .grammar = "asm",
    .extract = asm_extract,
    .grammar_gaps = asm_grammar_gaps,
};

constexpr std::string_view kSmithyExtensions[] = {".smithy"};
constexpr PluginRow kSmithy{
    .debug_name = "SmithyPlugin",
    .id = "smithy",
    .extensions = kSmithyExtensions,
    .grammar = "smithy",
    .extract = smithy_extract,
    .grammar_gaps = smithy_grammar_gaps,
    .text_to_parse = smithy_text_to_parse,
};

constexpr std::string_view kProtoExtensions[] = {".proto"};
constexpr PluginRow kProto{
    .debug_name = "ProtoPlugin",
    .id = "proto",
    .extensions = kProtoExtensions,
    .grammar = "proto",
    .extract = proto_extract,
    .grammar_gaps = proto_grammar_gaps,
};

constexpr std::string_view kGraphqlExtensions[] = {".graphql", ".gql", ".graphqls"};
constexpr PluginRow kGraphql{
    .debug_name = "GraphqlPlugin",
    .id = "graphql",
    .extensions = kGraphqlExtensions,
    .grammar = "graphql",
    .extract = graphql_extract,
    .grammar_gaps = graphql_grammar_gaps,
};

constexpr std::string_view kOpenApiExtensions[] = {".yaml", ".yml", ".json"};
// JSON is parsed with the YAML grammar, which works because YAML's flow syntax covers JSON. No
// `.grammar_gaps` is given here or in the AsyncAPI row; every other row names one.
constexpr PluginRow kOpenApi{
    .debug_name = "OpenApiPlugin",
    .id = "openapi",
    .extensions = kOpenApiExtensions,
    .grammar = "yaml",
    .extract = openapi_extract,
};

// The same three extensions as the OpenAPI row, the only ones in this table that two rows share.
// OpenAPI stands earlier in `kRows`, so by extension alone `api.yaml` goes to it; choosing
// AsyncAPI takes something more than the extension.
constexpr std::string_view kAsyncApiExtensions[] = {".yaml", ".yml", ".json"};
// Uses the same "yaml" grammar as the OpenAPI row, so a thread that parses for both plugins keeps
// one parser slot for them. What sets the two apart is the id and the extract function.
constexpr PluginRow kAsyncApi{
    .debug_name = "AsyncApiPlugin",
    .id = "asyncapi",
    .extensions = kAsyncApiExtensions,
    .grammar = "yaml",
    .extract = asyncapi_extract,
};

constexpr std::string_view kLeanExtensions[] = {".lean"};
constexpr PluginRow kLean{
    .debug_name = "LeanPlugin",
    .id = "lean",
    .extensions = kLeanExtensions,
    .grammar = "lean",
    .extract = lean_extract,
    .grammar_gaps = lean_grammar_gaps,
};

// Holds pointers, so the rows are not copied and each keeps one address for the whole run. A row
// defined above but missing here is never served. Before inserting or moving an entry, check
// whether its extensions or interpreter names also occur in another row, since the position then
// decides who gets the file.
constexpr const PluginRow* kRows[] = {
    &kRust,
    &kPython,
    &kKivy,
    &kJavaScript,
    &kTypeScript,
    &kGo,
    &kJava,
    &kKotlin,
    &kC,
    &kCpp,
    &kCSharp,
    &kBash,
    &kRuby,
    &kSwift,
    &kLua,
    &kPhp,
    &kDart,
    &kScala,
    &kHcl,
    &kZig,
    &kObjc,
    &kR,
    &kGroovy,
    &kJulia,
    &kPerl,
    &kElixir,
    &kErlang,
    &kFortran,
    &kClojure,
    &kHaskell,
    &kOcaml,
    &kPowerShell,
    &kSolidity,
    &kFsharp,
    &kStarlark,
    &kCmake,
    &kNix,
    &kVerilog,
    &kVhdl,
    &kAsm,
    &kSmithy,
    &kProto,
    &kGraphql,
    &kOpenApi,
    &kAsyncApi,
    &kLean,
};
// Adding a plugin takes three steps: define the row, list it in `kRows`, and raise `kPluginCount`;
// doing just one of the last two stops the build. It compares counts alone, so 46 entries with one
// row listed twice and another forgotten would still pass, as would two entries swapped.
static_assert(std::size(kRows) == kPluginCount);

}  // namespace

// The one way into the table from outside, as the anonymous namespace hides the rest. The span
// views a constant array with static storage, so it never dangles, callers may keep it or the row
// pointers, and any thread may read it at any time, even during the start-up of other files.
std::span<const PluginRow* const> plugin_rows() { return kRows; }

}  // namespace qov
