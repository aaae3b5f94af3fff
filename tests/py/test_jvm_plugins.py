"""Java, Kotlin and Scala files through `analyze`: the callables their plugins find (qualified by the
package, with kinds and lines) and the calls that resolve between them."""
import collections

import _qov
from trees import write_tree

JAVA = (
    "package com.acme.shop;\n"                                # 1
    "import java.util.List;\n"                                # 2
    "public class Order extends Base {\n"                     # 3
    "    public Order() { validate(); }\n"                    # 4
    "    @Deprecated(since = \"2\")\n"                        # 5
    "    public void pay() { validate(); }\n"                 # 6
    "    private static native long handle();\n"              # 7
    "    void validate() {}\n"                                # 8
    "}\n"                                                     # 9
)

KOTLIN = (
    "package com.acme\n"                                      # 1
    "class Repo {\n"                                          # 2
    "    @Suppress(\"unused\")\n"                             # 3
    "    private fun find() = load()\n"                       # 4
    "    internal fun load() {}\n"                            # 5
    "}\n"                                                     # 6
    "fun String.shout() = uppercase()\n"                      # 7
)


def test_java_and_kotlin_callables_and_edges(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, {"src/Order.java": JAVA, "src/Repo.kt": KOTLIN}))
    found = {c.qualified_name: c for c in graph.callables if not c.synthetic}
    got = {name: (c.language, c.kind, c.start_line) for name, c in found.items()}
    assert got == {
        "com.acme.shop.Order.Order": ("java", "constructor", 4),
        # A declaration starts at its annotations.
        "com.acme.shop.Order.pay": ("java", "method", 5),
        "com.acme.shop.Order.handle": ("java", "method", 7),
        "com.acme.shop.Order.validate": ("java", "method", 8),
        "com.acme.Repo": ("kotlin", "constructor", 2),
        "com.acme.Repo.find": ("kotlin", "method", 3),
        "com.acme.Repo.load": ("kotlin", "method", 5),
        "com.acme.shout": ("kotlin", "method", 7),
    }
    assert "native" in found["com.acme.shop.Order.handle"].attributes
    by_id = {c.id: c.qualified_name for c in graph.callables}
    edges = {(by_id[e.src], by_id[e.dst]) for e in graph.edges}
    assert ("com.acme.shop.Order.pay", "com.acme.shop.Order.validate") in edges
    assert ("com.acme.Repo.find", "com.acme.Repo.load") in edges


# Two callables each declare `store` with a type of their own; each call goes to its own type.
# A Kotlin class property declared below the method that reads it still types the receiver.
LOCAL_TYPES = {
    "src/Shop.java": (
        "package shop;\n"
        "class FileStore { void save() {} }\n"
        "class MemStore { void save() {} }\n"
        "class Shop {\n"
        "    void a() { FileStore store = open(); store.save(); }\n"
        "    void b() { MemStore store = new MemStore(); store.save(); }\n"
        "    void c() { Runnable r = new Runnable() { public void run() { store.save(); } };\n"
        "        FileStore store = open(); }\n"
        "}\n"
    ),
    "src/Repo.kt": (
        "package repo\n"
        "class DiskLog { fun write() {} }\n"
        "class NetLog { fun write() {} }\n"
        "class Repo {\n"
        "    fun a() { log.write() }\n"
        "    fun b() { val log = NetLog(); log.write() }\n"
        "    private val log = DiskLog()\n"
        "}\n"
    ),
}


def test_local_types_stay_in_their_callable(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, LOCAL_TYPES))
    by_id = {c.id: c.qualified_name for c in graph.callables}
    typed = {(by_id[e.src], by_id[e.dst]) for e in graph.edges
             if by_id[e.dst].endswith((".save", ".write")) and e.confidence == "high"}
    # `store` in the anonymous class is declared below it: no type, so no certain target.
    assert typed == {
        ("shop.Shop.a", "shop.FileStore.save"),
        ("shop.Shop.b", "shop.MemStore.save"),
        ("repo.Repo.a", "repo.DiskLog.write"),
        ("repo.Repo.b", "repo.NetLog.write"),
    }


# A bare Java call names a method of the caller's class, a class around it or a base; a call on
# an object names no static method. Utils's static methods share their names with both.
BARE_JAVA = {
    "src/lib/Utils.java": (
        "package lib;\n"
        "public class Utils {\n"
        "    public static Class<?> getClass(String name) { return null; }\n"
        "    public static String getName(Object o) { return null; }\n"
        "}\n"
    ),
    "src/lib/Base.java": "package lib;\npublic class Base {\n    protected void prepare() {}\n}\n",
    "src/app/Format.java": (
        "package app;\n"
        "import lib.Base;\n"
        "class Format extends Base {\n"
        "    boolean same(Object o) { prepare(); return getClass() == o.getClass(); }\n"
        "    String label(Object o) { return o.getClass().getName(); }\n"
        "}\n"
    ),
}


def test_bare_and_object_calls_keep_to_java_scopes(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, BARE_JAVA))
    by_id = {c.id: c.qualified_name for c in graph.callables}
    assert {(by_id[e.src], by_id[e.dst]) for e in graph.edges} == {("app.Format.same", "lib.Base.prepare")}


def test_attributes_written_before_a_definition(tmp_path):
    # Decorators and annotations that are siblings before the definition belong to it, the
    # run right before it only; many definitions in one file are found at the cost of one
    # walk (the search for a node's siblings cost their number for each).
    files = {
        "a.ts": "class C {\n  @Get('/a') @Auth() one() {}\n  two() {}\n  @Post('/b')\n  three() {}\n}\n",
        "O.scala": "object O {\n  @deprecated def f = 1\n  @inline @tailrec def g(x: Int): Int = x\n  def h = 2\n}\n",
        "H.groovy": ("package demo\n\nclass Hello {\n    @Override\n    String greet(String name) {\n        return name\n"
                     "    }\n    @A\n    @B\n    String m(String x) {\n        return x\n    }\n"
                     "    String n(String x) {\n        return x\n    }\n}\n"),
    }
    graph = _qov.analyze(write_tree(tmp_path, files))
    got = {c.qualified_name: list(c.attributes) for c in graph.callables if not c.synthetic}
    assert {name: attrs for name, attrs in got.items() if attrs} == {
        "C.one": ["@Get('/a')", "@Auth()"], "C.three": ["@Post('/b')"],
        "O::f": ["@deprecated"], "O::g": ["@inline", "@tailrec"],
        "demo.Hello.greet": ["@Override"], "demo.Hello.m": ["@A", "@B"],
    }


