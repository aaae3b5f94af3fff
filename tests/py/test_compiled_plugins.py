"""Assembly, Swift, Scala, Dart, Groovy, Zig, OCaml and F# files through `analyze`: for each
language a small two-file tree whose callables come out with their kinds and start lines,
and whose calls resolve within the file and across the two files."""
import json

import pytest

import _qov
from trees import write_tree

# language -> (files, {qualified name: (kind, start line)}, {(caller, callee)} that must resolve)
TREES = {
    "asm": (
        {
            "src/start.s": "  .globl main\nmain:\n  call helper\n  call util_fn\n  ret\nhelper:\n  ret\n",
            "src/util.S": "  .globl util_fn\nutil_fn:\n  jmp helper\n",
        },
        {"main": ("function", 2), "helper": ("function", 6), "util_fn": ("function", 2)},
        # Files link through the labels they declare global; helper is start.s's own.
        {("main", "helper"), ("main", "util_fn")},
    ),
    "swift": (
        {
            "Sources/App/main.swift": (
                "import Util\n"
                "struct App {\n"
                "    init() { setup() }\n"
                "    func setup() { self.load(); format(1) }\n"
                "    func load() {}\n"
                "}\n"
            ),
            "Sources/Util/Format.swift": "func format(_ x: Int) {}\n",
        },
        {"App.init": ("constructor", 3), "App.setup": ("method", 4), "App.load": ("method", 5),
         "format": ("function", 1)},
        {("App.init", "App.setup"), ("App.setup", "App.load"), ("App.setup", "format")},
    ),
    "scala": (
        {
            "src/main/scala/app/Main.scala": (
                "package app\n"
                "import util.Format._\n"
                "object Main {\n"
                "  def run(): Unit = { helper(); render(1) }\n"
                "  def helper(): Unit = {}\n"
                "}\n"
            ),
            "src/main/scala/util/Format.scala": "package util\nobject Format {\n  def render(x: Int): String = x.toString\n}\n",
        },
        {"Main::run": ("function", 4), "Main::helper": ("function", 5), "Format::render": ("function", 3)},
        {("Main::run", "Main::helper"), ("Main::run", "Format::render")},
    ),
    "dart": (
        {
            "lib/main.dart": (
                "import 'util.dart';\n"
                "class App {\n"
                "  void run() { helper(); render(1); }\n"
                "  void helper() {}\n"
                "}\n"
            ),
            "lib/util.dart": "String render(int x) {\n  return '$x';\n}\n",
        },
        {"App::run": ("method", 3), "App::helper": ("method", 4), "render": ("function", 1)},
        {("App::run", "App::helper"), ("App::run", "render")},
    ),
    "groovy": (
        {
            "src/app/Main.groovy": (
                "package app\n"
                "import util.Format\n"
                "class Main {\n"
                "    void run() { helper(); Format.render(1) }\n"
                "    void helper() {}\n"
                "}\n"
            ),
            "src/util/Format.groovy": "package util\nclass Format {\n    static String render(int x) { x }\n}\n",
        },
        {"app.Main.run": ("method", 4), "app.Main.helper": ("method", 5), "util.Format.render": ("method", 3)},
        {("app.Main.run", "app.Main.helper"), ("app.Main.run", "util.Format.render")},
    ),
    "zig": (
        {
            "src/main.zig": (
                "const util = @import(\"util.zig\");\n"
                "pub fn main() void {\n"
                "    helper();\n"
                "    util.render(1);\n"
                "}\n"
                "fn helper() void {}\n"
            ),
            "src/util.zig": "pub fn render(x: u32) void {\n    _ = x;\n}\n",
        },
        {"main": ("function", 2), "helper": ("function", 6), "render": ("function", 1)},
        {("main", "helper"), ("main", "render")},
    ),
    "ocaml": (
        {
            "src/main.ml": "open Util\nlet helper () = ()\nlet run () =\n  helper ();\n  render 1\n",
            "src/util.ml": "let render x = print_int x\n",
        },
        {"helper": ("function", 2), "run": ("function", 3), "render": ("function", 1)},
        {("run", "helper"), ("run", "render")},
    ),
    "fsharp": (
        {
            "src/Main.fs": "module Main\nopen Util\nlet helper () = ()\nlet run () =\n    helper ()\n    render 1\n",
            "src/Util.fs": "module Util\nlet render x = printfn \"%d\" x\n",
        },
        {"helper": ("function", 3), "run": ("function", 4), "render": ("function", 2)},
        {("run", "helper"), ("run", "render")},
    ),
}


