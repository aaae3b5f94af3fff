#!/usr/bin/env python3
"""ruby.txt from the Ruby interpreter on the PATH: the methods of Kernel and BasicObject, the
class-body methods of Module (attr_accessor, include, ...), the top-level constants (classes,
modules, ARGV, STDIN, ...), then the instance methods of the core classes and modules that
calls name most, operators and the ? and ! forms included."""

import subprocess

from listfile import write_list

RUBY = r"""
names = []
names += Kernel.private_instance_methods + Kernel.instance_methods + BasicObject.instance_methods
names += Module.private_instance_methods(false) + Module.instance_methods(false)
names += Object.constants.reject { |c| c.to_s.start_with?("RUBY") || c.to_s.start_with?("Errno") }
[Enumerable, Array, String, Hash, Integer, Comparable, Symbol, Range, Float, Numeric,
 Proc, Class, IO, File, Dir, Time, Struct, Exception, NilClass].each do |k|
  names += k.instance_methods(false)
end
[File, Dir, Time, Process, Math, Struct, Integer, Array, Hash, String].each do |k|
  names += k.singleton_methods(false)
end
names.each { |n| puts n.to_s }
"""


def main():
    out = subprocess.run(["ruby", "-e", RUBY], check=True, capture_output=True, text=True).stdout
    write_list("ruby", out.split("\n"), required=(
        "puts", "require", "attr_accessor", "each", "map", "new", "raise", "!", "<=>",
        "block_given?", "chop!", "ARGV", "STDIN"))


if __name__ == "__main__":
    main()