def test_kotlin_constructs_of_a_multiplatform_io_library(tmp_path):
    # Cut down from a multiplatform I/O library: `actual` after an annotation or another
    # modifier in a primary constructor, and `when` entries that start with `in`.
    graph = _qov.analyze(write_tree(tmp_path, {
        "okio/ForwardingSource.kt": (
            "package okio\n"                                                   # 1
            "actual abstract class ForwardingSource actual constructor(\n"     # 2
            "  @get:JvmName(\"delegate\")\n"                                   # 3
            "  actual val delegate: Source,\n"                                 # 4
            "  internal actual val name: String,\n"                            # 5
            ") : Source {\n"                                                   # 6
            "  actual override fun read(sink: Buffer): Long = delegate.read(sink)\n"  # 7
            "  fun close() = delegate.close()\n"                               # 8
            "}\n"                                                              # 9
        ),
        "okio/Hex.kt": (
            "package okio\n"                                                   # 1
            "private fun decodeHexDigit(c: Char): Int {\n"                     # 2
            "  return when (c) {\n"                                            # 3
            "    in '0'..'9' -> c - '0'\n"                                     # 4
            "    in 'a'..'f' -> c - 'a' + 10\n"                                # 5
            "    else -> fail(c)\n"                                            # 6
            "  }\n"                                                            # 7
            "}\n"                                                              # 8
            "private fun fail(c: Char): Int = throw IllegalArgumentException(\"$c\")\n"  # 9
        ),
    }))
    assert {f.path.name: f.parse_status for f in graph.files} == {"ForwardingSource.kt": "ok", "Hex.kt": "ok"}
    found = {c.qualified_name: (c.kind, c.start_line) for c in graph.callables if not c.synthetic}
    assert found == {
        "okio.ForwardingSource": ("constructor", 2),
        "okio.ForwardingSource.read": ("method", 7),
        "okio.ForwardingSource.close": ("method", 8),
        "okio.decodeHexDigit": ("method", 2),
        "okio.fail": ("method", 9),
    }
    by_id = {c.id: c.qualified_name for c in graph.callables}
    assert ("okio.decodeHexDigit", "okio.fail") in {(by_id[e.src], by_id[e.dst]) for e in graph.edges}


def test_kotlin_primary_constructor_on_its_own_line(tmp_path):
    # Cut down from the same library: the primary constructor starts the line after the class
    # header, after a comment or none; every method kept its class only when the header and
    # the constructor shared a line. An unsigned binary literal broke the function around it.
    graph = _qov.analyze(write_tree(tmp_path, {
        "okio/ByteString.kt": (
            "package okio\n"                                                   # 1
            "open class ByteString\n"                                          # 2
            "// Trusted internal constructor doesn't clone data.\n"           # 3
            "internal constructor(data: ByteArray) : Comparable<ByteString> {\n"  # 4
            "  fun size(): Int = 0\n"                                          # 5
            "  fun hex(): String = size().toString()\n"                        # 6
            "}\n"                                                              # 7
            "class DeflaterSink\n"                                             # 8
            "/**\n"                                                            # 9
            " * Shares a buffer with its trusted caller.\n"                    # 10
            " */\n"                                                            # 11
            "internal constructor(\n"                                          # 12
            "  private val sink: Sink,\n"                                      # 13
            ") {\n"                                                            # 14
            "  fun close() = flush()\n"                                        # 15
            "  fun flush() {}\n"                                               # 16
            "}\n"                                                              # 17
            "class Path\n"                                                     # 18
            "@Inject private constructor(val bytes: ByteString) {\n"           # 19
            "  fun mode() = mkdir(0b111111111u)\n"                             # 20
            "  fun mkdir(m: UInt) = 1\n"                                       # 21
            "}\n"                                                              # 22
        ),
        "okio/Buffer.kt": (
            "package okio\n"                                                   # 1
            "class Buffer {\n"                                                 # 2
            "  val size: Long\n"                                               # 3
            "  constructor(size: Long) { this.size = size }\n"                 # 4
            "  fun clear() = 1\n"                                              # 5
            "}\n"                                                              # 6
        ),
    }))
    assert {f.path.name: f.parse_status for f in graph.files} == {"ByteString.kt": "ok", "Buffer.kt": "ok"}
    found = {c.qualified_name: (c.kind, c.start_line, c.end_line) for c in graph.callables if not c.synthetic}
    assert found == {
        "okio.ByteString": ("constructor", 2, 7),
        "okio.ByteString.size": ("method", 5, 5),
        "okio.ByteString.hex": ("method", 6, 6),
        "okio.DeflaterSink": ("constructor", 8, 17),
        "okio.DeflaterSink.close": ("method", 15, 15),
        "okio.DeflaterSink.flush": ("method", 16, 16),
        "okio.Path": ("constructor", 18, 22),
        "okio.Path.mode": ("method", 20, 20),
        "okio.Path.mkdir": ("method", 21, 21),
        "okio.Buffer": ("constructor", 2, 6),
        "okio.Buffer.clear": ("method", 5, 5),
    }
    by_id = {c.id: c.qualified_name for c in graph.callables}
    edges = {(by_id[e.src], by_id[e.dst]) for e in graph.edges}
    assert {("okio.ByteString.hex", "okio.ByteString.size"), ("okio.DeflaterSink.close", "okio.DeflaterSink.flush"),
            ("okio.Path.mode", "okio.Path.mkdir")} <= edges


