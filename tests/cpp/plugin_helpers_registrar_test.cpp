// Framework registrar capture and the registrar name indexes, on real parse trees.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lang/plugins/registrar.hpp"
#include "lang/plugins/registrar_index.hpp"
#include "plugin_helpers_fixture.hpp"

namespace qov {
namespace {

using testing::Parsed;

// A reference as (kind, callee) plus the fields a test checks separately.
struct Ref {
  std::string kind;  // "value" or "string"
  std::string callee;
  bool operator==(const Ref&) const = default;
};

// Lets a failed comparison print readable text, such as value:handler.
std::ostream& operator<<(std::ostream& os, const Ref& r) { return os << r.kind << ":" << r.callee; }

// Turns the receiver markers into readable kinds and keeps the order of the sites. A receiver that
// is neither marker becomes "?", which no expected list holds, so it fails the comparison instead
// of passing unnoticed.
std::vector<Ref> refs_of(const std::vector<CallSite>& sites) {
  std::vector<Ref> out;
  for (const CallSite& s : sites) {
    out.push_back({s.receiver == kValueRefMarker ? "value" : s.receiver == kStringRefMarker ? "string" : "?",
                   s.callee});
  }
  return out;
}

// A context whose registrar names come from the configuration only: the language has no
// built-in rule, so the tests do not depend on the contents of the built-in table.
struct ConfigContext {
  // The context points at this set inside the same object, so the object has to stay alive and in
  // place while its ctx is used; a copy's ctx would still point at the set of the original.
  NameSet names;
  ExtractContext ctx;
  explicit ConfigContext(std::initializer_list<const char*> registrars) {
    for (const char* r : registrars) names.insert(r);
    ctx.registrar_names = &names;
    ctx.language_id = "no-builtin-rules";
  }
};

// Captures the first call of `call_kind` whose callee text is `callee`.
std::vector<CallSite> capture(const ExtractContext& ctx, const Parsed& p, std::string_view callee,
                              std::string_view call_kind = "call_expression") {
  // Calls come in pre-order, so an outer call is tried before those in its arguments. The callee
  // text must match exactly, and a call node without a "function" field is passed over; tests on
  // such nodes call capture_registrar_call directly.
  for (const TSNode call : p.all(call_kind)) {
    const TSNode fn = ts_node_child_by_field_name(call, "function", 8);
    if (!ts_node_is_null(fn) && p.text_of(fn) == callee) return capture_registrar_call(ctx, call, p.source(), callee);
  }
  // Marks the test as failed before returning an empty list, since an empty list alone would look
  // like a call that was found and gave no references.
  ADD_FAILURE() << "no call of " << callee;
  return {};
}

TEST(PluginHelpersRegistrar, RouteAndHandlerName) {
  const ConfigContext c({"get", "use", "on"});
  const Parsed p("javascript", "app.get('/users', listUsers);\n");
  const auto sites = capture(c.ctx, p, "app.get");
  ASSERT_EQ(sites.size(), 1u);
  EXPECT_EQ(sites[0].callee, "listUsers");
  EXPECT_EQ(sites[0].receiver, kValueRefMarker);
  EXPECT_EQ(sites[0].consumer, "app.get");
  // The route reaches the handler's site as its hint, with the quotes removed, while the consumer
  // keeps the whole callee text.
  EXPECT_EQ(sites[0].string_hint, "/users");
  EXPECT_EQ(sites[0].line, 1u);
  // The byte is where the handler name starts: 8 bytes for "app.get(", 8 for the quoted route and
  // 2 for the comma and space give 18.
  EXPECT_EQ(sites[0].byte, p.source().find("listUsers"));
  EXPECT_TRUE(sites[0].tags.empty());
  EXPECT_FALSE(sites[0].arity.has_value());
  EXPECT_EQ(sites[0].in_macro, 0);
}

// Nested calls are opened two deep under a route: in a(b(c(d(h)))) the calls a and b are opened,
// the third, c, is recorded by its own name, and d and h are never reached. A call without
// arguments, such as factory(), is recorded by name at once, and deps.build() gives its receiver
// as well.
TEST(PluginHelpersRegistrar, ExampleTable) {
  // Having "use" among the names matters to the row app.get('/', use(h)): a nested call that is
  // itself a registrar gives nothing to the outer one, whereas wrap(handler) is opened.
  const ConfigContext c({"get", "use", "on"});
  const struct {
    // The two long rows pin a limit on the whole reference text, not on its last segment: 190 + 1
    // + 9 = 200 bytes still gives the nine b's, and 190 + 1 + 10 = 201 gives nothing.
    std::string source;
    const char* callee;
    // In order of appearance, with duplicates kept. An empty list means the call was found but
    // gave no reference, as for a .b, whose text contains a space, or for an inline arrow
    // function.
    std::vector<Ref> expected;
  } cases[] = {
      {"app.use('auth');", "app.use", {{"string", "auth"}}},
      {"on('a', 'a');", "on", {{"string", "a"}}},
      {"app.get('/', wrap(handler));", "app.get", {{"value", "handler"}}},
      {"app.get('/', factory());", "app.get", {{"value", "factory"}}},
      {"app.get('/', deps.build());", "app.get", {{"value", "build"}, {"value", "deps"}}},
      {"app.get(wrap(handler));", "app.get", {}},
      {"app.get('/', a(b(c(d(h)))));", "app.get", {{"value", "c"}}},
      {"app.get('/', use(h));", "app.get", {}},
      {"app.get('/', _private, \xC3\xA9lan);", "app.get", {{"value", "_private"}, {"value", "\xC3\xA9lan"}}},
      {"app.get('/', mod.sub.handler);", "app.get", {{"value", "handler"}}},
      {"app.get('/', a .b);", "app.get", {}},
      {"app.get('/', [one, 'two'], {k: three});", "app.get",
       {{"value", "one"}, {"string", "two"}, {"value", "three"}}},
      {"app.get('/x', () => 1);", "app.get", {}},
      // The route is passed over only when more than one argument is written.
      {"app.get('/x', '/x', '/x');", "app.get", {{"string", "/x"}, {"string", "/x"}}},
      // Nested calls are followed under the context of an enclosing call.
      {"outer('/v1', app.get(wrap(h)));", "app.get", {{"value", "h"}}},
      {"outer('/v1', () => { app.get(wrap(h)); });", "app.get", {}},
      {"x(y(z('/deep', app.get(wrap(h)))));", "app.get", {{"value", "h"}}},
      {"z('/deep', x(y(app.get(wrap(h)))));", "app.get", {}},
      {"app.get('/', " + std::string(190, 'a') + "." + std::string(9, 'b') + ");", "app.get",
       {{"value", std::string(9, 'b')}}},
      {"app.get('/', " + std::string(190, 'a') + "." + std::string(10, 'b') + ");", "app.get", {}},
  };
  for (const auto& tc : cases) {
    const Parsed p("javascript", tc.source);
    EXPECT_EQ(refs_of(capture(c.ctx, p, tc.callee)), tc.expected) << tc.source;
  }
}

TEST(PluginHelpersRegistrar, ConditionalExpressionSkipsItsCondition) {
  const ConfigContext c({"add_url_rule"});
  // Python writes the condition between the two branches, so it cannot be skipped by dropping the
  // first child; ok must be missing while view and other both remain.
  const Parsed p("python", "app.add_url_rule('/', view if ok else other)\n");
  const TSNode call = p.find("call");
  EXPECT_EQ(refs_of(capture_registrar_call(c.ctx, call, p.source(), "app.add_url_rule")),
            (std::vector<Ref>{{"value", "view"}, {"value", "other"}}));
}

TEST(PluginHelpersRegistrar, ReferenceFieldsInsideArguments) {
  const ConfigContext c({"get"});
  // Spreads the array over several lines so that the line of an argument and the line of a name
  // inside it differ.
  const std::string source = "app.get('/', [\n  first,\n  wrap(second)\n]);\nother('x', y);\n";
  const Parsed p("javascript", source);
  const auto sites = capture(c.ctx, p, "app.get");
  ASSERT_EQ(sites.size(), 2u);
  // The line is the top-level argument's; the byte is the producing node's.
  EXPECT_EQ(sites[0].line, 1u);
  // The name second stands on the third line of the source, but the array that holds it starts on
  // the first.
  EXPECT_EQ(sites[1].line, 1u);
  EXPECT_EQ(sites[0].byte, source.find("first"));
  // Unlike the line, the byte points at the name inside wrap: 24 bytes for the first two lines, 2
  // of indent and 5 for "wrap(" give 31.
  EXPECT_EQ(sites[1].byte, source.find("second"));
  EXPECT_EQ(sites[1].string_hint, "/");
  // A call that is no registrar yields nothing.
  EXPECT_TRUE(capture(c.ctx, p, "other").empty());
}

TEST(PluginHelpersRegistrar, ClassAndMethodPairs) {
  // A class reference followed by a method string becomes one string reference joining the two,
  // rather than one reference for each element. Both sources expect the same callee, so the
  // namespace in front of the class is dropped.
  const ConfigContext c({"get"});
  const char* sources[] = {
      "<?php Route::get('/', [UserController::class, 'index']);",
      "<?php Route::get('/', [\\App\\Http\\UserController::class, 'index']);",
  };
  for (const char* source : sources) {
    const Parsed p("php", source);
    const TSNode call = p.find("scoped_call_expression");
    const auto sites = capture_registrar_call(c.ctx, call, p.source(), "Route::get");
    ASSERT_EQ(sites.size(), 1u) << source;
    EXPECT_EQ(sites[0].callee, "UserController::index");
    EXPECT_EQ(sites[0].receiver, kStringRefMarker);
    // The pair is made from two elements, so its position is the opening bracket of the array,
    // byte 22 in both sources.
    EXPECT_EQ(sites[0].byte, std::string_view(source).find('['));
    EXPECT_EQ(sites[0].consumer, "Route::get");
  }
  // A sigil before a handler name goes.
  const Parsed v("php", "<?php Route::get('/', $handler);");
  EXPECT_EQ(refs_of(capture_registrar_call(c.ctx, v.find("scoped_call_expression"), v.source(), "Route::get")),
            (std::vector<Ref>{{"value", "handler"}}));
}

// Whether a language can name a class is remembered per thread: a walk over a language
// without class references must not hide the pairs of the next language walked.
TEST(PluginHelpersRegistrar, ClassAndMethodPairsAfterAnotherLanguage) {
  const ConfigContext c({"get"});
  // A new thread starts with nothing remembered, so Python is sure to be the first language it
  // walks; on the main thread an earlier test could already have walked PHP. The join keeps c,
  // captured by reference, alive until the thread is done.
  std::thread([&] {
    const Parsed py("python", "route('/', [a, 'index'])\n");
    std::vector<CallSite> found;
    walk_registrar_argument(c.ctx, py.find("list"), py.source(), "route", "", 1, found);
    EXPECT_EQ(refs_of(found), (std::vector<Ref>{{"value", "a"}, {"string", "index"}}));
    const char* source = "<?php Route::get('/', [UserController::class, 'index']);";
    const Parsed php("php", source);
    const auto sites = capture_registrar_call(c.ctx, php.find("scoped_call_expression"), php.source(), "Route::get");
    EXPECT_EQ(refs_of(sites), (std::vector<Ref>{{"string", "UserController::index"}}));
  }).join();
}

// The value-only walk makes exactly the value references of the full walk without a context
// string, in order; and the kinds it asks about are answered per language, so walks over
// several languages on several threads at once agree with one thread alone.
TEST(PluginHelpersRegistrar, ValueReferencesAloneMatchTheFullWalk) {
  // With no configured names and no built-in rule, no callee in the snippets counts as a
  // registrar.
  const ConfigContext c({});
  struct Case {
    const char* grammar;
    const char* source;
    const char* call_kind;
  } cases[] = {
      {"python", "f(a, [b, 'c', (d, {e: g})], x if y else z, k=v, h(i), t.u)\n", "call"},
      {"javascript", "f(a, [b, 'c', {d: e, g}], x ? y : z, h(i), t.u, () => w);\n", "call_expression"},
      {"php", "<?php f($a, [B::class, 'm'], ['c', $d], C::class, g($h));", "function_call_expression"},
      {"ruby", "f(a, [b, 'c'], { d: e }, &g)\n", "call"},
  };
  // Runs both walks over the same arguments of each matching call, nested ones included, and
  // returns the two lists for comparison. It parses its own tree, so threads running it at the
  // same time share no tree.
  const auto run = [&](const Case& k) {
    const Parsed p(k.grammar, k.source);
    std::vector<Ref> full;
    std::vector<Ref> alone;
    for (const TSNode call : p.all(k.call_kind)) {
      const std::optional<TSNode> args = find_argument_list(call);
      if (!args) continue;
      for_each_named_child(*args, [&](TSNode arg) {
        std::vector<CallSite> all;
        walk_registrar_argument(c.ctx, arg, p.source(), "f", "", 1, all);
        // The full walk also yields string references, such as 'c' in the Python snippet. They are
        // dropped here because the other walk is meant to yield values alone.
        for (const Ref& r : refs_of(all)) {
          if (r.kind == "value") full.push_back(r);
        }
        std::vector<CallSite> values;
        walk_value_references(c.ctx, arg, p.source(), "f", 1, values);
        for (const Ref& r : refs_of(values)) alone.push_back(r);
        return false;
      });
    }
    return std::make_pair(full, alone);
  };
  std::vector<std::pair<std::vector<Ref>, std::vector<Ref>>> single;
  for (const Case& k : cases) {
    single.push_back(run(k));
    EXPECT_EQ(single.back().second, single.back().first) << k.source;
    // Two empty lists would be equal as well, so the comparison above proves something only if
    // values were found.
    EXPECT_FALSE(single.back().first.empty()) << k.source;
  }
  // The results in single are complete before the first thread starts and are only read from then
  // on, so they need no lock.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        // Staggers the languages: thread 0 starts with Python, thread 1 with JavaScript, and each
        // moves on by one case per round. Over 20 rounds a thread meets each of the four cases
        // five times, always after a different language. The same index picks the matching
        // single-thread result.
        const std::size_t i = static_cast<std::size_t>(t + round) % std::size(cases);
        EXPECT_EQ(run(cases[i]), single[i]) << cases[i].source;
      }
    });
  }
  for (std::thread& th : threads) th.join();
}

