"""HCL, Solidity, Fortran, Verilog and VHDL files through `analyze`: the callables their
plugins find and the edges that link them, within a file and across files."""
import _qov
from trees import write_tree


def edges_by_name(graph):
    by_id = {c.id: c.qualified_name for c in graph.callables}
    return {(by_id[e.src], by_id[e.dst]) for e in graph.edges}


def own_callables(graph):
    return {c.qualified_name: c for c in graph.callables if not c.synthetic}


def test_solidity_public_functions_are_framework_entries(tmp_path):
    root = write_tree(tmp_path, {
        "Token.sol": (
            'import "./Math.sol";\n'
            "contract Token {\n"
            "    function transfer(uint n) external { _move(n); }\n"
            "    function _move(uint n) internal { square(n); }\n"
            "    function mint() public {}\n"
            "    function unused() private {}\n"
            "}\n"
        ),
        "Math.sol": "function square(uint x) pure returns (uint) { return x * x; }\n",
    })
    graph = _qov.analyze(root)
    found = own_callables(graph)
    assert {name: (c.language, c.kind, c.visibility) for name, c in found.items()} == {
        "Token.transfer": ("solidity", "method", "external"),
        "Token._move": ("solidity", "method", "internal"),
        "Token.mint": ("solidity", "method", "public"),
        "Token.unused": ("solidity", "method", "private"),
        "square": ("solidity", "function", ""),
    }
    edges = edges_by_name(graph)
    assert ("Token.transfer", "Token._move") in edges
    assert ("Token._move", "square") in edges
    entries = {name for (src, name) in edges if src.startswith("<framework-entry>")}
    assert {"Token.transfer", "Token.mint"} <= entries
    assert not entries & {"Token._move", "Token.unused", "square"}


def test_fortran_calls_within_and_across_files(tmp_path):
    root = write_tree(tmp_path, {
        "linalg.f90": (
            "module linalg\n"
            "contains\n"
            "  subroutine solve(a)\n"
            "    call factor(a)\n"
            "  end subroutine solve\n"
            "  subroutine factor(a)\n"
            "  end subroutine factor\n"
            "end module linalg\n"
        ),
        "main.f90": "program main\n  use linalg\n  call solve(x)\nend program main\n",
    })
    graph = _qov.analyze(root)
    found = own_callables(graph)
    assert {name: (c.language, c.start_line) for name, c in found.items()} == {
        "linalg::solve": ("fortran", 3),
        "linalg::factor": ("fortran", 6),
        "main": ("fortran", 1),
    }
    edges = edges_by_name(graph)
    assert ("linalg::solve", "linalg::factor") in edges
    assert ("main", "linalg::solve") in edges


def test_verilog_instantiations_link_modules(tmp_path):
    # Verilog files import nothing, and the cross-file pass looks up a bare name only for a
    # file that imports something: the instantiation resolves within its file.
    root = write_tree(tmp_path, {
        "top.v": (
            "module counter(input clk);\n"
            "  always @(posedge clk) $display(\"tick\");\n"
            "endmodule\n"
            "module top;\n"
            "  reg clk;\n"
            "  counter u1(.clk(clk));\n"
            "  task reset;\n"
            "  endtask\n"
            "endmodule\n"
        ),
        "alu.sv": "module alu;\n  function int add(int a);\n    return a;\n  endfunction\nendmodule\n",
    })
    graph = _qov.analyze(root)
    found = own_callables(graph)
    assert {name: (c.language, c.start_line, c.attributes) for name, c in found.items()} == {
        "counter": ("verilog", 1, ["module"]),
        "top": ("verilog", 4, ["module"]),
        "top.reset": ("verilog", 7, ["task"]),
        "alu": ("verilog", 1, ["module"]),
        "alu.add": ("verilog", 2, ["function"]),
    }
    assert ("top", "counter") in edges_by_name(graph)


def test_vhdl_architectures_link_to_their_entities(tmp_path):
    # The cross-file pass looks a bare name up for a file that imports something: a use
    # clause, as nearly every VHDL file has.
    root = write_tree(tmp_path, {
        "counter.vhd": (
            "library ieee;\nuse ieee.std_logic_1164.all;\n"
            "entity counter is\nend entity;\n"
            "architecture rtl of counter is\nbegin\nend architecture;\n"
        ),
        "alu.vhd": "entity alu is\nend entity;\n",
        "alu_rtl.vhd": (
            "library ieee;\nuse ieee.std_logic_1164.all;\n"
            "architecture fast of alu is\n"
            "  procedure step is\n  begin\n  end procedure;\n"
            "begin\nend architecture;\n"
        ),
    })
    graph = _qov.analyze(root)
    found = own_callables(graph)
    assert {name: (c.language, c.attributes) for name, c in found.items()} == {
        "counter": ("vhdl", ["entity"]),
        "rtl": ("vhdl", ["architecture"]),
        "alu": ("vhdl", ["entity"]),
        "fast": ("vhdl", ["architecture"]),
        "fast.step": ("vhdl", ["procedure"]),
    }
    edges = edges_by_name(graph)
    assert ("rtl", "counter") in edges
    assert ("fast", "alu") in edges


def test_hcl_blocks_are_callables(tmp_path):
    root = write_tree(tmp_path, {
        "main.tf": (
            'module "vpc" {\n  source = "./vpc"\n}\n'
            'resource "aws_instance" "web" {\n  ami = lookup(var.amis, "eu")\n}\n'
            "locals {\n  x = 1\n}\n"
        ),
        "vars.tfvars": 'region = upper("eu")\n',
    })
    graph = _qov.analyze(root)
    found = own_callables(graph)
    assert {name: (c.language, c.start_line, c.end_line) for name, c in found.items()} == {
        "module::vpc": ("hcl", 1, 3),
        "resource::aws_instance::web": ("hcl", 4, 6),
    }
    assert sorted(f.language for f in graph.files if not str(f.path).startswith("<")) == ["hcl", "hcl"]


def test_fixed_form_fortran_is_read_as_fixed_form(tmp_path):
    # Cut down from the Fortran test sources of a numerical library's wrapper generator:
    # comments marked in column 1 and continuation lines marked in column 6. A `.f90` file is
    # free form, where a statement may start in column 1.
    root = write_tree(tmp_path, {
        "foo.f": (
            "c     File: foo.f\n"                 # 1
            "      subroutine foo(a, b,\n"        # 2
            "     &               c)\n"           # 3
            "cf2py intent(out) c\n"               # 4
            "      integer a, b, c\n"             # 5
            "      call bar(a)\n"                 # 6
            "      c = a +\n"                     # 7
            "     $    b\n"                       # 8
            "      end\n"                         # 9
            "* the callee\n"                      # 10
            "      subroutine bar(x)\n"           # 11
            "      integer x\n"                   # 12
            "      end\n"                         # 13
        ),
        "free.f90": "program main\ncall solve()\nend program main\nsubroutine solve()\nend subroutine solve\n",
    })
    graph = _qov.analyze(root)
    assert {f.path.name: f.parse_status for f in graph.files} == {"foo.f": "ok", "free.f90": "ok"}
    found = own_callables(graph)
    assert {name: c.start_line for name, c in found.items()} == {"foo": 2, "bar": 11, "main": 1, "solve": 4}
    edges = edges_by_name(graph)
    assert {("foo", "bar"), ("main", "solve")} <= edges