# Cut from commons-lang3 and commons-text. Two interfaces named FailableRunnable: a receiver of
# that type is the one the file imports, else the one of the caller's package. A bare call in a
# class that defines the method goes to that class's own overloads, not to the interface it
# implements or a sibling class, and to the overrides of its subclasses. The declared type of a
# field, a for-each variable or a catch parameter types it; a String or a JDK-typed receiver
# reaches no method of the tree, and a call on an object no static method (annotations before
# the modifiers included); `cls` is no name of the object itself, and a Boolean parameter is no
# object of the tree; `this.m()` names what `m()` would, `super.m()` a method of the bases
# (none of the tree for a JDK base). Of overloads, those that take the call's argument count.
TYPES_IN_REACH = {
    "src/a/Functions.java": (
        "package a;\n"
        "public class Functions {\n"
        "    public interface FailableRunnable<T extends Throwable> { void run() throws T; }\n"
        "}\n"
    ),
    "src/a/function/FailableRunnable.java": (
        "package a.function;\n"
        "public interface FailableRunnable<E extends Throwable> { void run() throws E; }\n"
    ),
    "src/a/function/Failable.java": (
        "package a.function;\n"
        "import java.util.Objects;\n"
        "public class Failable {\n"
        "    static void tryWith(FailableRunnable<? extends Throwable> action) throws Throwable { action.run(); }\n"
        "}\n"
    ),
    "src/b/Use.java": (
        "package b;\n"
        "import a.Functions.FailableRunnable;\n"
        "class Use {\n"
        "    void go(FailableRunnable<Exception> r) throws Exception { r.run(); }\n"
        "}\n"
    ),
    "src/t/Printer.java": (
        "package t;\n"
        "class Printer {\n"
        "    interface NumberRule { void appendTo(StringBuilder b, int v); }\n"
        "    static class MonthField implements NumberRule {\n"
        "        public void appendTo(StringBuilder b, java.util.Calendar c) { appendTo(b, c.get(2) + 1); }\n"
        "        public final void appendTo(StringBuilder b, int v) { b.append(v); }\n"
        "    }\n"
        "    static class DayField implements NumberRule {\n"
        "        public void appendTo(StringBuilder b, int v) { b.append(v); }\n"
        "    }\n"
        "    public int length() { return 0; }\n"
        "    static int size(String source) { return source.length(); }\n"
        "    void start(StringBuilder b) { appendFieldStart(b); }\n"
        "    void appendFieldStart(StringBuilder b) {}\n"
        "    static class JsonPrinter extends Printer {\n"
        "        void appendFieldStart(StringBuilder b) {}\n"
        "    }\n"
        "    String render(String s) { return s; }\n"
        "    String render(java.util.Map<String, Integer> m, int width) { return render(\"\" + m); }\n"
        "    String render(String s, Object... args) { return s; }\n"
        "}\n"
    ),
}


TYPES_IN_REACH.update({
    "src/u/Arrays2.java": (
        "package u;\n"
        "public class Arrays2 {\n"
        "    public static boolean isEmpty(int[] a) { return a.length == 0; }\n"
        "    public static boolean isEmpty(int[] a, int from) { return false; }\n"
        "}\n"
    ),
    "src/b/Q.java": "package b;\nimport u.Arrays2;\nclass Q {\n    boolean e(int[] xs) { return Arrays2.isEmpty(xs); }\n}\n",
    "src/t/Style.java": "package t;\nclass Style extends Printer {\n    int width() { return this.length(); }\n}\n",
    "src/t/Failure.java": (
        "package t;\n"
        "class Failure extends RuntimeException {\n"
        "    String raw() { return super.getMessage(); }\n"
        "}\n"
    ),
    "src/t/Format.java": (
        "package t;\n"
        "import java.util.concurrent.ScheduledFuture;\n"
        "class Format {\n"
        "    private final Printer printer = new Printer();\n"
        "    private ScheduledFuture<?> task;\n"
        "    int size() { return printer.length(); }\n"
        "    void stop() { task.cancel(false); }\n"
        "    Class<?> component(Class<?>[] types) { return types[0].getComponentType(); }\n"
        "    String show(Printer p) { return p.render(null, 2 /* width */); }\n"
        "    int sizes(java.util.List<Printer> ps) { int n = 0; for (Printer each : ps) { n += each.length(); } return n; }\n"
        "    void fail() { try { stop(); } catch (IllegalStateException failure) { failure.cancel(true); } }\n"
        "}\n"
    ),
    "src/t/Futures.java": (
        "package t;\n"
        "class Futures {\n"
        "    static final class ConstantFuture {\n"
        "        public boolean cancel(boolean b) { return false; }\n"
        "        public int length() { return 1; }\n"
        "        public String getMessage() { return null; }\n"
        "    }\n"
        "    @SuppressWarnings(\"unchecked\")\n"
        "    public static <T> Class<T> getComponentType(final Class<T[]> cls) { return null; }\n"
        "    static String getSimpleName(Class<?> cls, String valueIfNull) { return cls.getSimpleName(); }\n"
        "    static String getSimpleName(Object object) { return null; }\n"
        "    static Object first(java.util.List<Class<?>> all) { return all.stream().map(cls -> cls.getSimpleName()); }\n"
        "    static int toInteger(final Boolean bool) { return bool.booleanValue() ? 1 : 0; }\n"
        "    boolean booleanValue() { return true; }\n"
        "}\n"
    ),
})


def test_receiver_types_and_bare_calls_in_reach(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, TYPES_IN_REACH))
    by_id = {c.id: c.qualified_name for c in graph.callables}
    assert {(by_id[e.src], by_id[e.dst]) for e in graph.edges} == {
        ("a.function.Failable.tryWith", "a.function.FailableRunnable.run"),
        ("b.Use.go", "a.Functions.FailableRunnable.run"),
        ("t.Printer.MonthField.appendTo", "t.Printer.MonthField.appendTo"),
        ("t.Printer.start", "t.Printer.appendFieldStart"),
        ("t.Printer.start", "t.Printer.JsonPrinter.appendFieldStart"),
        ("t.Format.size", "t.Printer.length"),
        ("t.Format.show", "t.Printer.render"),
        ("t.Format.sizes", "t.Printer.length"),
        ("t.Format.fail", "t.Format.stop"),
        ("t.Style.width", "t.Printer.length"),
        ("b.Q.e", "u.Arrays2.isEmpty"),
        ("t.Printer.render", "t.Printer.render"),
    }
    # Overloads by the argument count and types: `render(null, 2)` takes the two-parameter one
    # (an int goes to an int without the varargs one's boxing and expansion); `render("" + m)`
    # the one-parameter one, which a varargs one declaring the same first parameter never beats.
    lines = {c.id: c.start_line for c in graph.callables}
    render = {(by_id[e.src], lines[e.src], lines[e.dst]) for e in graph.edges if by_id[e.dst] == "t.Printer.render"}
    assert render == {("t.Format.show", 9, 19), ("t.Printer.render", 19, 18)}
    # `Arrays2.isEmpty(xs)` through the import: the one-parameter member of the set.
    assert {lines[e.dst] for e in graph.edges if by_id[e.dst] == "u.Arrays2.isEmpty"} == {3}