TEST(PluginHelpersRegistrar, NameArgumentsStartingWithADigitGiveNothing) {
  const ConfigContext c({"get"});
  // The last segment decides: t.0 ends in 0, which cannot start an identifier, while t.h, in the
  // same position, gives h.
  const Parsed p("rust", "fn m() { app.get(\"/\", t.0); app.get(\"/\", t.h); }");
  const auto calls = p.all("call_expression");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(capture_registrar_call(c.ctx, calls[0], p.source(), "app.get").empty());
  EXPECT_EQ(refs_of(capture_registrar_call(c.ctx, calls[1], p.source(), "app.get")),
            (std::vector<Ref>{{"value", "h"}}));
}

TEST(PluginHelpersRegistrar, InvalidUtf8GivesNoReference) {
  const ConfigContext c({"get"});
  const Parsed p("javascript", "app.get('/\xFF', 'h\xFF', good);");
  // The route is unreadable, so it is no context string; the second string is skipped too.
  const auto sites = capture(c.ctx, p, "app.get");
  EXPECT_EQ(refs_of(sites), (std::vector<Ref>{{"value", "good"}}));
  // The comparison above does not stop the test when it fails, so at() is used: on an empty list
  // it throws instead of reading past the end.
  EXPECT_EQ(sites.at(0).string_hint, "");
}

