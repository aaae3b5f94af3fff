"""Ruby, PHP and C# files through `analyze`: the callables their plugins find (qualified names,
kinds, visibility, lines) and the calls that resolve between them, in a file and across files."""
import json

import pytest

import _qov
from trees import write_tree

RUBY = {
    "lib/shop/order.rb": (
        "require_relative 'pricing'\n"                          # 1
        "module Shop\n"                                         # 2
        "  class Order < Base\n"                                # 3
        "    include Comparable\n"                              # 4
        "    def initialize(items)\n"                           # 5
        "      @items = items\n"                                # 6
        "    end\n"                                             # 7
        "    def total\n"                                       # 8
        "      self.subtotal + Pricing.tax_for(subtotal)\n"     # 9
        "    end\n"                                             # 10
        "    def subtotal; @items.sum; end\n"                   # 11
        "    attr_reader :items, :total\n"                      # 12
        "  end\n"                                               # 13
        "end\n"                                                 # 14
    ),
    "lib/shop/pricing.rb": (
        "module Pricing\n"                                      # 1
        "  def self.tax_for(amount)\n"                          # 2
        "    amount / 5\n"                                      # 3
        "  end\n"                                               # 4
        "end\n"                                                 # 5
    ),
}

PHP = {
    "src/Cart.php": (
        "<?php\n"                                               # 1
        "namespace App;\n"                                      # 2
        "require_once 'Money.php';\n"                           # 3
        "class Cart extends Model {\n"                          # 4
        "    public function total() {\n"                       # 5
        "        return Money::format(cart_sum($this));\n"      # 6
        "    }\n"                                               # 7
        "}\n"                                                   # 8
        "function cart_sum($cart) { return 0; }\n"              # 9
    ),
    "src/Money.php": "<?php\nclass Money {\n    public static function format($p) { return $p; }\n}\n",
}

CSHARP = {
    "Shop/Order.cs": (
        "namespace Shop;\n"                                     # 1
        "public class Order : Entity {\n"                       # 2
        "    public Order() { Validate(); }\n"                  # 3
        "    [Obsolete(\"use Pay\")]\n"                         # 4
        "    public decimal Total() => Pricing.TaxFor(Sum());\n"  # 5
        "    decimal Sum() => 0;\n"                             # 6
        "    protected internal void Validate() { }\n"          # 7
        "    public int Count { get; private set; }\n"          # 8
        "}\n"                                                   # 9
    ),
    "Shop/Pricing.cs": (
        "namespace Shop {\n"                                    # 1
        "    public static class Pricing {\n"                   # 2
        "        public static decimal TaxFor(decimal a) => a / 5;\n"  # 3
        "    }\n"                                               # 4
        "}\n"                                                   # 5
    ),
}


def analyze(tmp_path, files):
    graph = _qov.analyze(write_tree(tmp_path, files))
    found = {c.qualified_name: c for c in graph.callables if not c.synthetic}
    by_id = {c.id: c.qualified_name for c in graph.callables}
    edges = {(by_id[e.src], by_id[e.dst]) for e in graph.edges}
    return found, edges, graph


def test_ruby_callables_and_edges(tmp_path):
    found, edges, _ = analyze(tmp_path, RUBY)
    got = {name: (c.language, c.kind, c.start_line) for name, c in found.items()}
    assert got == {
        "Shop::Order::initialize": ("ruby", "constructor", 5),
        "Shop::Order::total": ("ruby", "method", 8),
        "Shop::Order::subtotal": ("ruby", "method", 11),
        "Shop::Order::items": ("ruby", "property", 12),  # the def of total replaces its accessor
        "Pricing::tax_for": ("ruby", "method", 2),
    }
    assert ("Shop::Order::total", "Shop::Order::subtotal") in edges
    assert ("Shop::Order::total", "Pricing::tax_for") in edges


def test_php_callables_and_edges(tmp_path):
    found, edges, _ = analyze(tmp_path, PHP)
    got = {name: (c.language, c.kind, c.start_line) for name, c in found.items()}
    assert got == {
        "Cart::total": ("php", "method", 5),
        "cart_sum": ("php", "function", 9),
        "Money::format": ("php", "method", 3),
    }
    assert ("Cart::total", "cart_sum") in edges
    assert ("Cart::total", "Money::format") in edges


def test_php_this_calls_resolve_to_own_class(tmp_path):
    # `$this->sub()` and `static::rate()` name the class's own methods even when another class
    # in the file has methods of those names; a method reached only that way is not dead code.
    files = {"src/Cart.php": (
        "<?php\n"
        "class Cart {\n"
        "    public function total() { return $this->sub() + static::rate(); }\n"
        "    private function sub() { return 1; }\n"
        "    private static function rate() { return 1; }\n"
        "}\n"
        "class Tax {\n"
        "    public function sub() { return 2; }\n"
        "    public static function rate() { return 2; }\n"
        "}\n"
    )}
    graph = _qov.analyze(write_tree(tmp_path, files), dead_code=True, dead_code_confidence="low")
    by_id = {c.id: c.qualified_name for c in graph.callables}
    edges = {(by_id[e.src], by_id[e.dst]) for e in graph.edges}
    assert edges == {("Cart::total", "Cart::sub"), ("Cart::total", "Cart::rate")}
    marked = {c.qualified_name for c in graph.callables if c.unreferenced}
    assert marked & {"Cart::sub", "Cart::rate", "Tax::sub", "Tax::rate"} == {"Tax::sub", "Tax::rate"}