# Cut down from a coroutines library and an HTTP client. A receiver whose declared type is
# no class of the tree (a parameter, a nullable property, a local set from `?:`, a qualified
# or built-in type) reaches none of the tree's same-named methods; one of a type of the tree
# reaches that type's method (through a chain of declared results, or a property the primary
# constructor declares), or the extension function declared on it. A bare call reaches the
# caller's class, never another class's method (the standard check()), nor a function when a
# parameter of that name is called; a top-level function of the package in another file is
# in reach, a file-private one of another file is not. `super.m()` reaches the base's m, or
# nothing when the base is not of the tree. A value made by a function the tree does not
# declare (`atomic(0)`) is of no type of the tree; an overload deprecated as hidden is called
# by no source.
KOTLIN_RECEIVERS = {
    "kx/JobSupport.kt": (
        "package kx\n"
        "class JobSupport {\n"
        "    fun join() {}\n"
        "    fun add(index: Int, e: Any) {}\n"
        "    fun complete(v: Any): Boolean = true\n"
        "}\n"
        "interface DisposableHandle\n"
        "interface Job\n"
        "internal fun Job.disposeOnCompletion(handle: DisposableHandle): DisposableHandle = handle\n"
        "fun <T, R> transform(value: T): R? = null\n"
    ),
    "kx/Probes.kt": (
        "package kx\n"
        "import java.util.concurrent.CompletableFuture\n"
        "class Probes {\n"
        "    private var cleaner: Thread? = null\n"
        "    fun stop() { val thread = cleaner ?: return; thread.join() }\n"
        "    fun seal(list: ArrayList<Throwable>, cause: Throwable) { list.add(0, cause) }\n"
        "    fun finish(future: CompletableFuture<Any>, other: java.util.concurrent.Future<Any>) { future.complete(1); other.join() }\n"
        "    fun parse(s: String) { s.complete(2) }\n"
        "    fun <T, R> map(value: T, transform: (T) -> R): R = transform(value)\n"
        "    fun dispose(job: Job, h: DisposableHandle) { job.disposeOnCompletion(h) }\n"
        "    fun boot() { bootstrap() }\n"
        "}\n"
    ),
    "kx/Boot.kt": "package kx\nfun bootstrap() {}\n",
    "kx/State.kt": (
        "package kx\n"
        "import kotlinx.atomicfu.atomic\n"
        "import kx.debug.*\n"
        "class StateFlowImpl {\n"
        "    fun compareAndSet(expect: Int, update: Int) = true\n"
        "}\n"
        "class Counter {\n"
        "    private val state = atomic(0)\n"
        "    fun cas() { state.compareAndSet(0, 1) }\n"
        "}\n"
        "fun cancellable(): Int = noImpl()\n"
        "fun cancelChildren(cause: Exception? = null) {}\n"
        "@Deprecated(level = DeprecationLevel.HIDDEN, message = \"binary compatibility\")\n"
        "fun cancelChildren(cause: Throwable? = null) {}\n"
        "fun cancel() { cancelChildren(null) }\n"
    ),
    "kx/debug/Weak.kt": "package kx.debug\nprivate fun noImpl(): Nothing = throw Error()\n",
    "kx/Lint.kt": "package kx\ninternal fun noImpl(): Nothing = throw Error()\n",
    "kx/selects/Select.kt": (
        "package kx.selects\n"
        "import kx.DisposableHandle\n"
        "interface SelectInstance {\n"
        "    fun disposeOnCompletion(h: DisposableHandle)\n"
        "}\n"
        "private fun SelectInstance.unregister(h: DisposableHandle) = disposeOnCompletion(h)\n"
        "class OnTimeout {\n"
        "    @Suppress(\"UNUSED_PARAMETER\")\n"
        "    fun register(select: SelectInstance, h: DisposableHandle) { select.disposeOnCompletion(h); select.unregister(h) }\n"
        "}\n"
    ),
    "kx/flow/SafeCollector.kt": (
        "package kx.flow\n"
        "open class ContinuationBase {\n"
        "    open fun releaseIntercepted() {}\n"
        "}\n"
        "class SafeCollector : ContinuationBase() {\n"
        "    override fun releaseIntercepted() { super.releaseIntercepted() }\n"
        "}\n"
        "class Outside : ContinuationImpl() {\n"
        "    override fun releaseIntercepted() { super.releaseIntercepted() }\n"
        "}\n"
    ),
    "ok/Pinner.kt": (
        "package ok\n"
        "class CertificatePinner {\n"
        "    fun check(hostname: String) {}\n"
        "}\n"
        "class Chain {\n"
        "    fun proceed(x: Any?) { check(x != null) }\n"
        "}\n"
        "interface FileSystem {\n"
        "    fun delete(file: String)\n"
        "}\n"
        "class DiskLruCache(internal val fileSystem: FileSystem) {\n"
        "    fun delete() {}\n"
        "    fun initialize() { fileSystem.delete(\"journal\") }\n"
        "}\n"
        "class TaskQueue {\n"
        "    fun execute(name: String, block: () -> Unit) {}\n"
        "}\n"
        "class TaskRunner {\n"
        "    fun newQueue(): TaskQueue = TaskQueue()\n"
        "    class RealBackend {\n"
        "        fun execute(runnable: Runnable) {}\n"
        "    }\n"
        "}\n"
        "class Http2Connection(private val taskRunner: TaskRunner) {\n"
        "    fun headers() { taskRunner.newQueue().execute(\"stream\") { } }\n"
        "}\n"
    ),
}


def test_kotlin_receivers_of_declared_types(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, KOTLIN_RECEIVERS))
    by_id = {c.id: c.qualified_name for c in graph.callables}
    edges = {(by_id[e.src], by_id[e.dst]): e.confidence for e in graph.edges}
    assert set(edges) == {
        ("kx.Probes.dispose", "kx.disposeOnCompletion"),
        ("kx.Probes.boot", "kx.bootstrap"),
        ("kx.selects.OnTimeout.register", "kx.selects.SelectInstance.disposeOnCompletion"),
        ("kx.selects.OnTimeout.register", "kx.selects.unregister"),
        ("kx.selects.unregister", "kx.selects.SelectInstance.disposeOnCompletion"),
        ("kx.flow.SafeCollector.releaseIntercepted", "kx.flow.ContinuationBase.releaseIntercepted"),
        ("ok.DiskLruCache.initialize", "ok.FileSystem.delete"),
        ("ok.Http2Connection.headers", "ok.TaskRunner.newQueue"),
        ("ok.Http2Connection.headers", "ok.TaskQueue.execute"),
        ("ok.TaskRunner.newQueue", "ok.TaskQueue"),
        ("kx.cancellable", "kx.noImpl"),
        ("kx.cancel", "kx.cancelChildren"),
    }
    # Of the package's noImpl and a file-private one of a package the file imports whole, the
    # package's; of two overloads, the one deprecated as hidden is never called.
    lines = {c.id: (c.qualified_name, c.start_line) for c in graph.callables}
    assert {lines[e.dst] for e in graph.edges if by_id[e.src] in ("kx.cancellable", "kx.cancel")} == {
        ("kx.noImpl", 2), ("kx.cancelChildren", 12)}
    # The declared type decides: one method of one type is a certain target.
    assert edges[("ok.DiskLruCache.initialize", "ok.FileSystem.delete")] == "high"
    assert edges[("kx.selects.OnTimeout.register", "kx.selects.SelectInstance.disposeOnCompletion")] == "high"