@pytest.mark.parametrize("language", sorted(TREES))
def test_two_file_tree(tmp_path, language):
    files, callables, calls = TREES[language]
    graph = _qov.analyze(write_tree(tmp_path, files))
    found = {c.qualified_name: (c.kind, c.start_line) for c in graph.callables
             if not c.synthetic and c.language == language}
    assert found == callables
    by_id = {c.id: c.qualified_name for c in graph.callables}
    edges = {(by_id.get(e.src), by_id.get(e.dst)) for e in graph.edges}
    assert calls <= edges


def test_assembly_labels_on_instruction_lines_and_global_calls(tmp_path):
    # An instruction written on its label's own line belongs to that label (a numeric local
    # label's to the label before it); a call to another file reaches only a label that file
    # declares global.
    root = write_tree(tmp_path, {
        "a.s": ("  .globl copy\n"
                "copy: call helper\n"
                "next:  call local\n"
                "1:  call helper\n"
                "  call hidden\n"
                "  jnz 1b\n"
                "local:\n"
                "  ret\n"),
        "b.s": "  .globl helper\nhelper:\n  ret\nhidden:\n  ret\n",
    })
    graph = _qov.analyze(root)
    by_id = {c.id: c for c in graph.callables}
    assert sorted((c.qualified_name, c.start_line) for c in graph.callables) == [
        ("copy", 2), ("helper", 2), ("hidden", 4), ("local", 7), ("next", 3)]
    edges = {(by_id[e.src].qualified_name, by_id[e.dst].qualified_name) for e in graph.edges}
    assert edges == {("copy", "helper"), ("next", "local"), ("next", "helper")}


def test_swift_files_of_a_module_see_each_other(tmp_path):
    # No import between files of one module: a function and a type of the other file.
    root = write_tree(tmp_path, {
        "Sources/App/Run.swift": "func run() {\n    helper()\n    let w = Widget(size: 1)\n    w.draw()\n}\n",
        "Sources/App/Widget.swift": ("func helper() {}\n"
                                     "struct Widget {\n    init(size: Int) {}\n    func draw() {}\n}\n"),
    })
    graph = _qov.analyze(root)
    by_id = {c.id: c.qualified_name for c in graph.callables}
    assert {by_id[e.dst] for e in graph.edges if by_id.get(e.src) == "run"} >= {"helper", "Widget.init"}