def test_php_heredocs_one_after_another_parse(tmp_path):
    # Restoring the scanner's saved state emptied the open heredocs but kept their count:
    # each closed heredoc stayed behind as an empty entry, walked at every token, and once
    # a few hundred had gathered the saved state no longer held them (its count is one
    # byte, its buffer 1 KB), the open heredoc was lost and the rest of the file parsed
    # with errors.
    body = "".join(f"$t{i} = <<<EOT\nline {i}\nEOT;\n" for i in range(300))
    files = {"a.php": "<?php\n" + body + "function after() { return helper(); }\nfunction helper() { return 1; }\n"}
    found, edges, graph = analyze(tmp_path, files)
    assert [f.parse_status for f in graph.files] == ["ok"]
    assert {name: c.start_line for name, c in found.items()} == {"after": 902, "helper": 903}
    assert edges == {("after", "helper")}


def test_csharp_callables_and_edges(tmp_path):
    found, edges, graph = analyze(tmp_path, CSHARP)
    vis = {c["qualified_name"]: c["vis"] for c in json.loads(graph.to_json())["callables"].values()}
    got = {name: (c.language, c.kind, c.start_line, vis[name]) for name, c in found.items()}
    assert got == {
        "Shop.Order.Order": ("csharp", "constructor", 3, "public"),
        # A declaration starts at its attributes; they do not hide its modifiers.
        "Shop.Order.Total": ("csharp", "method", 4, "public"),
        "Shop.Order.Sum": ("csharp", "method", 6, "private"),
        "Shop.Order.Validate": ("csharp", "method", 7, "protected"),
        "Shop.Order.get": ("csharp", "property", 8, "private"),
        "Shop.Order.set": ("csharp", "property", 8, "private"),
        "Shop.Pricing.TaxFor": ("csharp", "method", 3, "public"),
    }
    assert ("Shop.Order.Order", "Shop.Order.Validate") in edges
    assert ("Shop.Order.Total", "Shop.Order.Sum") in edges
    assert ("Shop.Order.Total", "Shop.Pricing.TaxFor") in edges


# `new X()` runs X's constructor; `a?.M()` and `$a?->m()` are calls like `a.M()` and `$a->m()`.
CREATION_AND_NULL_SAFE_CALLS = {
    "csharp": ({
        "Shop/Cart.cs": (
            "namespace Shop;\n"
            "public class Cart {\n"
            "    public Cart(int n) { }\n"
            "    public void Add() { }\n"
            "    public static Cart Make() { var c = new Cart(1); c?.Add(); return new Shop.Cart(2); }\n"
            "}\n"
        ),
        "Shop/Box.cs": "namespace Shop;\npublic class Box<T> {\n    public Box() { }\n}\n",
        "Shop/Use.cs": "namespace Shop;\nclass Use {\n    void Run() { new Box<int>(); }\n}\n",
    }, {
        ("Shop.Cart.Make", "Shop.Cart.Cart"),
        ("Shop.Cart.Make", "Shop.Cart.Add"),
        ("Shop.Use.Run", "Shop.Box.Box"),
    }),
    "php": ({
        "src/Cart.php": (
            "<?php\n"
            "namespace App;\n"
            "class Cart {\n"
            "    public function __construct() { }\n"
            "    public function add() { }\n"
            "    public function make() { $c = new Cart(); $this?->add(); return new static(); }\n"
            "}\n"
        ),
        "src/Use.php": "<?php\nfunction run() { return new \\App\\Cart(); }\n",
    }, {
        ("Cart::make", "Cart::__construct"),
        ("Cart::make", "Cart::add"),
        ("run", "Cart::__construct"),
    }),
}


# `base.M()` runs the nearest base's M, not every M of the tree.
CREATION_AND_NULL_SAFE_CALLS["csharp-base"] = ({
    "Types/Managed.cs": "class Managed {\n    public virtual bool Init() { return true; }\n}\n",
    "Types/ClassBase.cs": "class ClassBase : Managed {\n    public override bool Init() { return base.Init(); }\n}\n",
    "Types/ExceptionClass.cs": (
        "class ExceptionClass : ClassBase {\n"
        "    public override bool Init() { return base.Init(); }\n"
        "}\n"
    ),
}, {("ClassBase.Init", "Managed.Init"), ("ExceptionClass.Init", "ClassBase.Init")})


@pytest.mark.parametrize("language", sorted(CREATION_AND_NULL_SAFE_CALLS))
def test_creations_and_null_safe_calls_resolve(tmp_path, language):
    files, expected = CREATION_AND_NULL_SAFE_CALLS[language]
    _, edges, _ = analyze(tmp_path, files)
    assert edges == expected


def test_php_enum_methods_and_global_names(tmp_path):
    # An enum's methods belong to the enum; `\\strlen` is the standard library's strlen.
    files = {"src/Suit.php": (
        "<?php\n"
        "enum Suit: string {\n"
        "    case Hearts = 'H';\n"
        "    public function color(): string { return \\strlen($this->label()) > 1 ? 'Red' : 'Black'; }\n"
        "    public function label(): string { return 'x'; }\n"
        "}\n"
    )}
    graph = _qov.analyze(write_tree(tmp_path, files), include_external=True, include_stdlib=True)
    by_id = {c.id: c.qualified_name for c in graph.callables}
    assert {by_id[e.src] for e in graph.edges} == {"Suit::color"}
    assert {by_id[e.dst] for e in graph.edges} == {"Suit::label", "<stdlib>::\\strlen"}
    assert (graph.metrics.stdlib_calls, graph.metrics.external_calls) == (1, 0)


def test_ruby_receiver_over_several_lines_is_one_line(tmp_path):
    # A chain written one link per line reads as its one-line form; any other receiver over
    # several lines by its first line. No name holds a line break.
    files = {"lib/report.rb": (
        "class Report\n"
        "  def rows\n"
        "    Order\n"
        "      .where(paid: true)\n"
        "      .order(:date)\n"
        "      .each_row\n"
        "    items.map do |i|\n"
        "      i\n"
        "    end.first_row\n"
        "  end\n"
        "end\n"
    )}
    graph = _qov.analyze(write_tree(tmp_path, files), include_external=True)
    names = {c.qualified_name for c in graph.callables if c.synthetic}
    assert "<external>::Order.where(paid: true).order(:date)::each_row" in names
    assert "<external>::items.map do |i|::first_row" in names
    assert not any("\n" in name for name in names)