# Cut down from a coroutines library: an overload taking a java.time.Duration forwards to the
# imported one taking a Long (its argument is a Long by the extension's declared result), never
# to itself; a Long parameter goes to the Long overload, not the Duration one. From a
# serialization library: an extension declared in a class is in reach in that class only, never
# in an unrelated one that declares one of the name for the same receiver type. From an HTTP
# client: a local cast to a class (`chain as RealChain`) is of that class, and `x!!` of x's type.
KOTLIN_ARGUMENTS = {
    "kx/time/Time.kt": (
        "package kx.time\n"
        "import kx.flow.*\n"
        "import java.time.Duration\n"
        "fun <T> Flow<T>.debounce(timeout: Duration): Flow<T> = debounce(timeout.coerceToMillis())\n"
        "suspend fun delay(duration: Duration): Unit = pause(duration.coerceToMillis())\n"
        "private fun Duration.coerceToMillis(): Long = 1L\n"
    ),
    "kx/flow/Delay.kt": (
        "package kx.flow\n"
        "fun <T> Flow<T>.debounce(timeoutMillis: Long): Flow<T> = this\n"
        "suspend fun pause(timeMillis: Long) {}\n"
        "suspend fun pause(duration: java.time.Duration) {}\n"
        "internal fun ticker(delayMillis: Long) { pause(delayMillis); pause(1) }\n"
    ),
    "kx/internal/Chain.kt": (
        "package kx.internal\n"
        "class Exchange { fun flushRequest() {} }\n"
        "class Codec { fun flushRequest() {} }\n"
        "class RealChain(val exchange: Exchange?)\n"
        "class Interceptor { fun intercept(chain: Any) { val realChain = chain as RealChain; val current = realChain.exchange!!; current.flushRequest() } }\n"
    ),
    "kx/internal/Tagged.kt": (
        "package kx.internal\n"
        "public abstract class TaggedEncoder<Tag : Any?> : Encoder, CompositeEncoder {\n"
        "    protected abstract fun SerialDescriptor.getTag(index: Int): Tag\n"
        "    final override fun encodeIntElement(descriptor: SerialDescriptor, index: Int, value: Int): Unit =\n"
        "        encodeTaggedInt(descriptor.getTag(index), value)\n"
        "}\n"
        "public abstract class NamedValueDecoder : TaggedDecoder<String>() {\n"
        "    final override fun SerialDescriptor.getTag(index: Int): String = nested(elementName(this, index))\n"
        "}\n"
        "public abstract class TaggedDecoder<Tag : Any?> : Decoder, CompositeDecoder {\n"
        "    protected abstract fun SerialDescriptor.getTag(index: Int): Tag\n"
        "    final override fun decodeIntElement(descriptor: SerialDescriptor, index: Int): Int =\n"
        "        decodeTaggedInt(descriptor.getTag(index))\n"
        "}\n"
    ),
}


def test_kotlin_overloads_by_argument_types(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, KOTLIN_ARGUMENTS))
    names = {c.id: (c.qualified_name, c.start_line) for c in graph.callables}
    assert {(names[e.src], names[e.dst]) for e in graph.edges} == {
        (("kx.time.debounce", 4), ("kx.time.coerceToMillis", 6)),
        (("kx.time.debounce", 4), ("kx.flow.debounce", 2)),
        (("kx.time.delay", 5), ("kx.time.coerceToMillis", 6)),
        (("kx.time.delay", 5), ("kx.flow.pause", 3)),
        (("kx.flow.ticker", 5), ("kx.flow.pause", 3)),
        (("kx.internal.TaggedEncoder.encodeIntElement", 4), ("kx.internal.TaggedEncoder.getTag", 3)),
        (("kx.internal.TaggedDecoder.decodeIntElement", 12), ("kx.internal.TaggedDecoder.getTag", 11)),
        (("kx.internal.Interceptor.intercept", 5), ("kx.internal.Exchange.flushRequest", 2)),
    }


# Cut down from a JSON library. A field inherited from a base class types its receiver in the
# subclass (JsonParser's close, not the many same-named ones); a receiver of a declared JDK
# type reaches none of the tree's methods; a call on a call's result reaches the method of
# the declared result type; a parameter of the method around an anonymous class types its name
# inside; a bare call in one class never reaches another class of the file.
JAVA_DECLARED = {
    "src/d/JsonParser.java": (
        "package d;\n"
        "public abstract class JsonParser {\n"
        "    public abstract String getText();\n"
        "    public void close() {}\n"
        "}\n"
    ),
    "src/d/JsonParserDelegate.java": (
        "package d;\n"
        "public class JsonParserDelegate extends JsonParser {\n"
        "    protected JsonParser delegate;\n"
        "    public String getText() { return delegate.getText(); }\n"
        "}\n"
    ),
    "src/d/FilteringParserDelegate.java": (
        "package d;\n"
        "public class FilteringParserDelegate extends JsonParserDelegate {\n"
        "    public void close() { delegate.close(); }\n"
        "    public void join(Thread worker) throws Exception { Thread t = worker; t.join(); worker.join(); }\n"
        "}\n"
    ),
    "src/d/Elements.java": (
        "package d;\n"
        "class JsonElement { java.math.BigDecimal getAsBigDecimal() { return null; } }\n"
        "class JsonArray { java.math.BigDecimal getAsBigDecimal() { return null; } void join() {} void close() {} void unpark() {} }\n"
        "class Json {\n"
        "    JsonElement single() { return null; }\n"
        "    java.math.BigDecimal big() { return single().getAsBigDecimal(); }\n"
        "}\n"
        "class Factories {\n"
        "    static Runnable of(final Thread clazz) {\n"
        "        return new Runnable() { public void run() { clazz.unpark(); } };\n"
        "    }\n"
        "}\n"
        "class A { void go() { other(); } }\n"
        "class B { void other() {} }\n"
    ),
}


