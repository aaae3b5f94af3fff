"""The export-marker links across languages, end to end: a callable that carries an export
marker is reached from the callables of its name in the caller languages its binding family
admits, and from no other; import-side markers link nothing. One row per family."""
import json

import pytest

import _qov
from trees import write_tree

RUST_TOML = "[package]\nname = 'core'\nversion = '0.1.0'\n"

# A callable named `ping` in each caller language.
CALLERS = {
    "c": ("callers/ping.c", "int ping(void) { return 0; }\n"),
    "cpp": ("callers/ping.cpp", "int ping() { return 0; }\n"),
    "objc": ("callers/ping.m", "#import <Foundation/Foundation.h>\nint ping(void) { return 0; }\n"),
    "javascript": ("callers/ping.js", "function ping() { return 0; }\n"),
    "typescript": ("callers/ping.ts", "function ping(): number { return 0; }\n"),
    "python": ("callers/ping.py", "def ping():\n    return 0\n"),
    "kotlin": ("callers/Ping.kt", "fun ping(): Int = 0\n"),
    "java": ("callers/Ping.java", "class Ping {\n    static int ping() { return 0; }\n}\n"),
    "rust": ("other/src/lib.rs", "pub fn ping() -> i32 { 0 }\n"),
}


def rust_export(attribute):
    return {"core/Cargo.toml": RUST_TOML,
            "core/src/lib.rs": f"{attribute}\npub fn ping() -> i32 {{\n    0\n}}\n",
            "other/Cargo.toml": RUST_TOML.replace("core", "other")}


# (family, the tree of the marked callable, its language, caller languages that link,
# caller languages that do not)
FAMILIES = [
    ("c-abi", rust_export("#[no_mangle]"), "rust", ["c", "cpp", "objc"], ["javascript", "python", "rust"]),
    ("c-abi", rust_export("#[export_name = \"ping\"]"), "rust", ["c"], ["typescript"]),
    ("c-abi", {"Ping.cs": ("using System.Runtime.InteropServices;\nclass Ping {\n"
                           "    [UnmanagedCallersOnly(EntryPoint = \"ping\")]\n"
                           "    public static int ping() { return 0; }\n}\n")},
     "csharp", ["cpp", "objc"], ["python", "typescript"]),
    ("napi", rust_export("#[napi]"), "rust", ["javascript", "typescript"], ["python", "c", "rust"]),
    ("pyo3", rust_export("#[pyfunction]"), "rust", ["python"], ["javascript", "c", "rust"]),
    ("wasm-bindgen", rust_export("#[wasm_bindgen(js_name = ping)]"), "rust", ["typescript", "javascript", "python"],
     ["rust"]),
    ("uniffi", rust_export("#[uniffi::export]"), "rust", ["kotlin", "python"], ["rust"]),
    ("jni", {"native/ping.c": "#include <jni.h>\nJNIEXPORT jint JNICALL ping(JNIEnv *env) {\n    return 0;\n}\n"},
     "c", ["java", "kotlin"], ["c"]),
    ("jni", {"native/ping.cpp": "#include <jni.h>\nextern \"C\" JNIEXPORT jint JNICALL ping(JNIEnv *env) {\n    return 0;\n}\n"},
     "cpp", ["java", "kotlin"], ["cpp"]),
]


def ffi_rows(graph):
    """(caller language, marked callable's language, family) of every export-marker edge."""
    doc = json.loads(graph.to_json())
    nodes = doc["callables"]
    return sorted((nodes[e["src"]]["language"], nodes[e["dst"]]["language"], e["via"]["family"])
                  for e in doc["edges"]
                  if e["via"]["kind"] == "ffi" and e["resolver"] == "ffi-linker" and e["site_line"] == 0)


@pytest.mark.parametrize("family, marked, marked_language, linked, not_linked", FAMILIES,
                         ids=["c-abi", "c-abi-export-name", "c-abi-csharp", "napi", "pyo3", "wasm-bindgen", "uniffi", "jni", "jni-cpp"])
def test_each_family_admits_its_caller_languages(tmp_path, family, marked, marked_language, linked, not_linked):
    files = dict(marked)
    for language in linked + not_linked:
        path, text = CALLERS[language]
        files[path] = text
    graph = _qov.analyze(write_tree(tmp_path, files))
    assert ffi_rows(graph) == sorted((language, marked_language, family) for language in linked)


@pytest.mark.parametrize("marked, attribute", [
    ({"Ping.java": "class Ping {\n    static native int ping();\n}\n"}, "native"),             # jni
    ({"Ping.cs": ("using System.Runtime.InteropServices;\nclass Ping {\n"
                  "    [DllImport(\"core\")]\n    static extern int ping();\n}\n")}, 'DllImport("core")'),  # pinvoke
    ({"core/Cargo.toml": RUST_TOML,
      "core/src/lib.rs": "#[link(name = \"m\")]\npub fn ping() -> i32 {\n    0\n}\n"}, '#[link(name = "m")]'),  # c-abi
], ids=["native", "dllimport", "link"])
def test_import_side_markers_link_nothing(tmp_path, marked, attribute):
    files = dict(marked)
    for language in ("c", "python", "javascript", "kotlin"):
        path, text = CALLERS[language]
        files[path] = text
    graph = _qov.analyze(write_tree(tmp_path, files))
    assert [c.attributes for c in graph.callables if c.simple_name == "ping" and attribute in c.attributes]
    assert ffi_rows(graph) == []