def test_php_bare_calls_and_parent_calls(tmp_path):
    # `substr()` is a function, never the static method Text::substr of another file;
    # `parent::write()` is the parent's method, not every write of the tree.
    files = {
        "src/Text.php": "<?php\nclass Text {\n    public static function substr($s) { return $s; }\n}\n",
        "src/Out.php": (
            "<?php\n"
            "class Stream { protected function write($m) { } }\n"
            "class Buffer { protected function write($m) { } }\n"
        ),
        "src/Section.php": (
            "<?php\n"
            "use App\\Log;\n"
            "class Section extends Stream {\n"
            "    protected function write($m) { parent::write(substr($m, 1)); }\n"
            "}\n"
        ),
    }
    _, edges, _ = analyze(tmp_path, files)
    assert edges == {("Section::write", "Stream::write")}


# Ruby calls cut down from real code: (files, caller, the callables its calls reach).
RUBY_CALLS = {
    # A bare call is a call on self: in a mixin it reaches the classes that include that
    # mixin (the Helpers of Rack::Request is another module), in a class its own method.
    "bare calls in a mixin and a class": ({
        "lib/rack/response.rb": (
            "module Rack\n"
            "  class Response\n"
            "    def get_header(key); end\n"
            "    def chunked?; get_header('te'); end\n"
            "    module Helpers\n"
            "      def content_type; get_header('ct'); end\n"
            "    end\n"
            "    include Helpers\n"
            "    class Raw\n"
            "      include Helpers\n"
            "      def get_header(key); end\n"
            "    end\n"
            "  end\n"
            "end\n"
        ),
        "lib/rack/request.rb": (
            "module Rack\n"
            "  class Request\n"
            "    module Env\n"
            "      def get_header(name); end\n"
            "    end\n"
            "    module Helpers\n"
            "      def body; get_header('in'); end\n"
            "    end\n"
            "    include Env\n"
            "    include Helpers\n"
            "    def initialize(env); end\n"
            "  end\n"
            "end\n"
        ),
    }, {
        "Rack::Response::Helpers::content_type": {"Rack::Response::get_header", "Rack::Response::Raw::get_header"},
        "Rack::Response::chunked?": {"Rack::Response::get_header"},
        "Rack::Request::Helpers::body": {"Rack::Request::Env::get_header"},
    }),
    # `res.body = x` calls the writer body=, not the reader body.
    "attribute write": ({
        "lib/page.rb": "class Page\n  def body; end\n  def body=(v); end\nend\n",
        "lib/render.rb": "class Render\n  def run(res); res.body = 'x'; end\nend\n",
    }, {"Render::run": {"Page::body="}}),
    # A variable made by `X.new` holds an X: its calls reach X's methods, not a subclass's
    # override or a same-named class method elsewhere; `::Thin::Server` is no class of the
    # tree, so `server.start` reaches nothing (Rack::Server#start is another class's).
    "constructed types": ({
        "lib/rack/server.rb": "module Rack\n  class Server\n    def start; end\n  end\nend\n",
        "lib/rack/handler/thin.rb": (
            "module Rack\n"
            "  module Handler\n"
            "    class Thin\n"
            "      def self.run(app)\n"
            "        server = ::Thin::Server.new(app)\n"
            "        server.start\n"
            "      end\n"
            "    end\n"
            "  end\n"
            "end\n"
        ),
        "lib/thor/parser.rb": (
            "class Thor\n"
            "  class Arguments\n"
            "    def parse(args); end\n"
            "    def remaining; end\n"
            "  end\n"
            "  class Options < Arguments\n"
            "    def remaining; end\n"
            "  end\n"
            "  class Option\n"
            "    def self.parse(key, value); end\n"
            "  end\n"
            "end\n"
        ),
        "lib/thor/base.rb": (
            "class Thor\n"
            "  module Base\n"
            "    def setup(to_parse)\n"
            "      thor_args = Thor::Arguments.new(to_parse)\n"
            "      thor_args.parse(to_parse)\n"
            "      thor_args.remaining\n"
            "    end\n"
            "  end\n"
            "end\n"
        ),
    }, {
        "Rack::Handler::Thin::run": set(),
        "Thor::Base::setup": {"Thor::Arguments::parse", "Thor::Arguments::remaining"},
    }),
    # A constant is looked up from the caller's scope outwards: Request inside Digest is
    # Digest::Request, which has no username (Basic::Request's is another class's).
    "constant by scope": ({
        "lib/auth/basic.rb": "module Auth\n  class Basic\n    class Request\n      def username; end\n    end\n  end\nend\n",
        "lib/auth/digest.rb": (
            "module Auth\n"
            "  module Digest\n"
            "    class Request\n"
            "      def nonce; end\n"
            "    end\n"
            "    class MD5\n"
            "      def valid?(env)\n"
            "        Request.new(env).nonce\n"
            "        auth = Request.new(env)\n"
            "        auth.username\n"
            "      end\n"
            "    end\n"
            "  end\n"
            "end\n"
        ),
    }, {"Auth::Digest::MD5::valid?": set()}),
    # A method defined at the top level is private to every object: `k.namespace` reaches
    # the class method of the tree, never the top-level definition; a variable named after a
    # class (`request`, abbreviated `req`) reaches that class's method among several.
    "top-level definitions and receivers named after classes": ({
        "lib/compat.rb": "def namespace(name); end\n",
        "lib/k.rb": "class K\n  def self.namespace; end\nend\n",
        "lib/http.rb": (
            "class Request\n  def set_header(k, v); end\nend\n"
            "class Response\n  def set_header(k, v); end\nend\n"
        ),
        "lib/runner.rb": (
            "class Runner\n"
            "  def list(k); k.namespace; end\n"
            "  def store(req, request); req.set_header(1, 2); request.set_header(1, 2); end\n"
            "end\n"
        ),
    }, {"Runner::list": {"K::namespace"}, "Runner::store": {"Request::set_header"}}),
    # A variable holds an instance: `el.options` reaches Element#options, not the singleton
    # `def self.options` of a highlighter module.
    "instance methods before singleton ones": ({
        "lib/element.rb": "class Element\n  def options; end\nend\n",
        "lib/rouge.rb": "module Rouge\n  def self.options(converter, type); end\nend\n",
        "lib/toc.rb": "class Toc\n  def convert(el); el.options; end\nend\n",
    }, {"Toc::convert": {"Element::options"}}),
    # A module's ancestors are the modules its own body includes, and their ancestors in turn:
    # a bare call in Shell reaches Actions' helper through Base, never an unrelated class's.
    "modules included by included modules": ({
        "lib/thor/actions.rb": "class Thor\n  module Actions\n    def say_status(s); end\n  end\nend\n",
        "lib/thor/base.rb": "class Thor\n  module Base\n    include Actions\n    def start; end\n  end\nend\n",
        "lib/thor/shell.rb": (
            "class Thor\n  module Shell\n    include Base\n"
            "    def run; say_status(1); end\n  end\nend\n"
        ),
        "lib/thor/color.rb": "class Thor\n  class Color\n    def say_status(s); end\n  end\nend\n",
    }, {"Thor::Shell::run": {"Thor::Actions::say_status"}}),
    # A bare call that no method of the caller's class or its ancestors answers reaches a
    # method defined at the top level (a private method of every object).
    "top-level definition called bare": ({
        "lib/compat.rb": "def deprecate(msg); end\n",
        "lib/legacy.rb": "class Legacy\n  def old; deprecate('x'); end\nend\n",
    }, {"Legacy::old": {"deprecate"}}),
    # `::Config` is the top-level Config, not Rack::Config that a plain `Config` would name.
    "rooted constant": ({
        "lib/rack/config.rb": "module Rack\n  class Config\n    def self.load; end\n  end\nend\n",
        "lib/config.rb": "class Config\n  def self.load; end\nend\n",
        "lib/rack/lint.rb": "module Rack\n  class Lint\n    def check; ::Config.load; end\n  end\nend\n",
    }, {"Rack::Lint::check": {"Config::load"}}),
    # Two classes of one file make the same bare call, each reaching its own mixin's method.
    "the same bare call in two classes of a file": ({
        "lib/reading.rb": "module Reading\n  def assist; end\nend\n",
        "lib/writing.rb": "module Writing\n  def assist; end\nend\n",
        "lib/tools.rb": (
            "class Reader\n  include Reading\n  def run; assist(); end\nend\n"
            "class Writer\n  include Writing\n  def run; assist(); end\nend\n"
        ),
    }, {"Reader::run": {"Reading::assist"}, "Writer::run": {"Writing::assist"}}),
    # A call raises on a method that cannot take its arguments, so that method is another
    # object's: of same-named methods, those whose parameter lists take the count (optional
    # and splat parameters, keywords passed as one hash or to keyword parameters, a block
    # passed with & is no argument); a splat argument hides the count.
    "argument counts": ({
        "lib/store.rb": (
            "class Pair\n  def put(a, b = 1); end\n  def log(*items); end\nend\n"
            "class Single\n  def put(a); end\n  def log(a); end\nend\n"
            "class Files\n  def visit(path, opts); end\nend\n"
            "class Door\n  def visit(path); end\nend\n"
            "class Cache\n  def lookup(key, default: nil); end\nend\n"
            "class Plain\n  def lookup; end\n  def walk(a); end\nend\n"
            "class Enum\n  def walk(&block); end\nend\n"
            "class Id\n  def cookie_value(request)\n    request\n  end\nend\n"
        ),
        "lib/runner.rb": (
            "class Runner\n"
            "  def many(x); x.put(1, 2); x.log(1, 2, 3); end\n"
            "  def short(x); x.put(1); end\n"
            "  def hashed(x); x.visit(1, mode: 2); end\n"
            "  def positional(x); x.lookup(:k); end\n"
            "  def keyed(x); x.lookup(:k, default: 1); end\n"
            "  def block(x, b); x.walk(&b); end\n"
            "  def splat(x, args); x.put(*args); end\n"
            "  def cookie(data); data.cookie_value; end\n"
            "end\n"
        ),
    }, {
        "Runner::many": {"Pair::put", "Pair::log"}, "Runner::short": {"Pair::put", "Single::put"},
        "Runner::hashed": {"Files::visit"},
        "Runner::positional": {"Cache::lookup"}, "Runner::keyed": {"Cache::lookup"}, "Runner::block": {"Enum::walk"},
        "Runner::splat": {"Pair::put", "Single::put"}, "Runner::cookie": set(),
    }),
    # attr_reader, attr_writer, attr_accessor and a Struct's members are methods of their
    # class: a call of the name on a value named after that class reads or writes the
    # accessor, not another class's def of the name; a reader takes no argument, a writer
    # one; a def of the name replaces the accessor; `class << self` declares the class
    # object's accessors, which no call on an instance reaches, and one run in a method
    # declares nothing of the class. An accessor beside another class's member of the name
    # leaves a call on a value of unknown class unresolved, unless they are one family's.
    "accessors": ({
        "lib/liquid/context.rb": (
            "module Liquid\n  class Context\n"
            "    attr_reader :registers, :environments\n    attr_accessor :partial\n"
            "    private attr_writer :strict\n"
            "    class << self\n      attr_accessor :tags\n    end\n"
            "    def environments; end\n"
            "    def self.define_later\n      attr_accessor :late\n    end\n"
            "  end\nend\n"
        ),
        "lib/liquid/template.rb": (
            "module Liquid\n  class Template\n    def registers; end\n    def strict=(on); end\n  end\nend\n"
        ),
        "lib/liquid/parse_context.rb": (
            "module Liquid\n  class ParseContext\n    attr_accessor :locale\n"
            "    def partial=(on); end\n  end\nend\n"
        ),
        "lib/liquid/i18n.rb": "module Liquid\n  class I18n\n    def locale; end\n  end\nend\n",
        "lib/thor/command.rb": (
            "class Thor\n  class Command < Struct.new(:name, :usage)\n    def run; end\n  end\n"
            "  Options = Struct.new(:usage) do\n    def show; end\n  end\nend\n"
        ),
        "lib/thor/help.rb": "class Thor\n  class Help\n    def usage(width); end\n  end\nend\n",
        "lib/kramdown/element.rb": "class Element\n  def options; end\nend\n",
        "lib/kramdown/parser.rb": (
            "class Parser\n  attr_reader :options, :source\nend\n"
            "class Html < Parser\n  def source; end\nend\n"
        ),
        "lib/liquid/tags/for.rb": (
            "module Liquid\n  class For\n"
            "    def render_segment(context); context.registers; end\n"
            "    def raise_tag(parse_context); parse_context.locale; end\n"
            "    def include_it(context); context.partial = true; end\n"
            "    def strict_mode(context); context.strict = true; end\n"
            "    def envs(context); context.environments; end\n"
            "    def listed(context); context.tags; end\n"
            "    def usage_of(command); command.usage; end\n"
            "    def usage_line(help); help.usage(80); end\n"
            "    def options_usage(options); options.usage; end\n"
            "    def any_usage(x); x.usage(80); end\n"
            "    def late_one(context); context.late; end\n"
            "    def category(el); el.options; end\n"
            "    def text(el); el.source; end\n"
            "  end\nend\n"
        ),
    }, {
        "Liquid::For::render_segment": {"Liquid::Context::registers"},
        "Liquid::For::raise_tag": {"Liquid::ParseContext::locale"},
        "Liquid::For::include_it": {"Liquid::Context::partial="},
        "Liquid::For::strict_mode": {"Liquid::Context::strict="},
        "Liquid::For::envs": {"Liquid::Context::environments"},
        "Liquid::For::listed": set(),
        "Liquid::For::usage_of": {"Thor::Command::usage"},
        "Liquid::For::usage_line": {"Thor::Help::usage"},
        "Liquid::For::options_usage": {"Thor::Options::usage"},
        "Liquid::For::any_usage": {"Thor::Help::usage"}, "Liquid::For::late_one": set(),
        "Liquid::For::category": set(), "Liquid::For::text": {"Parser::source", "Html::source"},
    }),
    # Cut down from mustermann: `Operator ||= Struct.new(:prefix)` makes a class as `=` does,
    # and `@expander ||= Expander.new` binds the variable; `new.translate(ast)` in a class
    # method is a call on an instance of the caller's own class; `Mustermann.register` in
    # Mustermann::Pattern is the module's own method, not the class's of the same name.
    "constants, new and ||=": ({
        "lib/mustermann.rb": "module Mustermann\n  def self.register(name, type); end\nend\n",
        "lib/mustermann/pattern.rb": (
            "module Mustermann\n  class Pattern\n"
            "    def self.register(*names)\n      names.each { |name| Mustermann.register(name, self) }\n    end\n"
            "    def expand(values)\n      @expander ||= Expander.new\n      @expander.expand(values)\n    end\n"
            "  end\nend\n"
        ),
        "lib/mustermann/expander.rb": "module Mustermann\n  class Expander\n    def expand(values); end\n  end\nend\n",
        "lib/mustermann/composite.rb": "module Mustermann\n  class Composite\n    def expand(values); end\n  end\nend\n",
        "lib/mustermann/ast/translator.rb": (
            "module Mustermann\n  module AST\n    class Translator\n      def self.translate(*types); end\n"
            "      def translate(node, *args); end\n    end\n"
            "    class Compiler < Translator\n      class Capture\n        def translate(**options); end\n      end\n    end\n"
            "    class ParamScanner < Translator\n      def self.scan_params(ast)\n        new.translate(ast)\n      end\n    end\n"
            "  end\nend\n"
        ),
        "lib/mustermann/ast/transformer.rb": (
            "module Mustermann\n  module AST\n    class Transformer\n"
            "      Operator ||= Struct.new(:separator, :prefix)\n"
            "      def translate(operator)\n        operator.prefix\n      end\n    end\n"
            "    class Variable\n      attr_accessor :prefix\n    end\n  end\nend\n"
        ),
    }, {
        "Mustermann::Pattern::register": {"Mustermann::register"},
        "Mustermann::Pattern::expand": {"Mustermann::Expander::expand"},
        "Mustermann::AST::ParamScanner::scan_params": {"Mustermann::AST::Translator::translate"},
        "Mustermann::AST::Transformer::translate": {"Mustermann::AST::Transformer::Operator::prefix"},
    }),
}