def test_java_receivers_of_declared_types(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, JAVA_DECLARED))
    by_id = {c.id: c.qualified_name for c in graph.callables}
    edges = {(by_id[e.src], by_id[e.dst]): e.confidence for e in graph.edges}
    assert edges == {
        ("d.JsonParserDelegate.getText", "d.JsonParser.getText"): "high",
        ("d.FilteringParserDelegate.close", "d.JsonParser.close"): "high",
        ("d.Json.big", "d.Json.single"): "high",
        ("d.Json.big", "d.JsonElement.getAsBigDecimal"): "high",
    }


# Cut down from an HTML parser, a JSON library and a JSON streaming library: of overloads that
# take the call's argument count, the one whose parameter types take the arguments' types. A
# local, a parameter (a varargs one is an array), a field, `this` (an enum constant's body is
# its enum), a literal, a cast, an array element, a concatenation, a conditional (a reference
# type on one side names it) and a call's declared result each tell their type; a widening
# conversion beats boxing into a Number, and an Integer goes to a Number before it is unboxed.
JAVA_ARGUMENTS = {
    "src/p/Tok.java": (
        "package p;\n"
        "class Tok {\n"
        "    void emit(char c) {}\n"
        "    void emit(Token t) {}\n"
        "    void emit(String s) {}\n"
        "    void error(String m) {}\n"
        "    void error(TokeniserState s) {}\n"
        "}\n"
    ),
    "src/p/TokeniserState.java": (
        "package p;\n"
        "enum TokeniserState {\n"
        "    Data {\n"
        "        void read(Tok t, CharacterReader r, String... names) {\n"
        "            char c = r.consume();\n"
        "            t.emit(c);\n"
        "            t.error(this);\n"
        "            String tagName = r.consumeTagName();\n"
        "            t.emit(tagName);\n"
        "            t.emit(new Token());\n"
        "            t.emit(\"<\" + 1);\n"
        "            t.emit(names[0]);\n"
        "            t.emit(c == 'a' ? 'b' : c);\n"
        "        }\n"
        "    };\n"
        "}\n"
    ),
    "src/p/NumberOutput.java": (
        "package p;\n"
        "class NumberOutput {\n"
        "    private char[] _outputBuffer;\n"
        "    static int outputInt(int v, char[] b, int off) { return 0; }\n"
        "    static int outputInt(int v, byte[] b, int off) { return 0; }\n"
        "    static int outputLong(long v, byte[] b, int off) { return outputInt((int) v, b, off); }\n"
        "    int write(long v) { return outputLong(v, this._outputBuffer, 0); }\n"
        "    static int outputLong(long v, char[] b, int off) { return 0; }\n"
        "    static String toString(double v) { return toString(v, false); }\n"
        "    static String toString(double v, boolean fast) { return null; }\n"
        "    static String toString(float v, boolean fast) { return null; }\n"
        "}\n"
    ),
    "src/p/Writer.java": (
        "package p;\n"
        "class Writer {\n"
        "    void value(long v) {}\n"
        "    void value(Number n) {}\n"
        "    void value(String s) {}\n"
        "    void value(boolean b) {}\n"
        "    void write(int x, Integer boxed, JsonPrimitive p, float f) {\n"
        "        value(x);\n"
        "        value(boxed);\n"
        "        value(p.isBoolean());\n"
        "        value(NumberOutput.toString(f, true));\n"
        "    }\n"
        "    void more(Boolean b, Object o) {\n"
        "        value(b == null ? \"null\" : b.toString());\n"
        "        o.getClass().getName();\n"
        "    }\n"
        "}\n"
    ),
    "src/p/JsonPrimitive.java": (
        "package p;\n"
        "class JsonPrimitive {\n"
        "    boolean isBoolean() { return true; }\n"
        "    String getName() { return null; }\n"
        "}\n"
    ),
}


def test_java_overloads_by_argument_types(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, JAVA_ARGUMENTS))
    names = {c.id: (c.qualified_name.rsplit(".", 1)[-1], c.start_line) for c in graph.callables}
    picked = collections.defaultdict(set)
    for e in graph.edges:
        picked[(names[e.src][0], e.site_line)].add(names[e.dst])
    assert picked[("read", 6)] == {("emit", 3)}
    assert picked[("read", 7)] == {("error", 7)}
    assert picked[("read", 9)] == {("emit", 5)}
    assert picked[("read", 10)] == {("emit", 4)}
    assert picked[("read", 11)] == {("emit", 5)}
    assert picked[("read", 12)] == {("emit", 5)}
    assert picked[("read", 13)] == {("emit", 3)}
    assert picked[("outputLong", 6)] == {("outputInt", 5)}
    assert picked[("write", 7)] == {("outputLong", 8)}
    assert picked[("toString", 9)] == {("toString", 10)}
    assert picked[("write", 8)] == {("value", 3)}
    assert picked[("write", 9)] == {("value", 4)}
    assert picked[("write", 10)] == {("value", 6), ("isBoolean", 3)}
    assert picked[("write", 11)] == {("value", 5), ("toString", 11)}
    assert picked[("more", 14)] == {("value", 5)}
    # A method no callable of the tree is named after gives a value of a type outside it.
    assert ("more", 15) not in picked


