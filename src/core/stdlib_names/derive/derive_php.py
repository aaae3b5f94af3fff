#!/usr/bin/env python3
"""php.txt from the PHP command-line interpreter on the PATH, through its reflection of the
loaded extensions: the language constructs that read like calls (written here, as PHP does
not list them), the functions of Core, the classes and interfaces of Core, SPL, json and
date, the array and string functions of the standard extension, the functions of json,
pcre and ctype, then the rest of the standard extension."""

import subprocess

from listfile import write_list

# Constructs that code writes like function calls; the language's own keywords, not
# functions, so no extension lists them.
CONSTRUCTS = ["isset", "empty", "unset", "echo", "print", "list", "array", "die", "exit",
              "include", "include_once", "require", "require_once", "eval"]

PHP = r"""
$names = [];
$fns = function ($e) { return array_map(fn ($f) => $f->getName(), (new ReflectionExtension($e))->getFunctions()); };
$names = array_merge($names, array_values($fns('Core')));
foreach (['Core', 'SPL', 'json', 'date'] as $e) $names = array_merge($names, (new ReflectionExtension($e))->getClassNames());
$standard = array_values($fns('standard'));
$names = array_merge($names, array_filter($standard, fn ($f) => str_starts_with($f, 'array') || in_array($f, ['count', 'sort', 'usort', 'ksort', 'in_array', 'range', 'compact', 'extract'])));
$names = array_merge($names, array_filter($standard, fn ($f) => str_starts_with($f, 'str') || str_contains($f, 'trim') || str_starts_with($f, 'implode') || str_starts_with($f, 'explode') || str_starts_with($f, 'sprintf')));
foreach (['json', 'pcre', 'ctype'] as $e) $names = array_merge($names, array_values($fns($e)));
$names = array_merge($names, $standard);
echo implode("\n", $names), "\n";
"""


def main():
    out = subprocess.run(["php", "-r", PHP], check=True, capture_output=True, text=True).stdout
    write_list("php", CONSTRUCTS + out.split("\n"), required=(
        "strlen", "count", "array_map", "json_encode", "isset", "ArrayObject", "Countable"))


if __name__ == "__main__":
    main()