TEST(PluginHelpersRegistrar, InlineHandlers) {
  const struct {
    std::string source;
    // No value and an empty string differ: nullopt means the call makes no inline route, while ""
    // means it has an inline handler but no route text, as in use(() => 1).
    std::optional<std::string> route;
    // Counted apart from the route because the two can disagree: in get(1, 2, 3, 4, () => 1) the
    // function is collected as a handler, yet the call makes no route. Functions inside an object
    // argument count too, which gives 2 for the row with handler and other.
    std::size_t handlers;
  } cases[] = {
      {"get('/x', () => 1);", "/x", 1},
      {"use(() => 1);", "", 1},
      {"get('/x', h);", std::nullopt, 0},
      {"get(1, 2, 3, 4, () => 1);", std::nullopt, 1},
      {"get('/x', {handler: () => 1, other: function() {}});", "/x", 2},
      {"get();", std::nullopt, 0},
  };
  for (const auto& tc : cases) {
    const Parsed p("javascript", tc.source);
    const TSNode call = p.find("call_expression");
    EXPECT_EQ(inline_handler_route(call, p.source()), tc.route) << tc.source;
    EXPECT_EQ(inline_handler_arguments(call).size(), tc.handlers) << tc.source;
  }
  // A block handed to a call comes last and makes the route.
  const Parsed rb("ruby", "get '/x', to: h do\n  1\nend\n");
  const TSNode call = rb.find("call");
  EXPECT_EQ(inline_handler_route(call, rb.source()), std::optional<std::string>("/x"));
  const auto handlers = inline_handler_arguments(call);
  // Guards the index below. Only the block is a handler here; h, passed as to:, is a name and not
  // an inline function.
  ASSERT_EQ(handlers.size(), 1u);
  EXPECT_STREQ(ts_node_type(handlers[0]), "do_block");
}