# Cut down from two functional Scala libraries and an actor library. Overloads are told apart by
# their parameter lists, written after type parameters and bounds (`[B >: Byte]`) and holding
# by-name (`=> T`) and function types, and then by the types of the arguments (a parameter's,
# `this`, `x.toString`, a case class's apply `Routee(x)`; a parameter's generic type by its head, `Class[_]` a Class); an imported
# name of an overloaded method names the whole set; a constructor's
# `this(...)` runs another constructor, never itself, nor one whose parameters its named
# arguments do not name; a def declared without a parameter list takes no arguments (`stop(x)`
# applies what it gives, or is another `stop`). A bare call of a parameter, a case class's
# field or a lambda's binding applies that value; one of a local def reaches the def of the
# callable it is called in, never another's of the name; of several classes' methods, the
# caller's own class's. A call on an object reaches the methods of the object named, or of the
# parameter's declared type, in another file of the package too, when one of them takes the
# call's arguments; one on an object of no known type reaches nothing by name alone. A trait's
# methods are its own: a call on a value of the trait's type reaches them, not the same-named
# method of an Ops trait its companion object declares. A bare call names a member of the
# caller's classes and traits or of their bases (a trait that declares no method of its own
# passes its bases on), of an object the file imports, or a top-level def; never a method of
# another class: the `copy` a case class calls is the one the compiler writes for it. A member
# a type declares with no body (abstract, a val) is what a call of its name there runs, not a
# package object's def of the name. Types are told apart by the scopes that name them (a class
# nested in an object is no trait of the same name at the top level), an object from its
# companion class, and an object written with a package from one of another package.
SCALA_CALLS = {
    "src/pekko/Logging.scala": (
        "package pekko\n"
        "object Logging {\n"
        "  def simpleName(obj: AnyRef): String = simpleName(obj.getClass)\n"
        "  def simpleName(clazz: Class[_]): String = \"\"\n"
        "}\n"
    ),
    "src/pekko/EventStream.scala": (
        "package pekko\n"
        "import pekko.Logging.simpleName\n"
        "class EventStream {\n"
        "  def init(): String = simpleName(this)\n"
        "  def apply(name: String, config: Config): Int = 1\n"
        "  def apply(name: String, setup: BootstrapSetup): Int = 2\n"
        "  def create(name: String, config: Config): Int = apply(name, config)\n"
        "  def this(n: Int, m: Int) = this(n)\n"
        "  def this(n: Int) = this(n, n)\n"
        "}\n"
        "class Mailbox(capacity: Int, timeout: Long) {\n"
        "  def this(settings: Settings, config: Config) = this(config.getInt(\"c\"), config.getLong(\"t\"))\n"
        "}\n"
        "final case class BroadcastPool(nrOfInstances: Int) {\n"
        "  def this(config: Config) = this(1)\n"
        "  def this(nr: String) = this(nrOfInstances = nr.length)\n"
        "  def stop = 1\n"
        "  def halt(self: Int): Int = stop(self)\n"
        "}\n"
        "class ConsistentHash {\n"
        "  def gen(c: Class[_]): String = Logging.simpleName(c)\n"
        "  private def hashFor(bytes: Array[Byte]): Int = 0\n"
        "  private def hashFor(string: String): Int = 1\n"
        "  def node(n: Int): Int = hashFor(n.toString)\n"
        "}\n"
        "final case class Routee(path: String)\n"
        "class Router {\n"
        "  def addRoutee(routee: Routee): Int = 1\n"
        "  def addRoutee(ref: ActorRef): Int = 2\n"
        "  def addRoutee(sel: ActorSelection): Int = addRoutee(Routee(sel.path))\n"
        "}\n"
    ),
    "src/pekko/CircuitBreaker.scala": (
        "package pekko\n"
        "class CircuitBreaker {\n"
        "  def withSync[T](body: => T): T = withSync(body, (t: Try[T]) => true)\n"
        "  def withSync[T](body: => T, defineFailureFn: Try[T] => Boolean): T = body\n"
        "  def callWithSync[T](body: Callable[T]): T = withSync(body.call)\n"
        "  def copyToArray[B >: Byte](xs: Array[B]): Int = copyToArray(xs, 0, 1)\n"
        "  def copyToArray[B >: Byte](xs: Array[B], start: Int, len: Int): Int = 0\n"
        "}\n"
    ),
    "src/cats/Eval.scala": (
        "package cats\n"
        "sealed abstract class Eval[A] {\n"
        "  def map(f: Int): Int = f\n"
        "}\n"
        "object Eval {\n"
        "  final class FlatMap[A] extends Eval[A] { def run(): Int = 1 }\n"
        "}\n"
        "final class Always[A](x: Int) extends Eval[A]\n"
        "sealed abstract class Ior {\n"
        "  final def left: Option[Int] = None\n"
        "  def bimap(x: Int): Ior = Ior.left(x)\n"
        "}\n"
        "object Ior {\n"
        "  def left(a: Int): Ior = ???\n"
        "}\n"
    ),
    "src/cats/FlatMap.scala": (
        "package cats\n"
        "import cats.data.Chain\n"
        "trait Apply {\n"
        "  def pure(a: Int): Int\n"
        "}\n"
        "trait FlatMap extends Apply {\n"
        "  def lift(x: Int): Int = pure(x)\n"
        "  def twice(x: Int): Int = map(map(x))\n"
        "  def always(x: Int): Int = Always(x).map(x)\n"
        "  def both(x: Int): Ior = Ior.left(x)\n"
        "}\n"
    ),
    "src/cats/package.scala": (
        "package object cats {\n"
        "  def pure(a: Int): Int = a\n"
        "}\n"
    ),
    "src/pekko/util/OptionConverters.scala": (
        "package pekko.util\n"
        "object OptionConverters {\n"
        "  def toJava(o: Int): Int = scala.jdk.javaapi.OptionConverters.toJava(o)\n"
        "  def wrap(o: Int): Int = pekko.util.OptionConverters.toJava(o)\n"
        "}\n"
    ),
    "src/pekko/util/Use.scala": (
        "package pekko.util\n"
        "object Use {\n"
        "  def out(o: Int): Int = scala.jdk.javaapi.OptionConverters.toJava(o)\n"
        "  def in(o: Int): Int = OptionConverters.toJava(o)\n"
        "  def full(o: Int): Int = pekko.util.OptionConverters.toJava(o)\n"
        "}\n"
    ),
    "src/pekko/Actor.scala": (
        "package pekko\n"
        "trait Actor {\n"
        "  final def sender(): Int = 1\n"
        "}\n"
        "trait UnrestrictedStash extends Actor {\n"
        "  def stash(): Unit = ()\n"
        "}\n"
        "trait Stash extends UnrestrictedStash\n"
    ),
    "src/pekko/Deployer.scala": (
        "package pekko\n"
        "final class Deploy(val path: String) {\n"
        "  def copy(path: String = path): Deploy = new Deploy(path)\n"
        "}\n"
        "class ActorCell {\n"
        "  def sender(): Int = 0\n"
        "  protected def stash(msg: Int): Unit = ()\n"
        "}\n"
    ),
    "src/pekko/util/Helpers.scala": (
        "package pekko.util\n"
        "object Helpers {\n"
        "  def clamp(x: Int): Int = x\n"
        "}\n"
        "class Other { def clamp(x: Int): Int = x }\n"
    ),
    "src/pekko/Backoff.scala": (
        "package pekko\n"
        "import pekko.util.Helpers._\n"
        "final case class BackoffOptionsImpl(reset: Int = 0) {\n"
        "  def withManualReset = copy(reset = 1)\n"
        "}\n"
        "class DnsClient extends Actor with Stash {\n"
        "  def receive(): Int = { stash(); sender() + clamp(2) }\n"
        "}\n"
    ),
    "src/pekko/Router.scala": (
        "package pekko\n"
        "class Router { def route(): Int = clamp(1) }\n"
    ),
    "src/data/Cokleisli.scala": (
        "package data\n"
        "final case class Cokleisli[F[_], A, B](run: F[A] => B) {\n"
        "  def lmap[C](f: C => A): Cokleisli[F, C, B] = Cokleisli(fc => run(fc))\n"
        "}\n"
        "class RepresentableStoreT {\n"
        "  def run(x: Int): Int = x\n"
        "}\n"
        "object Reducible {\n"
        "  def g(a: Int): Int = a\n"
        "}\n"
    ),
    "src/data/Chunk.scala": (
        "package data\n"
        "object Chunk {\n"
        "  final class BitChunkByte {\n"
        "    protected def elementAt(n: Int): Long = 1L\n"
        "  }\n"
        "  final class BitChunkLong {\n"
        "    protected def elementAt(n: Int): Long = 2L\n"
        "    def apply(n: Int): Boolean = elementAt(n) != 0\n"
        "  }\n"
        "}\n"
        "trait Cause {\n"
        "  final def isEmpty: Boolean = {\n"
        "    def loop(c: Int): Boolean = c > 0\n"
        "    loop(1)\n"
        "  }\n"
        "  private def step(c: Int): Int = {\n"
        "    def loop(x: Int): Int = x\n"
        "    loop(c)\n"
        "  }\n"
        "  def bimap(f: Int => Int, g: Int => Int): Int = Seq(1).map { a => g(a) }.head\n"
        "  def stepped(c: Int): Int = {\n"
        "    def next(x: Int): Int = x + 1\n"
        "    next(c)\n"
        "  }\n"
        "  def advance(c: Int): Int = next(c)\n"
        "}\n"
    ),
    "src/data/Functor.scala": (
        "package data\n"
        "trait Functor[F[_]] {\n"
        "  def map[A, B](fa: F[A])(f: A => B): F[B] = ???\n"
        "}\n"
        "object Functor {\n"
        "  trait Ops[F[_], A] { def map[B](f: A => B): F[B] = ??? }\n"
        "}\n"
        "object Use { def lift(functor: Functor[List]): List[Int] = functor.map(List(1))(x => x) }\n"
    ),
    "src/data/User.scala": (
        "package data\n"
        "object User {\n"
        "  def z(r: RepresentableStoreT): Int = r.run(1)\n"
        "  def y(): Int = Reducible.g(1)\n"
        "  def x(v: Vector[Int]): Int = v.run(3)\n"
        "  def w(s: Semigroupal): Int = s.product(1, 2)\n"
        "}\n"
        "class Semigroupal {\n"
        "  def product[B](fb: B): B = fb\n"
        "}\n"
    ),
}