@pytest.mark.parametrize("case", sorted(RUBY_CALLS))
def test_ruby_calls_reach_what_the_code_names(tmp_path, case):
    files, expected = RUBY_CALLS[case]
    _, edges, _ = analyze(tmp_path, files)
    assert {caller: {d for s, d in edges if s == caller} for caller in expected} == expected


def test_ruby_new_in_a_class_method_makes_an_instance(tmp_path):
    # `new.translate(ast)` runs the instance method translate, not the class method of the
    # same qualified name.
    _, _, graph = analyze(tmp_path, dict(RUBY_CALLS["constants, new and ||="][0]))
    by_id = {c.id: c for c in graph.callables}
    assert {(by_id[e.dst].qualified_name, by_id[e.dst].start_line) for e in graph.edges
            if by_id[e.src].qualified_name == "Mustermann::AST::ParamScanner::scan_params"} == {
        ("Mustermann::AST::Translator::translate", 5)}


# PHP class names read through the file's namespace and use declarations: (files, caller,
# the callables its calls reach).
PHP_CALLS = {
    # `\SplFileInfo` is the language's own class, not the tree's namespaced one; a parameter
    # of a class the file imports from outside the tree reaches no same-named class's method.
    "classes outside the tree": ({
        "src/Finder/SplFileInfo.php": (
            "<?php\nnamespace Symfony\\Component\\Finder;\n"
            "class SplFileInfo extends \\SplFileInfo {\n"
            "    public function __construct(string $file) { }\n"
            "    public function send() { }\n"
            "}\n"
        ),
        "src/Finder/Iterator.php": (
            "<?php\nnamespace Symfony\\Component\\Finder;\n"
            "use Symfony\\Component\\HttpFoundation\\SplFileInfo as Sent;\n"
            "class Iterator {\n"
            "    public function current($f) { return new \\SplFileInfo($f); }\n"
            "    public function push(Sent $r) { $r->send(); }\n"
            "}\n"
        ),
    }, {"Iterator::current": set(), "Iterator::push": set()}),
    # `new Result` in namespace Doctrine\DBAL is Doctrine\DBAL\Result, not a driver's Result.
    "a class of the caller's namespace": ({
        "src/DBAL/Result.php": "<?php\nnamespace Doctrine\\DBAL;\nclass Result {\n    public function __construct($r) { }\n}\n",
        "src/DBAL/Driver/SQLSrv/Result.php": (
            "<?php\nnamespace Doctrine\\DBAL\\Driver\\SQLSrv;\n"
            "final class Result {\n    public function __construct($stmt) { }\n}\n"
        ),
        "src/DBAL/Connection.php": (
            "<?php\nnamespace Doctrine\\DBAL;\n"
            "class Connection {\n    public function query() { return new Result(1); }\n}\n"
        ),
    }, {"Connection::query": {"Result::__construct"}}),
    # A nullable parameter type types its variable as the plain one does.
    "nullable parameter": ({
        "src/S.php": "<?php\nclass S {\n    public function save() { }\n}\nclass T {\n    public function save() { }\n}\n",
        "src/Use.php": (
            "<?php\nclass Store {\n"
            "    public function keep(?S $o) { $o->save(); }\n"
            "    public function keepNamed(\\S $o) { $o->save(); }\n"
            "}\n"
        ),
    }, {"Store::keep": {"S::save"}, "Store::keepNamed": {"S::save"}}),
    # A use declaration names the class a short name stands for, under its alias too.
    "classes imported by use": ({
        "src/Cache/Item.php": "<?php\nnamespace Lib\\Cache;\nclass Item {\n    public function __construct($k) { }\n}\n",
        "src/Db/Item.php": "<?php\nnamespace Lib\\Db;\nclass Item {\n    public function __construct($k) { }\n}\n",
        "src/App/Pool.php": (
            "<?php\nnamespace App;\n"
            "use Lib\\Cache\\Item;\nuse Lib\\Db\\Item as Row;\n"
            "class Pool {\n    public function get() { return new Item(1); }\n"
            "    public function row() { return new Row(1); }\n}\n"
        ),
    }, {"Pool::get": {"Item::__construct"}, "Pool::row": {"Item::__construct"}}),
    # `$x = new X()` types `$x` from there on in its function (and the closures in it), as a
    # parameter type does; another function's `$x`, a use before the assignment and a class
    # of the language's own name reach none of the tree's.
    "a variable assigned a new object": ({
        "src/Report.php": (
            "<?php\nnamespace App;\nclass Report {\n    public function save() { }\n}\n"
            "class Draft {\n    public function save() { }\n    public function getPath() { }\n}\n"
        ),
        "src/Use.php": (
            "<?php\nnamespace App;\n"
            "function keep() {\n    $r = new Report();\n    $r->save();\n"
            "    $later = function () use ($r) { $r->save(); };\n}\n"
            "function other($r) { $r->save(); }\n"
            "function early() { $d->save(); $d = new Draft; }\n"
            "function outside() { $f = new \\SplFileInfo('x'); $f->getPath(); }\n"
        ),
    }, {"keep": {"Report::save"}, "other": set(), "early": set(), "outside": set()}),
}


