// Prints candidate names of a JVM language's library, one a line, read by reflection from
// the library's jars (on the class path) and the JDK (through the jrt file system):
//
//   java -cp JARS DeriveJvmLibrary.java STEP...
//
// where each STEP is one of
//   types:JAR:PACKAGE      public top-level types of PACKAGE found in JAR (an object's class
//                          Foo$ counts as Foo; other names holding '$' are left out)
//   jdk-types:PACKAGE      the same for a java.base package
//   methods:CLASS          public method names of CLASS (names holding '$' left out)
//   static-methods:CLASS   public static method names of CLASS
//   fields:CLASS:PREFIX    names of CLASS's static fields that start with PREFIX, without it,
//                          lower-cased
// in the order given. derive_scala.py and derive_groovy.py run it.
import java.lang.reflect.Field;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.net.URI;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Enumeration;
import java.util.List;
import java.util.TreeSet;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;
import java.util.stream.Stream;

public class DeriveJvmLibrary {
  static ClassLoader loader = DeriveJvmLibrary.class.getClassLoader();

  static void addType(TreeSet<String> out, String pkg, String simple) {
    String name = simple.endsWith("$") ? simple.substring(0, simple.length() - 1) : simple;
    if (name.isEmpty() || name.contains("$") || name.equals("package") || name.equals("package-info")) return;
    try {
      Class<?> c = Class.forName(pkg + "." + simple, false, loader);
      if (Modifier.isPublic(c.getModifiers())) out.add(name);
    } catch (Throwable e) {
      // A class that cannot be loaded here is not offered.
    }
  }

  static List<String> jarTypes(String jar, String pkg) throws Exception {
    TreeSet<String> out = new TreeSet<>();
    String dir = pkg.replace('.', '/') + "/";
    try (JarFile file = new JarFile(jar)) {
      for (Enumeration<JarEntry> e = file.entries(); e.hasMoreElements();) {
        String entry = e.nextElement().getName();
        if (!entry.startsWith(dir) || !entry.endsWith(".class")) continue;
        String rest = entry.substring(dir.length(), entry.length() - ".class".length());
        if (!rest.contains("/")) addType(out, pkg, rest);
      }
    }
    return new ArrayList<>(out);
  }

  static List<String> jdkTypes(String pkg) throws Exception {
    TreeSet<String> out = new TreeSet<>();
    Path dir = FileSystems.getFileSystem(URI.create("jrt:/")).getPath("/modules/java.base/" + pkg.replace('.', '/'));
    try (Stream<Path> files = Files.list(dir)) {
      for (Path p : (Iterable<Path>) files::iterator) {
        String f = p.getFileName().toString();
        if (f.endsWith(".class")) addType(out, pkg, f.substring(0, f.length() - ".class".length()));
      }
    }
    return new ArrayList<>(out);
  }

  static List<String> methods(String cls, boolean staticOnly) throws Exception {
    TreeSet<String> out = new TreeSet<>();
    for (Method m : Class.forName(cls, false, loader).getMethods()) {
      if (m.getName().contains("$") || m.isSynthetic()) continue;
      if (staticOnly && !Modifier.isStatic(m.getModifiers())) continue;
      out.add(m.getName());
    }
    return new ArrayList<>(out);
  }

  static List<String> fields(String cls, String prefix) throws Exception {
    TreeSet<String> out = new TreeSet<>();
    for (Field f : Class.forName(cls, false, loader).getFields()) {
      if (Modifier.isStatic(f.getModifiers()) && f.getName().startsWith(prefix)) {
        out.add(f.getName().substring(prefix.length()).toLowerCase());
      }
    }
    return new ArrayList<>(out);
  }

  public static void main(String[] args) throws Exception {
    for (String step : args) {
      String[] p = step.split(":");
      List<String> names = switch (p[0]) {
        case "types" -> jarTypes(p[1], p[2]);
        case "jdk-types" -> jdkTypes(p[1]);
        case "methods" -> methods(p[1], false);
        case "static-methods" -> methods(p[1], true);
        case "fields" -> fields(p[1], p[2]);
        default -> throw new IllegalArgumentException("unknown step " + step);
      };
      for (String n : names) System.out.println(n);
    }
  }
}
