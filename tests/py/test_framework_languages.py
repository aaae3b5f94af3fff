"""Framework detection in every language that has built-in framework rules: a file that shows
the framework (an import, a path, an attribute, a visibility) puts it in the coverage notice,
and a near miss in the same language does not. One row per language."""
import json
import re
from pathlib import Path

import pytest

import _qov
from trees import write_tree

RULES = Path(__file__).resolve().parents[2] / "src" / "resolve" / "frameworks" / "builtin_rules.json"

# (language, file, rule id, a source that shows the framework, a near miss)
LANGUAGES = [
    ("bash", "run.sh", "bash-dispatch", "source ./shflags\nmain() { echo; }\n", "source ./shflagsx\nmain() { echo; }\n"),
    ("c", "k.c", "cuda", "__global__ void kernel(void) {}\n", "void kernel(void) {}\n"),
    ("clojure", "core.clj", "compojure", "(ns app.core (:require [compojure.core :refer [GET]]))\n(defn f [] 1)\n",
     "(ns app.core (:require [compojurex.core :refer [GET]]))\n(defn f [] 1)\n"),
    ("cmake", "rules.cmake", "cmake", "include(GNUInstallDirs)\nfunction(f)\nendfunction()\n",
     "include(GNUInstallDirsX)\nfunction(f)\nendfunction()\n"),
    ("cpp", "k.cpp", "cuda", "__global__ void kernel() {}\n", "void kernel() {}\n"),
    ("csharp", "C.cs", "aspnet-mvc", "using Microsoft.AspNetCore.Mvc;\nclass C { void F() {} }\n",
     "using Microsoft.AspNetCoreX.Mvc;\nclass C { void F() {} }\n"),
    ("dart", "main.dart", "flutter", "import 'package:flutter/material.dart';\nvoid main() {}\n",
     "import 'package:flutterx/material.dart';\nvoid main() {}\n"),
    ("elixir", "server.ex", "otp", "defmodule S do\n  use GenServer\n  def f, do: 1\nend\n",
     "defmodule S do\n  use GenServerX\n  def f, do: 1\nend\n"),
    ("erlang", "s.erl", "erlang-gen-server", "-module(s).\n-behaviour(gen_server).\nf() -> 1.\n",
     "-module(s).\n-behaviour(gen_serverx).\nf() -> 1.\n"),
    ("fortran", "m.f90", "fortran-program", "subroutine s()\n  use iso_fortran_env\nend subroutine s\n",
     "subroutine s()\n  use iso_fortran_envx\nend subroutine s\n"),
    ("fsharp", "F.fs", "azure-functions", "module F\nopen Microsoft.Azure.Functions.Worker\nlet run x = x\n",
     "module F\nopen Microsoft.Azure.FunctionsX.Worker\nlet run x = x\n"),
    ("go", "main.go", "gin", 'package main\nimport "github.com/gin-gonic/gin"\nfunc f() { gin.New() }\n',
     'package main\nimport "github.com/gin-gonic/ginx"\nfunc f() { gin.New() }\n'),
    ("groovy", "H.groovy", "aws-lambda", "import com.amazonaws.services.lambda.runtime.Context\ndef f() { 1 }\n",
     "import com.amazonaws.services.lambdax.runtime.Context\ndef f() { 1 }\n"),
    ("haskell", "Api.hs", "servant", "module Api where\nimport Servant\nf x = x\n",
     "module Api where\nimport ServantX\nf x = x\n"),
    ("java", "C.java", "spring", "import org.springframework.web.bind.annotation.GetMapping;\nclass C { void f() {} }\n",
     "import org.springframework.webx.bind.annotation.GetMapping;\nclass C { void f() {} }\n"),
    ("javascript", "app.js", "express", "const express = require('express');\nfunction f() {}\n",
     "const express = require('expressx');\nfunction f() {}\n"),
    ("julia", "m.jl", "julia-module-init", "module M\nusing Libdl\nf(x) = x\nend\n", "module M\nusing LibdlX\nf(x) = x\nend\n"),
    ("kotlin", "C.kt", "spring", "import org.springframework.web.bind.annotation.GetMapping\nfun f() {}\n",
     "import org.springframework.webx.bind.annotation.GetMapping\nfun f() {}\n"),
    ("lua", "h.lua", "kong", 'local kong = require("kong")\nlocal function f() end\n',
     'local kong = require("kongx")\nlocal function f() end\n'),
    ("nix", "pkgs.nix", "nix", "let pkgs = import <nixpkgs> {}; f = x: x; in f\n",
     "let pkgs = import <nixpkgsx> {}; f = x: x; in f\n"),
    ("objc", "V.m", "uikit-lifecycle", "#import <UIKit/UIKit.h>\nvoid f(void) {}\n",
     "#import <UIKitX/UIKit.h>\nvoid f(void) {}\n"),
    ("ocaml", "app.ml", "dream", "open Dream\nlet f x = x\n", "open DreamX\nlet f x = x\n"),
    ("perl", "app.pl", "mojolicious", "use Mojolicious::Lite;\nsub f { 1 }\n", "use MojoliciousX::Lite;\nsub f { 1 }\n"),
    ("php", "app.php", "laravel", "<?php\nuse Illuminate\\Support\\Facades\\Route;\nfunction f() {}\n",
     "<?php\nuse IlluminateX\\Support\\Facades\\Route;\nfunction f() {}\n"),
    ("powershell", "f.ps1", "azure-functions", "Import-Module Az.Functions\nfunction F { 1 }\n",
     "Import-Module Az.FunctionsX\nfunction F { 1 }\n"),
    ("python", "app.py", "fastapi", "from fastapi import FastAPI\ndef f():\n    pass\n",
     "from fastapix import FastAPI\ndef f():\n    pass\n"),
    ("r", "pkg.R", "r-package-hooks", "library(pkgload)\nf <- function() 1\n", "library(pkgloadx)\nf <- function() 1\n"),
    ("ruby", "app.rb", "rails", "require 'rails'\ndef f\nend\n", "require 'railsx'\ndef f\nend\n"),
    ("rust", "src/lib.rs", "axum", "use axum::Router;\nfn f() {}\n", "use axumx::Router;\nfn f() {}\n"),
    ("scala", "H.scala", "aws-lambda", "import com.amazonaws.services.lambda.runtime.Context\nobject H { def f() = 1 }\n",
     "import com.amazonaws.services.lambdax.runtime.Context\nobject H { def f() = 1 }\n"),
    ("solidity", "T.sol", "solidity-public", "contract T {\n    function f() external {}\n}\n",
     "contract T {\n    function f() internal {}\n}\n"),
    ("starlark", "BUILD.bazel", "bazel", 'load("@bazel_skylib//lib:paths.bzl", "paths")\ndef f():\n    pass\n',
     'load("@bazel_skylibx//lib:paths.bzl", "paths")\ndef f():\n    pass\n'),
    ("swift", "H.swift", "aws-lambda", "import AWSLambdaRuntime\nfunc f() {}\n", "import AWSLambdaRuntimeX\nfunc f() {}\n"),
    ("typescript", "app.ts", "express", "import express from 'express';\nfunction f() {}\n",
     "import express from 'expressx';\nfunction f() {}\n"),
    ("vhdl", "top.vhd", "vhdl-toplevel",
     "library ieee;\nuse ieee.std_logic_1164.all;\nentity top is\nend entity;\n",
     "library ieeex;\nuse ieeex.std_logic_1164.all;\nentity top is\nend entity;\n"),
    ("zig", "main.zig", "zig-main", 'const std = @import("std");\npub fn f() void {}\n',
     'const std = @import("stdx");\npub fn f() void {}\n'),
]


def coverage(graph):
    """The framework coverage notice, or "" when the run printed none."""
    return next((n for n in graph.notices if n.startswith("\nframework coverage\n")), "")


def shows(notice, rule_id):
    """Whether the coverage notice lists the rule, recognised or seen without rules."""
    return re.search(rf"(?<![\w.-]){re.escape(rule_id)} (\(|\u2014 )", notice) is not None


def test_every_language_with_rules_has_a_row():
    ruled = {r["language"] for r in json.loads(RULES.read_text())}
    assert sorted(getattr(row, "values", row)[0] for row in LANGUAGES) == sorted(ruled)


@pytest.mark.parametrize("language, path, rule_id, shown, near_miss", LANGUAGES,
                         ids=[getattr(r, "values", r)[0] for r in LANGUAGES])
def test_detection_per_language(tmp_path, language, path, rule_id, shown, near_miss):
    yes = _qov.analyze(write_tree(tmp_path / "yes", {path: shown}))
    assert [f.language for f in yes.files if not str(f.path).startswith("<")] == [language]
    assert shows(coverage(yes), rule_id), coverage(yes)
    no = _qov.analyze(write_tree(tmp_path / "no", {path: near_miss}))
    assert not shows(coverage(no), rule_id), coverage(no)