def test_swift_bare_calls_reach_the_callers_own_type_family(tmp_path):
    # Cut down from rnmapbox-maps, expo-image and capacitor: a bare call in a method reaches
    # the members of the method's type, of its bases (also a base whose methods all sit in
    # extensions, and a protocol refined in the same file) and of the types derived from it,
    # never a member of an unrelated type: that one is what a base outside the tree provides.
    # Classes that share only NSObject are no family for a call on a value of unknown type.
    root = write_tree(tmp_path, {
        "ios/Base.swift": (
            "open class MapComponentBase: UIView {\n  func withMapView(_ callback: @escaping (MapView) -> Void) {}\n}\n"
            "open class MapAndMapViewBase: UIView {\n  func withMapView(_ callback: @escaping (MapView) -> Void) {}\n}\n"
            "class RNMapView: UIView {\n  func withMapView(callback: @escaping (MapView) -> Void) {}\n}\n"
            "class Layer: UIView {\n  func hasSource() -> Bool { true }\n}\n"
            "class SkyLayer: Layer {\n  override func hasSource() -> Bool { false }\n}\n"
            "class VectorLayer: Layer {}\n"
        ),
        "ios/Camera.swift": (
            "class Camera: MapAndMapViewBase {\n  func move() {\n    withMapView { map in }\n  }\n}\n"
            "class SymbolLayer: VectorLayer {\n  func setCommonOptions() {\n    _ = hasSource()\n  }\n}\n"
        ),
        "ios/Coders.swift": (
            "final class WebPCoder: NSObject {\n  func animatedImageFrame(at index: UInt) -> UIImage? { nil }\n"
            "  func canDecode(from data: Data?) -> Bool { true }\n}\n"
            "final class PSDCoder: NSObject {\n  func canDecode(from data: Data?) -> Bool { true }\n}\n"
            "final class Frames: SDAnimatedImage {\n  func first() {\n    _ = animatedImageFrame(at: 0)\n  }\n}\n"
        ),
        "ios/AnimatedImage.swift": (
            "final class AnimatedImage: SDAnimatedImage {\n  func preloadAllFrames() {\n"
            "    _ = animatedImageFrame(at: 0)\n  }\n}\n"
            "final class SVGCoder: NSObject {\n  private let coder = SDImageSVGCoder.shared\n"
            "  func check(_ data: Data?) -> Bool {\n    return coder.canDecode(from: data)\n  }\n}\n"
        ),
        "ios/Config.swift": (
            "class InstanceConfiguration: NSObject {\n  func getString(_ key: String) -> String? { nil }\n}\n"
            "class PluginConfig: NSObject {\n  func getString(_ key: String, _ d: String? = nil) -> String? { nil }\n}\n"
        ),
        "ios/JSTypes.swift": (
            "public protocol StringBox {\n  func getString(_ key: String, _ d: String) -> String\n"
            "  func getString(_ key: String) -> String?\n}\n"
            "extension StringBox {\n  public func getString(_ key: String, _ d: String) -> String {\n"
            "    return getString(key) ?? d\n  }\n}\n"
            "public protocol BoolBox {\n  func getBool(_ key: String) -> Bool?\n}\n"
            "public protocol ValueBox: BoolBox,\n    StringBox {\n  var all: [String: Any] { get }\n}\n"
            "extension ValueBox {\n  public func getString(_ key: String) -> String? { nil }\n}\n"
        ),
    })
    graph = _qov.analyze(root)
    by_id = {c.id: c.qualified_name for c in graph.callables}
    reached = {}
    for e in graph.edges:
        reached.setdefault(by_id[e.src], set()).add(by_id[e.dst])
    assert {caller: reached.get(caller, set()) for caller in (
        "Camera.move", "SymbolLayer.setCommonOptions", "AnimatedImage.preloadAllFrames", "Frames.first",
        "SVGCoder.check", "StringBox.getString")} == {
        "Camera.move": {"MapAndMapViewBase.withMapView"},
        "SymbolLayer.setCommonOptions": {"Layer.hasSource"},
        "AnimatedImage.preloadAllFrames": set(),
        "Frames.first": set(),
        "SVGCoder.check": set(),
        "StringBox.getString": {"ValueBox.getString"},
    }


def test_swift_receivers_of_declared_types(tmp_path):
    # Cut down from a camera library: a property's or a constant's declared or constructed
    # class decides which same-named method a call reaches, whatever the variable is called;
    # a class outside the tree (String) reaches none of the tree's; a subscript is no call; a
    # value of no known type named after a class (video) reaches that class's method of several.
    root = write_tree(tmp_path, {
        "ios/Promise.swift": "class Promise {\n  func reject(error: Int) {}\n  func resolve() {}\n}\n",
        "ios/Callback.swift": "class Callback {\n  func reject(error: Int) {}\n  func resolve() {}\n}\n",
        "ios/Store.swift": "class FileStore {\n  func url(for key: String) -> Int { 0 }\n  func count() -> Int { 0 }\n}\n",
        "ios/Items.swift": "func items(_ at: Int) -> Int { 0 }\n",
        "ios/Video.swift": "struct Video {\n  func toJSValue() -> Int { 0 }\n}\n",
        "ios/Code.swift": "struct Code {\n  func toJSValue() -> Int { 0 }\n}\n",
        "ios/Delegate.swift": (
            "class Delegate {\n"
            "  private let promise: Promise\n"
            "  private let sink: Promise\n"
            "  var name: String?\n"
            "  func done(js: Int) {\n"
            "    promise.reject(error: 1)\n"                      # 6
            "    self.promise.resolve()\n"                        # 7
            "    sink.reject(error: 2)\n"                         # 8
            "    self.sink.resolve()\n"                           # 9
            "    let callback = Callback(js)\n"
            "    callback.resolve()\n"                            # 11
            "    let cb = Callback(js)\n"
            "    cb.reject(error: 3)\n"                           # 13
            "    let url = \"a/b\"\n"
            "    _ = String(url[url.startIndex...])\n"
            "    let list = [1]\n"
            "    _ = items[0] + list[0]\n"
            "    _ = name?.count()\n"
            "    record { video in callback.resolve(video.toJSValue()) }\n"  # 19
            "  }\n"
            "}\n"
        ),
    })
    graph = _qov.analyze(root)
    by_id = {c.id: c.qualified_name for c in graph.callables}
    assert {(e.site_line, by_id[e.dst]) for e in graph.edges if by_id.get(e.src) == "Delegate.done"} == {
        (6, "Promise.reject"), (7, "Promise.resolve"), (8, "Promise.reject"), (9, "Promise.resolve"),
        (11, "Callback.resolve"), (13, "Callback.reject"), (19, "Video.toJSValue")}