# A local `val` given a type or a `new` object holds that type in its method: `builder.addOne`
# on a ChunkBuilder is ChunkBuilder's (cut down from zio's Chunk), `layer0.flatMap` on a
# declared ZLayer is ZLayer's. Another method's local of the name, and a class of the
# platform's (`new java.lang.StringBuilder`), reach none of the tree's methods.
SCALA_LOCALS = {
    "src/zio/ChunkBuilder.scala": (
        "package zio\n"
        "class ChunkBuilder {\n  def addOne(a: Int): Unit = ()\n  def append(a: Int): Unit = ()\n}\n"
        "class ZLayer {\n  def flatMap(f: Int => Int): ZLayer = this\n  def addOne(a: Int): Unit = ()\n}\n"
    ),
    "src/zio/Chunk.scala": (
        "package zio\n"
        "object Chunk {\n"
        "  def filter(elem: Int): Unit = {\n    val builder = new ChunkBuilder()\n    builder.addOne(elem)\n  }\n"
        "  def mapZIO(self: Any): ZLayer = {\n    val layer0: ZLayer = make()\n    layer0.flatMap(a => a)\n  }\n"
        "  def other(elem: Int): Unit = builder.addOne(elem)\n"
        "  def text(): Unit = {\n    val sb = new java.lang.StringBuilder()\n    sb.append(1)\n  }\n"
        "  def make(): ZLayer = new ZLayer\n"
        "}\n"
    ),
}


def test_scala_locals_typed_by_declaration(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, SCALA_LOCALS))
    names = {c.id: c.qualified_name for c in graph.callables}
    assert {(names[e.src], names[e.dst]) for e in graph.edges} == {
        ("Chunk::filter", "ChunkBuilder::addOne"),
        ("Chunk::mapZIO", "Chunk::make"),
        ("Chunk::mapZIO", "ZLayer::flatMap"),
    }


def test_scala_calls_in_reach(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, SCALA_CALLS))
    names = {c.id: (c.qualified_name, c.start_line) for c in graph.callables}
    assert {(names[e.src], names[e.dst]) for e in graph.edges} == {
        (("Chunk::BitChunkLong::apply", 8), ("Chunk::BitChunkLong::elementAt", 7)),
        (("Cause::isEmpty", 12), ("Cause::loop", 13)),
        (("Cause::step", 16), ("Cause::loop", 17)),
        (("Cause::stepped", 21), ("Cause::next", 22)),
        (("Use::lift", 8), ("Functor::map", 3)),
        (("User::z", 3), ("RepresentableStoreT::run", 6)),
        (("User::y", 4), ("Reducible::g", 9)),
        (("DnsClient::receive", 7), ("UnrestrictedStash::stash", 6)),
        (("DnsClient::receive", 7), ("Actor::sender", 3)),
        (("DnsClient::receive", 7), ("Helpers::clamp", 3)),
        (("Ior::bimap", 11), ("Ior::left", 14)),
        (("FlatMap::always", 9), ("Eval::map", 3)),
        (("FlatMap::both", 10), ("Ior::left", 14)),
        (("OptionConverters::wrap", 4), ("OptionConverters::toJava", 3)),
        (("Use::in", 4), ("OptionConverters::toJava", 3)),
        (("Use::full", 5), ("OptionConverters::toJava", 3)),
        (("CircuitBreaker::withSync", 3), ("CircuitBreaker::withSync", 4)),
        (("CircuitBreaker::callWithSync", 5), ("CircuitBreaker::withSync", 3)),
        (("CircuitBreaker::copyToArray", 6), ("CircuitBreaker::copyToArray", 7)),
        (("Logging::simpleName", 3), ("Logging::simpleName", 4)),
        (("EventStream::init", 4), ("Logging::simpleName", 3)),
        (("EventStream::create", 7), ("EventStream::apply", 5)),
        (("EventStream::this", 8), ("EventStream::this", 9)),
        (("EventStream::this", 9), ("EventStream::this", 8)),
        (("ConsistentHash::gen", 21), ("Logging::simpleName", 4)),
        (("ConsistentHash::node", 24), ("ConsistentHash::hashFor", 23)),
        (("Router::addRoutee", 30), ("Router::addRoutee", 28)),
    }