TEST(PluginHelpersRegistrar, EnclosingStringArgument) {
  const Parsed p("javascript",
                 "router('/api', group(inner(h)));\n"
                 "a(b(c(d('/far'))));\n"
                 "function f() { mount('/m', function () { deep(h); }); }\n");
  // Pre-order numbers the calls router 0, group 1, inner 2, a 3, b 4, c 5, d 6, mount 7 and deep
  // 8. The indexes below rest on this, so changing the snippet means renumbering them.
  const auto calls = p.all("call_expression");
  ASSERT_EQ(calls.size(), 9u);
  EXPECT_EQ(enclosing_string_argument(calls[0], p.source()), "/api");  // its own
  EXPECT_EQ(enclosing_string_argument(calls[1], p.source()), "/api");  // the first call up
  EXPECT_EQ(enclosing_string_argument(calls[2], p.source()), "/api");  // the second call up
  EXPECT_EQ(enclosing_string_argument(calls[6], p.source()), "/far");  // d's own, inside a, b, c
  const Parsed q("javascript", "outer('/x', a(b(c(h))));\n");
  // Index 3 is c, inside outer, a and b. The search tries b and then a, neither of which has a
  // string, and stops before outer, so '/x' is not found.
  EXPECT_EQ(enclosing_string_argument(q.find("call_expression", 3), q.source()), "");  // a third call is not tried
  EXPECT_EQ(enclosing_string_argument(calls[8], p.source()), "");  // stopped by the function boundary
  // Asked from mount itself, whose own string is the route; deep, inside the function passed to
  // mount, got nothing from the search above.
  EXPECT_EQ(enclosing_call_route(calls[7], p.source()), "/m");
}