def test_swift_argument_labels_choose_the_overload(tmp_path):
    # Labels are part of a Swift function's name: of overloads taking as many arguments, the
    # call reaches the one whose labels it writes (defaults may be left out, a variadic
    # parameter takes every unlabelled argument, a trailing closure fills the last one); a
    # call whose labels no candidate takes (a framework's view(forReactTag:)) reaches none; of
    # overloads with the same labels, a string literal picks the one taking a String.
    root = write_tree(tmp_path, {
        "ios/FileUtils.swift": (
            "struct FileUtils {\n"
            "  static func getFilePath(customDirectory: String, fileExtension: String) -> String { \"\" }\n"
            "  static func getFilePath(fileExtension: String) -> String { \"\" }\n"
            "  static func log(_ items: Any..., separator: String = \" \") {}\n"
            "  static func log(level: Int, message: String) {}\n"
            "  static func run(_ name: String, then done: () -> Void) {}\n"
            "  static func run(_ name: String) {}\n"
            "  static func fail(_ code: String, _ message: String?) {}\n"
            "  static func fail(_ code: String, _ error: Error) {}\n"
            "  static func save(_ data: Int, compress: Bool = false, to path: String) {}\n"
            "  static func save(_ data: Int, as name: String) {}\n"
            "  static func open(_ path: String, mode: Int) {}\n"
            "  static func open(_ path: String) {}\n"
            "}\n"
        ),
        "ios/KeyPath.swift": (
            "struct KeyPath {\n"
            "  init(_ string: String) {}\n"
            "  init(segments: [String]) {}\n"
            "  init(stringLiteral value: String) { self.init(value) }\n"
            "}\n"
        ),
        "ios/Manager.swift": "class Manager {\n  func view() -> Int { 0 }\n}\n",
        "ios/Take.swift": (
            "func take(dir: String) {\n"
            "  _ = FileUtils.getFilePath(customDirectory: dir, fileExtension: \"jpg\")\n"
            "  _ = KeyPath(dir)\n"
            "  FileUtils.log(\"a\", 1, 2)\n"
            "  FileUtils.run(dir) { }\n"
            "  _ = bridge.uiManager.view(forReactTag: 1)\n"
            "  FileUtils.fail(dir, \"no country\")\n"
            "  FileUtils.save(1, to: dir)\n"
            "  FileUtils.open(dir)\n"
            "}\n"
        ),
    })
    graph = _qov.analyze(root)
    by_id = {c.id: c for c in graph.callables}
    reached = {(by_id[e.src].qualified_name, by_id[e.dst].signature_hint.split("{")[0].strip())
               for e in graph.edges if e.src in by_id and e.dst in by_id}
    assert {d for s, d in reached if s == "take"} == {
        "static func getFilePath(customDirectory: String, fileExtension: String) -> String",
        "init(_ string: String)",
        "static func log(_ items: Any..., separator: String = \" \")",
        "static func run(_ name: String, then done: () -> Void)",
        "static func fail(_ code: String, _ message: String?)",
        "static func save(_ data: Int, compress: Bool = false, to path: String)",
        "static func open(_ path: String)",
    }
    assert {d for s, d in reached if s == "KeyPath.init"} == {"init(_ string: String)"}


