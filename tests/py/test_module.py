import _qov


def test_version():
    assert _qov.__version__ == "0.10.1"


def test_module_is_abi3():
    assert _qov.__file__.endswith(".abi3.so")


def test_grammars_linked():
    ids = _qov._grammar_ids
    assert len(ids) == 47
    assert list(ids) == sorted(set(ids))
    assert {"python", "rust", "tsx", "typescript", "c_sharp", "clojure_orchard", "yaml", "kivy",
            "ocaml", "ocaml_interface"} <= set(ids)