// The quote rows show what is removed: outer whitespace, non-ASCII spaces included, then one
// prefix character such as r, f, @ or #, then a matching pair of quotes. A digit as prefix,
// unequal quotes or a lone quote leave the text as it was.
TEST(PluginHelpersRegistrar, TextHelpers) {
  const struct {
    const char* text;
    const char* expected;
  } quotes[] = {
      {"r\"word\"", "word"},  {"f'x'", "x"},      {"1\"x\"", "1\"x\""}, {"\"x'", "\"x'"},
      {"\"", "\""},           {" 'a' ", "a"},     {"@\"v\"", "v"},      {"#`t`", "t"},
      {"''", ""},             {"\xC2\xA0\"u\"\xE3\x80\x80", "u"},
  };
  for (const auto& q : quotes) EXPECT_EQ(strip_quote_chars(q.text), q.expected) << q.text;

  // The separators seen here are the dot, ::, the backslash, -> and the slash, and the last one in
  // the text wins whatever its kind. When nothing follows it, as in Foo::, the whole text comes
  // back instead of an empty name.
  const struct {
    const char* text;
    const char* expected;
  } segments[] = {
      {"a.b::c", "c"},     {"a::b.c", "c"},        {"Foo::", "Foo::"},   {"  x.y  ", "y"},
      {"Ns\\Ctl", "Ctl"},  {"$this->handler", "handler"}, {"plain", "plain"}, {"a/b", "b"},
  };
  for (const auto& s : segments) EXPECT_EQ(callee_last_segment(s.text), s.expected) << s.text;

  // The receiver is the single segment before the last separator, so a.b.c gives b and not a.b. A
  // sigil stays on it, and an empty receiver, as in .bar, counts as none.
  EXPECT_EQ(receiver_last_segment("a.b.c"), std::optional<std::string_view>("b"));
  EXPECT_EQ(receiver_last_segment("$this->handler"), std::optional<std::string_view>("$this"));
  EXPECT_EQ(receiver_last_segment("Foo::bar"), std::optional<std::string_view>("Foo"));
  EXPECT_FALSE(receiver_last_segment("bar").has_value());
  EXPECT_FALSE(receiver_last_segment(".bar").has_value());

  EXPECT_TRUE(is_identifier_start("_x"));
  EXPECT_TRUE(is_identifier_start("\xC3\xA9"));
  EXPECT_TRUE(is_identifier_start("\xC2\xAA"));  // U+00AA, the first non-ASCII candidate
  EXPECT_TRUE(is_identifier_start("\xC2\xB5"));   // MICRO SIGN, a letter
  // A non-ASCII character is not accepted for that reason alone; it has to be a letter.
  EXPECT_FALSE(is_identifier_start("\xC2\xBB"));  // RIGHT-POINTING DOUBLE ANGLE QUOTATION MARK
  EXPECT_FALSE(is_identifier_start("9a"));
  EXPECT_FALSE(is_identifier_start("$a"));
}