def test_swift_argument_types_results_and_receivers_choose_the_overload(tmp_path):
    # Cut down from rnmapbox-maps: of overloads with the same labels, the one whose parameter
    # types the arguments have (a parameter's declared type, `&layer` included, a constant
    # made by `T(...)` or declared, a cast, a number literal; an exact type before a
    # conversion to an optional one); the one whose result the call's result is given to; on
    # a type named outright its static overload, on a value its instance one.
    root = write_tree(tmp_path, {
        "ios/Logger.swift": (
            "class Logger {\n"
            "  static func log(level: Int, message: String, error: Error? = nil) {}\n"
            "  func log(level: Int, message: String) {}\n"
            "  static func tag(_ s: String, into: Int) {}\n"
            "  static func tag(_ s: String, onto: Int) {}\n"
            "}\n"
        ),
        "ios/Style.swift": (
            "class Style {\n"                                                          # 1
            "  func setIntensity(_ layer: inout Light, value: Int) {}\n"               # 2
            "  func setIntensity(_ layer: inout Snow, value: Int) {}\n"                # 3
            "  func setIntensity(_ layer: inout Rain, value: Int) {}\n"                # 4
            "  func scale(_ by: Double) {}\n"                                          # 5
            "  func scale(_ by: Int) {}\n"                                             # 6
            "  func parse(_ shape: String) throws -> Source {}\n"                      # 7
            "  func parse(_ shape: String) throws -> Feature {}\n"                     # 8
            "  func parse(_ shape: String?) throws -> Shape {}\n"                      # 9
            "  func lightLayer(layer: inout Light, json: String, any: Any) {\n"        # 10
            "    setIntensity(&layer, value: 1)\n"                                     # 11
            "    var snow = Snow()\n"                                                  # 12
            "    setIntensity(&snow, value: 1)\n"                                      # 13
            "    setIntensity(any as Rain, value: 1)\n"                                # 14
            "    scale(2)\n"                                                           # 15
            "    let cluster: Feature = try parse(json)\n"                             # 16
            "    Logger.log(level: 1, message: \"x\")\n"                               # 17
            "    let logger = Logger()\n"                                              # 18
            "    logger.log(level: 1, message: \"y\")\n"                               # 19
            "    wrap(json)\n"                                                         # 20
            "  }\n"                                                                    # 21
            "  func wrap(_ s: String?) {}\n"                                           # 22
            "  func wrap(_ s: String) {}\n"                                            # 23
            "  func fill(color: Color, alpha: Double = 1) {}\n"                        # 24
            "  func fill(color: String) {}\n"                                          # 25
            "  func paint(_ name: String?) {\n"                                        # 26
            "    let c = Color()\n"                                                    # 27
            "    fill(color: c)\n"                                                     # 28
            "    guard let name = name else { return }\n"                              # 29
            "    wrap(name)\n"                                                         # 30
            "    Logger.tag(\"a\", into: 1)\n"                                          # 31
            "    Logger.tag(\"a\", onto: 1)\n"                                          # 32
            "    resolve()\n"                                                          # 33
            "  }\n"                                                                    # 34
            "  func resolve() {}\n"                                                    # 35
            "  func resolve(_ data: [String: Any] = [:]) {}\n"                         # 36
            "  func resolve<T>(\n    with data: T,\n"                                   # 37
            "    fail: (Error) -> String = { _ in \"x\" }\n  ) {}\n"
            "}\n"
        ),
    })
    graph = _qov.analyze(root)
    by_id = {c.id: c for c in graph.callables}
    reached = {(e.site_line, by_id[e.dst].signature_hint.split("{")[0].strip())
               for e in graph.edges if by_id[e.src].qualified_name == "Style.lightLayer"}
    assert reached == {
        (11, "func setIntensity(_ layer: inout Light, value: Int)"),
        (13, "func setIntensity(_ layer: inout Snow, value: Int)"),
        (14, "func setIntensity(_ layer: inout Rain, value: Int)"),
        (15, "func scale(_ by: Int)"),
        (16, "func parse(_ shape: String) throws -> Feature"),
        (17, "static func log(level: Int, message: String, error: Error? = nil)"),
        (19, "func log(level: Int, message: String)"),
        (20, "func wrap(_ s: String)"),
    }
    # A labelled argument's type picks by the parameter its label names; an optional
    # parameter passed on is the value unwrapped under its name; calls of one name with the
    # same argument types but other labels name other functions, in another file too; of
    # overloads that take a call, the one that leaves no parameter to its default (and one
    # whose closure default holds an arrow is read to its end: it takes no call without
    # `with:`).
    assert {(e.site_line, by_id[e.dst].signature_hint.split("{")[0].strip())
            for e in graph.edges if by_id[e.src].qualified_name == "Style.paint"} == {
        (28, "func fill(color: Color, alpha: Double = 1)"),
        (30, "func wrap(_ s: String)"),
        (31, "static func tag(_ s: String, into: Int)"),
        (32, "static func tag(_ s: String, onto: Int)"),
        (33, "func resolve()"),
    }