@pytest.mark.parametrize("case", sorted(PHP_CALLS))
def test_php_classes_by_namespace(tmp_path, case):
    files, expected = PHP_CALLS[case]
    graph = _qov.analyze(write_tree(tmp_path, files))
    by_id = {c.id: c for c in graph.callables}
    edges = {(by_id[e.src].qualified_name, by_id[e.dst].qualified_name, by_id[e.dst].file) for e in graph.edges}
    files_by_id = {f.id: f.path.relative_to(tmp_path).as_posix() for f in graph.files if not str(f.path).startswith("<")}
    reached = {caller: {d for s, d, _ in edges if s == caller} for caller in expected}
    assert reached == expected
    # The namespace's own Result, not the driver's.
    if case == "a class of the caller's namespace":
        assert {files_by_id[f] for s, _, f in edges if s == "Connection::query"} == {"src/DBAL/Result.php"}
    if case == "classes imported by use":
        assert {files_by_id[f] for s, _, f in edges if s == "Pool::get"} == {"src/Cache/Item.php"}
        assert {files_by_id[f] for s, _, f in edges if s == "Pool::row"} == {"src/Db/Item.php"}


# Across files, an edge the class of the receiver decides is high; one only the called name
# chose stays medium: (files, (caller, callee) -> confidence).
CONFIDENCE = {
    "ruby": ({
        "lib/shop.rb": "class Shop\n  def self.open(a); end\n  def shut(a); end\nend\nclass Door\n  def shut(a); end\nend\n",
        "lib/mixin.rb": "module Tidy\n  def sweep; end\nend\n",
        "lib/run.rb": (
            "class Run\n  include Tidy\n"
            "  def go(x)\n    Shop.open(1)\n    s = Shop.new\n    s.shut(2)\n    x.shut(3)\n    sweep()\n  end\nend\n"
        ),
    }, {("Run::go", "Shop::open"): "high", ("Run::go", "Shop::shut"): {"high", "medium"},
        ("Run::go", "Door::shut"): "medium", ("Run::go", "Tidy::sweep"): "high"}),
    "php": ({
        "src/A/Cart.php": "<?php\nnamespace A;\nclass Cart {\n    public function __construct() { }\n    public function add($x) { }\n}\n",
        "src/A/Bag.php": "<?php\nnamespace A;\nclass Bag {\n    public function add($x) { }\n}\n",
        "src/A/Shop.php": (
            "<?php\nnamespace A;\nclass Shop {\n"
            "    public function buy(Cart $c, $o) { new Cart(); $c->add(1); $o->add(2); }\n}\n"
        ),
    }, {("Shop::buy", "Cart::__construct"): "high", ("Shop::buy", "Cart::add"): "high"}),
    "swift": ({
        "ios/Files.swift": "struct FileUtils {\n  static func path(for name: String) -> String { name }\n}\n",
        "ios/Pool.swift": "class Pool {\n  func drain(all: Bool) {}\n}\nclass Sink {\n  func drain(all: Bool) {}\n}\n",
        "ios/Use.swift": (
            "class Use {\n  let pool: Pool\n"
            "  func go(x: Int) {\n    _ = FileUtils.path(for: \"a\")\n    pool.drain(all: true)\n  }\n}\n"
        ),
    }, {("Use.go", "FileUtils.path"): "high", ("Use.go", "Pool.drain"): "high"}),
}