TEST(PluginHelpersRegistrar, FindArgumentList) {
  const Parsed js("javascript", "f(1);");
  const auto args = find_argument_list(js.find("call_expression"));
  ASSERT_TRUE(args.has_value());
  EXPECT_STREQ(ts_node_type(*args), "arguments");
  // Elixir allows a call without parentheses, and its arguments must be found all the same.
  const Parsed ex("elixir", "get \"/users\", UserController, :index\n");
  const auto ex_args = find_argument_list(ex.find("call"));
  ASSERT_TRUE(ex_args.has_value());
  EXPECT_STREQ(ts_node_type(*ex_args), "arguments");
  const Parsed none("javascript", "x;");
  EXPECT_FALSE(find_argument_list(none.find("identifier")).has_value());
}

// ---- Registrar name indexes ----------------------------------------------------------------

ExtractContext context_for(std::string_view language, const NameSet* config) {
  // The configuration set is held by pointer, not copied, so the caller keeps it alive while the
  // context is in use. A null pointer is allowed and means no configured names.
  ExtractContext ctx;
  ctx.language_id = language;
  ctx.registrar_names = config;
  return ctx;
}

TEST(PluginHelpersRegistrarNames, BuiltInNamesPerLanguage) {
  const NameSet none;
  const ExtractContext py = context_for("python", &none);
  EXPECT_TRUE(name_set_contains(py, "add_url_rule"));
  EXPECT_TRUE(name_set_contains(py, "Add_URL_Rule"));
  EXPECT_TRUE(name_set_contains(py, "register"));
  EXPECT_FALSE(name_set_contains(py, "route"));
  EXPECT_FALSE(name_set_contains(py, ""));
  // Only ASCII letters are lower-cased: a dotless capital I with dot does not become "i".
  EXPECT_FALSE(name_set_contains(py, "reg\xC4\xB0ster"));

  // Java has no built-in row. A named language without a row gets no built-in names and does not
  // fall back to the set over all languages, which answers for an empty language.
  const ExtractContext java = context_for("java", &none);
  EXPECT_FALSE(name_set_contains(java, "get"));
  EXPECT_FALSE(name_set_contains(java, "add_url_rule"));
  EXPECT_EQ(registrar_index_lookup("java"), nullptr);

  // Without a language the set over all languages answers.
  const ExtractContext any = context_for("", &none);
  EXPECT_TRUE(name_set_contains(any, "add_url_rule"));
  EXPECT_TRUE(name_set_contains(any, "handlefunc"));
  EXPECT_FALSE(name_set_contains(any, "no_such_registrar"));
}