def test_assembly_label_called_from_c(tmp_path):
    root = write_tree(tmp_path, {
        "src/main.c": "int asm_add(int a, int b);\nint main(void) { return asm_add(1, 2); }\n",
        "src/add.s": "  .globl asm_add\nasm_add:\n  lea eax, [rdi + rsi]\n  ret\n",
    })
    graph = _qov.analyze(root)
    by_id = {c.id: c for c in graph.callables}
    edges = [(by_id[e.src].qualified_name, by_id[e.dst].qualified_name, by_id[e.dst].language, e.via)
             for e in graph.edges if e.src in by_id and e.dst in by_id]
    assert ("main", "asm_add", "asm", "ffi") in edges


def test_numeric_local_labels_are_jumps_inside_their_file(tmp_path):
    # Cut down from an x86 copy loop: `1:` and `2:` are local labels, defined again in the
    # next function and in the other file; `jnz 1b` and `jz 2f` are jumps to the nearest one.
    loop = ("  .globl copy_bytes\n"            # 1
            "copy_bytes:\n"                     # 2
            "1:  movb (%rsi), %al\n"            # 3
            "  testb %al, %al\n"                # 4
            "  jz 2f\n"                         # 5
            "  call step\n"                     # 6
            "  jnz 1b\n"                        # 7
            "2:  ret\n"                         # 8
            "step:\n"                           # 9
            "1:  jmp 1f\n"                      # 10
            "1:  ret\n")                        # 11
    graph = _qov.analyze(write_tree(tmp_path, {
        "arch/copy.S": loop,
        "arch/other.S": "other:\n1:  dec %ecx\n  jnz 1b\n  ret\n",
        "main.c": "void copy_bytes(void);\nint main(void) { copy_bytes(); return 0; }\n",
    }))
    labels = {c.qualified_name: (c.start_line, c.end_line) for c in graph.callables if c.language == "asm"}
    # No callable for a numeric label: the function it sits in runs on to the next named label.
    assert labels == {"copy_bytes": (2, 9), "step": (9, 12), "other": (1, 5)}
    names = {c.id: c.qualified_name for c in graph.callables}
    edges = {(names[e.src], names[e.dst]) for e in graph.edges}
    assert edges == {("main", "copy_bytes"), ("copy_bytes", "step")}


def test_assembly_label_of_every_port_called_from_c(tmp_path):
    # Cut down from the kernel: `nop` is a label in each port's assembly, and C code of one
    # port calls it. The call reaches its own port's label; a caller outside every port, with
    # no nearer label than the others, reaches none of them rather than all six.
    ports = ["alpha", "arm", "mips", "sparc", "x86", "riscv"]
    tree = {f"arch/{port}/lib/nop.S": "  .globl nop\nnop:\n  ret\n" for port in ports}
    tree["arch/sparc/kernel/pcic.c"] = "void nop(void);\nint pcic_read(void) { nop(); return 0; }\n"
    tree["drivers/pci/probe.c"] = "void nop(void);\nint probe(void) { nop(); return 0; }\n"
    graph = _qov.analyze(write_tree(tmp_path, tree))
    files = {f.id: f.path for f in graph.files}
    by_id = {c.id: c for c in graph.callables}
    reached = sorted((by_id[e.src].qualified_name, files[by_id[e.dst].file].parent.parent.name)
                     for e in graph.edges if by_id[e.dst].language == "asm")
    assert reached == [("pcic_read", "sparc")]


