"""Shared fixtures: small source trees in temporary directories."""
from pathlib import Path

import pytest

import _qov
from trees import SAMPLE_FILES, write_tree


@pytest.fixture
def sample_tree(tmp_path: Path) -> Path:
    return write_tree(tmp_path / "sample", SAMPLE_FILES)


@pytest.fixture(scope="module")
def sample_graph(tmp_path_factory):
    root = write_tree(tmp_path_factory.mktemp("graph") / "sample", SAMPLE_FILES)
    return root, _qov.analyze(root)