TEST(PluginHelpersRegistrarNames, LanguagesWithStatedSets) {
  // Copies the names into an ordered set so that the comparison does not depend on how they are
  // stored; a language without a row gives an empty set.
  const auto names_of = [](std::string_view language) {
    std::set<std::string> out;
    if (const RegistrarNameSet* set = registrar_index_lookup(language)) out.insert(set->begin(), set->end());
    return out;
  };
  EXPECT_EQ(names_of("perl"), (std::set<std::string>{"get", "post", "put", "patch", "delete", "options", "any",
                                                     "websocket", "under", "route"}));
  EXPECT_EQ(names_of("elixir"), (std::set<std::string>{"get", "post", "put", "patch", "delete", "options", "head",
                                                       "live", "resources", "forward", "match"}));
  EXPECT_EQ(names_of("clojure"), (std::set<std::string>{"get", "post", "put", "patch", "delete", "head", "options",
                                                        "any", "context", "defroutes"}));
  // Taken from the index itself, so a language added to or removed from the built-in table shows
  // up here.
  std::set<std::string> languages;
  for (const auto& entry : build_registrar_name_index()) languages.insert(entry.first);
  EXPECT_EQ(languages, (std::set<std::string>{"clojure", "cpp", "csharp", "elixir", "go", "javascript", "perl", "php",
                                              "python", "ruby", "rust", "swift", "typescript"}));
  // Every stored name is a lower-cased last segment.
  for (const auto& [language, set] : build_registrar_name_index()) {
    for (const std::string& name : set) {
      // The key of a stored name must be the name itself; if it were not, a query reduced to its
      // key could miss it. The next check ties the index to the set over all languages, which must
      // hold the name as well.
      EXPECT_EQ(name, registrar_key(name)) << language;
      EXPECT_TRUE(build_registrar_name_set().contains(name)) << language << " " << name;
    }
  }
}