@pytest.mark.parametrize("language", sorted(CONFIDENCE))
def test_confidence_follows_what_decided_the_callee(tmp_path, language):
    files, expected = CONFIDENCE[language]
    graph = _qov.analyze(write_tree(tmp_path, files))
    by_id = {c.id: c.qualified_name for c in graph.callables}
    found = {}
    for e in graph.edges:
        found.setdefault((by_id[e.src], by_id[e.dst]), set()).add(e.confidence)
    for pair, want in expected.items():
        want = want if isinstance(want, set) else {want}
        assert found.get(pair) == want, (pair, found)


# C# calls decided by declared types and overloads, each cut down from a real library: the
# edges found, all of them (`None`: the edges of the case's own callers, which must be these).
CSHARP_TYPED_CALLS = {
    # One overload per argument type: a cast, a literal, a declared local or parameter picks
    # it; a call inside one overload does not reach itself; a static constructor no `new`.
    "overloads-by-type": ({
        "Json/JsonWriter.cs": (
            "namespace Json {\n"
            "public class JsonWriter {\n"
            "    static JsonWriter() { }\n"
            "    public JsonWriter() { }\n"
            "    public virtual void WriteValue(int value) { }\n"
            "    public virtual void WriteValue(long value) { }\n"
            "    public virtual void WriteValue(string value) { }\n"
            "    public virtual void WriteValue(object value) { }\n"
            "    public virtual void WriteValue(int? value) { if (value != null) WriteValue(value.Value); }\n"
            "    public void WriteValue(string name, long value) { }\n"
            "    internal static void WriteObject(JsonWriter writer, object value) {\n"
            "        writer.WriteValue((long)value);\n"
            "        writer.WriteValue(\"text\");\n"
            "        writer.WriteValue(\"n\", 1);\n"
            "        long count = 2;\n"
            "        writer.WriteValue(count);\n"
            "    }\n"
            "}\n"
            "}\n"
        ),
        "Json/Use.cs": "namespace Json {\nclass Use {\n    void Run() { new JsonWriter().WriteValue(3); }\n}\n}\n",
    }, {
        # int? forwards to a sibling; which one its unknown argument picks is not decided.
        ("Json.JsonWriter.WriteValue#int?", "Json.JsonWriter.WriteValue#int"),
        ("Json.JsonWriter.WriteValue#int?", "Json.JsonWriter.WriteValue#long"),
        ("Json.JsonWriter.WriteValue#int?", "Json.JsonWriter.WriteValue#string"),
        ("Json.JsonWriter.WriteValue#int?", "Json.JsonWriter.WriteValue#object"),
        ("Json.JsonWriter.WriteObject", "Json.JsonWriter.WriteValue#long"),
        ("Json.JsonWriter.WriteObject", "Json.JsonWriter.WriteValue#string"),
        ("Json.JsonWriter.WriteObject", "Json.JsonWriter.WriteValue#string name, long value"),
        ("Json.Use.Run", "Json.JsonWriter.JsonWriter#"),
        ("Json.Use.Run", "Json.JsonWriter.WriteValue#int"),
    }),
    # `new JsonException("...")` takes the one-argument constructor, `params` the rest.
    "constructors-by-count": ({
        "Json/JsonException.cs": (
            "namespace Json {\n"
            "public class JsonException : System.Exception {\n"
            "    public JsonException() { }\n"
            "    public JsonException(string message) { }\n"
            "    public JsonException(string message, System.Exception inner) { }\n"
            "}\n"
            "public class JArray {\n"
            "    public JArray(params object[] content) { }\n"
            "    public JArray(object content) { }\n"
            "}\n"
            "class Path {\n"
            "    void Fail() { throw new JsonException(\"Unexpected character\"); }\n"
            "    void List() { new JArray(1, 2, 3); new JArray(4); }\n"
            "}\n"
            "}\n"
        ),
    }, {
        ("Json.Path.Fail", "Json.JsonException.JsonException#string message"),
        ("Json.Path.List", "Json.JArray.JArray#params object[] content"),
        ("Json.Path.List", "Json.JArray.JArray#object content"),
    }),
    # A receiver declared with a type the tree does not hold (a parameter of `string`, a
    # local of a generic collection, a field of a library type, a name qualified with another
    # namespace) reaches no method of the tree, whatever the tree's methods are called.
    "types-outside-the-tree": ({
        "Json/Tools.cs": (
            "namespace Json.Tests.Documentation {\n"
            "public static class File { public static string OpenText(string path) { return path; } }\n"
            "}\n"
            "namespace Json {\n"
            "public class Tools {\n"
            "    public string Trim(string s) { return s; }\n"
            "    public void Add(object o) { }\n"
            "}\n"
            "class Reader {\n"
            "    private System.IO.TextReader _reader;\n"
            "    void Read(string text) {\n"
            "        text.Trim();\n"
            "        var items = new System.Collections.Generic.List<string>();\n"
            "        items.Add(text);\n"
            "        _reader.Peek();\n"
            "        System.IO.File.OpenText(\"large.json\");\n"
            "    }\n"
            "    public int Peek() { return 0; }\n"
            "}\n"
            "}\n"
        ),
    }, set()),
    # Declared members: a field, a property, a field a base class declares (in another file),
    # `this.field`, and a chain through a method's declared result.
    "declared-members": ({
        "Json/Base.cs": (
            "namespace Json {\n"
            "public class Writer {\n"
            "    public void Flush() { } public void Close() { } public Settings GetSettings() { return null; }\n"
            "}\n"
            "public class Settings { public void Apply() { } }\n"
            "public abstract class Converter {\n"
            "    protected Writer _inherited;\n"
            "}\n"
            "}\n"
        ),
        "Json/Other.cs": (
            "namespace Json {\n"
            "class Cache { public void Flush() { } public void Apply() { } }\n"
            "class Stream { public void Flush() { } public void Close() { } }\n"
            "}\n"
        ),
        "Json/Converters.cs": (
            "namespace Json {\n"
            "class DateConverter : Converter {\n"
            "    private Writer _writer;\n"
            "    public Writer Output { get; set; }\n"
            "    void Write() {\n"
            "        _writer.Flush();\n"
            "        Output.Flush();\n"
            "        _inherited.Close();\n"
            "        this._writer.Flush();\n"
            "        _writer.GetSettings().Apply();\n"
            "    }\n"
            "}\n"
            "}\n"
        ),
    }, {
        ("Json.DateConverter.Write", "Json.Writer.Flush"),
        ("Json.DateConverter.Write", "Json.Writer.Close"),
        ("Json.DateConverter.Write", "Json.Writer.GetSettings"),
        ("Json.DateConverter.Write", "Json.Settings.Apply"),
    }),
    # A base list continued under `#if` keeps its class: the methods are JToken's.
    "conditional-base-list": ({
        "Linq/JToken.cs": (
            "namespace Newtonsoft.Json.Linq\n"
            "{\n"
            "    public abstract class JToken : IJEnumerable<JToken>, IJsonLineInfo\n"
            "#if !(NETFX_CORE || PORTABLE40 || PORTABLE)\n"
            "        , ICloneable\n"
            "#endif\n"
            "#if !(NET35 || NET20 || PORTABLE40)\n"
            "        , IDynamicMetaObjectProvider\n"
            "#endif\n"
            "    {\n"
            "        public void WriteTo(JsonWriter writer) { }\n"
            "        public override string ToString() { WriteTo(null); return \"\"; }\n"
            "    }\n"
            "}\n"
        ),
    }, {("Newtonsoft.Json.Linq.JToken.ToString", "Newtonsoft.Json.Linq.JToken.WriteTo#JsonWriter writer")}),
}