@pytest.mark.parametrize("drivers, caller, ports_reached", [
    # Cut down from the kernel: `ac97_ctrl->ops->reset(...)` in sound/ac97/bus.c reached five
    # C functions named reset and, past the cap of 5, two assembly labels `reset` as well.
    (5, "sound/ac97/bus.c", []),
    (3, "sound/ac97/bus.c", ["arm64", "xtensa"]),
    # Past the cap with both labels, the caller's own port's label still fits.
    (4, "arch/arm64/kvm/reset.c", ["arm64"]),
])
def test_assembly_labels_join_a_calls_c_functions_within_the_cap(tmp_path, drivers, caller, ports_reached):
    tree = {f"drivers/d{i}/core.c": f"static int reset(int x) {{ return x + {i}; }}\n" for i in range(drivers)}
    tree["arch/arm64/kvm/hyp/hyp-init.S"] = "  .globl reset\nreset:\n  ret\n"
    tree["arch/xtensa/boot/bootstrap.S"] = "  .globl reset\nreset:\n  ret\n"
    tree[caller] = ("struct ops { int (*reset)(int); };\nstruct ctrl { struct ops *ops; };\n"
                    "int bus_reset(struct ctrl *ac97_ctrl) { return ac97_ctrl->ops->reset(1); }\n")
    graph = _qov.analyze(write_tree(tmp_path, tree))
    files = {f.id: f.path for f in graph.files}
    by_id = {c.id: c for c in graph.callables}
    targets = [by_id[e.dst] for e in graph.edges if by_id[e.src].qualified_name == "bus_reset"]
    assert sum(t.language == "c" for t in targets) == drivers
    reached = sorted(next(p for p in ("arm64", "xtensa") if p in files[t.file].parts)
                     for t in targets if t.language == "asm")
    assert reached == ports_reached
    assert len(targets) <= 5


def test_ocaml_bindings_after_a_module_end_belong_to_the_enclosing_one(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, {"src/a.ml": (
        "module Inner = struct\n"                      # 1
        "  let helper x = x + 1\n"                     # 2
        "  module Deep = struct\n"                     # 3
        "    let deep () = helper 2\n"                 # 4
        "  end\n"                                      # 5
        "  let after_deep () = Deep.deep ()\n"         # 6
        "end\n"                                        # 7
        "\n"                                           # 8
        "let helper y = Inner.helper y\n"              # 9
        "let run () = helper 3\n"                      # 10
    )}))
    found = {c.qualified_name: c.start_line for c in graph.callables if c.language == "ocaml"}
    assert found == {"Inner::helper": 2, "Deep::deep": 4, "Inner::after_deep": 6, "helper": 9, "run": 10}


def test_an_ocaml_interface_is_read_with_the_interface_grammar(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, {
        "src/queue.mli": (
            "(** A queue. *)\n"
            "type 'a t\n"
            "val create : unit -> 'a t\n"
            "val push : 'a -> 'a t -> unit\n"
            "val contents : 'a t -> Buffer.t\n"
            "module Iter : sig\n"
            "  val iter : ('a -> unit) -> 'a t -> unit\n"
            "end\n"
        ),
        "src/queue.ml": "let create () = ref []\nlet push x q = q := x :: !q\n",
    }))
    status = {f.path.name: f.parse_status for f in graph.files}
    assert status == {"queue.mli": "ok", "queue.ml": "ok"}
    assert sorted(c.qualified_name for c in graph.callables if c.language == "ocaml") == ["create", "push"]
    doc = json.loads(graph.to_json())
    # No stray call sites (named `val`, say) come out of the value specifications.
    assert [u["name"] for u in doc["unresolved"]] == []


def test_dart_bare_calls_reach_the_callers_own_class(tmp_path):
    # Two classes of one file with methods of one name: a bare `build()` inside a class is
    # that class's own method (a class's members are in scope in its bodies), not a fan-out
    # over both that the name alone leaves undecided; a top-level function stays reachable.
    graph = _qov.analyze(write_tree(tmp_path, {"lib/w.dart": (
        "class Card {\n"
        "  int render() { return build(); }\n"
        "  int build() => 1;\n"
        "}\n"
        "class Panel {\n"
        "  int render() => build() + helper();\n"
        "  int build() => 2;\n"
        "}\n"
        "int helper() => 3;\n"
    )}))
    lines = {c.id: (c.qualified_name, c.start_line) for c in graph.callables}
    assert {(lines[e.src], lines[e.dst]) for e in graph.edges} == {
        (("Card::render", 2), ("Card::build", 3)),
        (("Panel::render", 6), ("Panel::build", 7)),
        (("Panel::render", 6), ("helper", 9)),
    }