TEST(PluginHelpersRegistrarNames, NamesOfEveryLengthAndFirstByte) {
  // Names are turned away early by their length (all from 63 bytes on share one mark) and
  // first and last bytes, either lower-cased; whatever passes is still looked up whole.
  const std::string long_a(70, 'a');
  // 66 bytes, so it shares the length mark of long_a and also its first byte, but ends in b. The
  // 63 a's in the table share the mark and both end bytes, so only the lookup of the whole name
  // can turn them away.
  const std::string long_b = "a" + std::string(65, 'b');
  // "Zorro" keeps its capital on purpose: a query is tried both as written and lower-cased, so
  // "Zorro" is found as written, while "ZORRO" matches in neither form.
  const NameSet config = {long_a, "\xC3\xA9tendre", "Zorro", "x"};
  struct Case {
    std::string name;
    bool in;
  } cases[] = {
      {long_a, true},   {long_b, false},          {std::string(63, 'a'), false},
      {"\xC3\xA9tendre", true}, {"\xC3\xA9tendrf", false}, {"Zorro", true},
      {"ZORRO", false},  // lower-cased it is "zorro", and the set holds "Zorro"
      {"x", true},      {"X", true},               {"y", false},
      {"add_url_rule", true}, {"ADD_URL_RULE", true}, {"Add_url_rulf", false},
      {"add_url_rulE", true}, {"\xC3\xA9tendrE", true}, {"Zorrp", false},
  };
  // Each language's answers hold when the sets asked for before were other languages'.
  for (const char* language : {"python", "java", "python", "", "python"}) {
    // One object answers for all the names of a language, so the early checks are set up once and
    // then meet both hits and misses.
    const RegistrarNames names(context_for(language, &config));
    for (const Case& c : cases) {
      const bool builtin = c.name.starts_with("add") || c.name.starts_with("ADD");
      // For built-in names the language decides and the in column is ignored: add_url_rule is
      // marked true but is expected to be missing for java. Add_url_rulf begins with neither "add"
      // nor "ADD", so its false from the table applies.
      const bool expected = builtin ? std::string_view(language) != "java" : c.in;
      EXPECT_EQ(names.contains(c.name), expected) << language << " " << c.name;
    }
  }
}

TEST(PluginHelpersRegistrarNames, ConfigurationNames) {
  // The driver stores configuration names lower-cased and whole.
  const NameSet config = {"listen", "app.serve_it"};
  for (const char* language : {"python", "java", "", "go"}) {
    const ExtractContext ctx = context_for(language, &config);
    EXPECT_TRUE(name_set_contains(ctx, "listen")) << language;
    EXPECT_TRUE(name_set_contains(ctx, "LISTEN")) << language;
    EXPECT_FALSE(name_set_contains(ctx, "serve_it")) << language;
    EXPECT_FALSE(name_set_contains(ctx, "")) << language;
  }
  // A context without a configuration set behaves like an empty one.
  EXPECT_FALSE(name_set_contains(context_for("java", nullptr), "listen"));
}

TEST(PluginHelpersRegistrarNames, BuildersTakeLastSegmentsAndAsciiLowerCase) {
  constexpr std::string_view go[] = {"Router.HandleFunc", "mux::Handle", "a:b"};
  constexpr std::string_view de[] = {"\xC3\x84rger.Melden", "\xC3\x84rger"};
  // The second go row must merge into the first instead of adding an entry, and the row without
  // names must leave none, so four rows give two entries, in order of first appearance.
  const BuiltinRegistrarRow rows[] = {{"go", go}, {"none", {}}, {"de", de}, {"go", go}};
  const RegistrarNameIndex index = make_registrar_name_index(rows);
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index[0].first, "go");
  // A single colon separates as well, so "a:b" is stored as b.
  EXPECT_EQ(index[0].second, (RegistrarNameSet{"handlefunc", "handle", "b"}));
  EXPECT_EQ(index[1].first, "de");
  // The capital Ä stays as it is because lower-casing touches ASCII letters alone, while Melden
  // becomes melden.
  EXPECT_EQ(index[1].second, (RegistrarNameSet{"melden", "\xC3\x84rger"}));
  EXPECT_EQ(make_registrar_name_set(go), (RegistrarNameSet{"handlefunc", "handle", "b"}));
}

TEST(PluginHelpersRegistrarNames, BuiltOnceAndSharedAcrossThreads) {
  // Sized before the threads start, so each thread writes to its own element and the vector never
  // reallocates; no lock is needed.
  std::vector<const void*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // The index is captured by value because the loop variable changes while the thread runs. The
    // address is stored rather than the content, since equal addresses prove that one shared index
    // was built.
    threads.emplace_back([&seen, i] { seen[i] = registrar_index_lookup("python"); });
  }
  for (auto& t : threads) t.join();
  for (const void* p : seen) {
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(p, seen[0]);
  }
  EXPECT_EQ(&build_registrar_name_set(), &build_registrar_name_set());
}

}  // namespace
}  // namespace qov
