// Prints java.txt's candidate names, one a line, in order of priority: the public top-level
// types of java.lang and java.util, the public methods of the most used classes, then the
// public top-level types of further java.base packages. Run with the JDK whose library the
// list describes: java DeriveJava.java > names (derive_java.py does this).
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.net.URI;
import java.nio.file.FileSystem;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.TreeSet;
import java.util.stream.Stream;

public class DeriveJava {
  static final String[] FIRST_PACKAGES = {"java.lang", "java.util"};
  static final String[] METHOD_CLASSES = {
      "java.lang.String", "java.lang.Object", "java.util.Arrays", "java.util.Collections",
      "java.util.List", "java.util.Map", "java.util.Optional", "java.util.stream.Stream",
      "java.util.stream.Collectors", "java.lang.System", "java.lang.Math", "java.lang.Integer",
      "java.lang.StringBuilder", "java.util.Objects", "java.nio.file.Files", "java.lang.Thread"};
  static final String[] LATER_PACKAGES = {
      "java.util.function", "java.util.stream", "java.io", "java.nio.file", "java.time",
      "java.util.concurrent", "java.util.regex", "java.math", "java.net", "java.nio.charset"};

  static List<String> types(FileSystem jrt, String pkg) throws Exception {
    Path dir = jrt.getPath("/modules/java.base/" + pkg.replace('.', '/'));
    TreeSet<String> names = new TreeSet<>();
    try (Stream<Path> files = Files.list(dir)) {
      for (Path p : (Iterable<Path>) files::iterator) {
        String file = p.getFileName().toString();
        if (!file.endsWith(".class") || file.contains("$") || file.equals("package-info.class")) continue;
        String name = file.substring(0, file.length() - ".class".length());
        Class<?> c = Class.forName(pkg + "." + name, false, ClassLoader.getSystemClassLoader());
        if (Modifier.isPublic(c.getModifiers())) names.add(name);
      }
    }
    return new ArrayList<>(names);
  }

  static List<String> methods(String className) throws Exception {
    TreeSet<String> names = new TreeSet<>();
    for (Method m : Class.forName(className).getMethods()) {
      if (Modifier.isPublic(m.getModifiers()) && !m.isSynthetic()) names.add(m.getName());
    }
    return new ArrayList<>(names);
  }

  public static void main(String[] args) throws Exception {
    FileSystem jrt = FileSystems.getFileSystem(URI.create("jrt:/"));
    List<String> out = new ArrayList<>();
    for (String pkg : FIRST_PACKAGES) out.addAll(types(jrt, pkg));
    for (String c : METHOD_CLASSES) out.addAll(methods(c));
    for (String pkg : LATER_PACKAGES) out.addAll(types(jrt, pkg));
    for (String name : out) System.out.println(name);
  }
}