def _overload_name(c):
    """The qualified name, and for the callables that share one, the parameter list after "#"
    (without its first parameter's name when that is `value`, as a type alone reads)."""
    sig = c.signature_hint or ""
    params = sig[sig.find("(") + 1:sig.rfind(")")] if "(" in sig else ""
    if params.endswith(" value") and "," not in params:
        params = params[:-len(" value")]
    return f"{c.qualified_name}#{params}"


@pytest.mark.parametrize("case", sorted(CSHARP_TYPED_CALLS))
def test_csharp_calls_decided_by_declared_types(tmp_path, case):
    files, expected = CSHARP_TYPED_CALLS[case]
    graph = _qov.analyze(write_tree(tmp_path, files))
    callables = [c for c in graph.callables if not c.synthetic]
    shared = {n for n in (c.qualified_name for c in callables) if sum(x.qualified_name == n for x in callables) > 1}
    # A callable that shares its qualified name, or whose name a case spells with "#", is told by its list.
    spelled = {e.split("#")[0] for pair in expected for e in pair if "#" in e}
    name = {c.id: (_overload_name(c) if c.qualified_name in shared | spelled else c.qualified_name) for c in callables}
    edges = {(name[e.src], name[e.dst]) for e in graph.edges if e.src in name and e.dst in name}
    assert edges == expected
    # The edges the types and the overloads decide alone are sure ones.
    for e in graph.edges:
        if e.src in name and e.dst in name and sum(1 for f in graph.edges if f.src == e.src and f.site_byte == e.site_byte) == 1:
            assert e.confidence == "high", (name[e.src], name[e.dst])
