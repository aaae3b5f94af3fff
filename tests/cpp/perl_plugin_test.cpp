// The Perl plugin's registrar capture over the route methods of the built-in framework rules
// (get, post, any, under, route ...) and over names that only a run's configuration gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/plugins.hpp"
#include "plugin_extract_fixture.hpp"

namespace qov {
namespace {

// The options hold only a pointer to the caller's set, so it must live until this call returns;
// the tests pass a named local or a temporary that lasts to the end of the full expression.
FileExtraction extract(const std::string& source, const NameSet& registrars) {
  return testing::extract_with("perl", "perl", source, {.path = "m.pl", .file = FileId{1}, .registrars = &registrars});
}

// Every call site as "callee" or "callee<recv>", references as "value:name[consumer route]"
// or "string:text[consumer route]"; then the synthesized callables as "qualified/kind@line".
std::vector<std::string> facts(const FileExtraction& fx) {
  std::vector<std::string> out;
  // Calls keep the order the extraction gave them, so the expected lists pin that order as well as
  // the contents.
  for (const CallSite& c : fx.calls) {
    // A reference is a call site whose receiver field holds a marker, so this test must come
    // before the plain one, which would print the marker as a receiver.
    if (c.receiver == kValueRefMarker || c.receiver == kStringRefMarker) {
      // The space before the route is written even when there is no route, which is why a
      // reference without one reads `value:h2[any ]@2`.
      out.push_back(std::string(c.receiver == kValueRefMarker ? "value:" : "string:") + c.callee + "[" + c.consumer +
                    " " + c.string_hint + "]@" + std::to_string(c.line));
    } else {
      out.push_back(c.receiver.empty() ? c.callee : c.callee + "<" + c.receiver + ">");
    }
  }
  for (const ExtractedCallable& c : fx.callables) {
    // The attribute list must be exactly this one entry: subs declared in the source stay out, and
    // a synthesized callable that gained a second attribute would drop out too.
    if (c.attributes == std::vector<std::string>{"synthetic"}) {
      out.push_back(c.qualified_name + "/" + std::string(extracted_kind_name(c.kind)) + "@" +
                    std::to_string(c.start_line));
    }
  }
  return out;
}

TEST(PerlPlugin, RegistrarCallsRecordReferencesAndHandlers) {
  // Left empty, so each reference expected below comes from a built-in registrar name.
  const NameSet names;
  // In a chain the outer call is listed first, then its references, then the calls inside its
  // receiver. For the depth case, `any` in `under('/a')->route->any` reaches `under` at the second
  // step back and takes `/a`; in `under('/a')->x->y->any` the two steps are `y` and `x`, so the
  // route stays empty. A handler's name carries the line its `sub` starts on, 3 in the first case,
  // and the package in front when there is one.
  struct Case {
    const char* title;
    std::string source;
    std::vector<std::string> want;
  } cases[] = {
      {"route first, then an inline handler: no string reference, one synthesized handler",
       "package My::App;\n\nget('/users' => sub {\n  list();\n});\n",
       {"get", "value:handler_at_3[get /users]@3", "list", "My::App::handler_at_3/NamedClosure@3"}},
      {"an inline handler without any route synthesizes nothing", "get(sub { 1 });\n", {"get"}},
      {"a lone route string is its own reference", "get('/users');\n", {"get", "string:/users[get /users]@1"}},
      {"the route is passed over once: a second string is a reference", "get('/a', '/b');\n",
       {"get", "string:/b[get /a]@1"}},
      {"code references, scalars and trailing barewords qualify; one-letter names and hash keys do not",
       "get(\"/x\", \\&Foo::bar, $handler, $x, key => 1, handler2);\n",
       {"get", "value:bar[get /x]@1", "value:handler[get /x]@1", "value:handler2[get /x]@1", "Foo::bar", "key",
        "handler2"}},
      {"a method registrar on a simple invocant is named with it",
       "$app->get('/p' => sub { 1 });\n",
       {"get<$app>", "value:handler_at_1[$app.get /p]@1", "handler_at_1/NamedClosure@1"}},
      {"a registrar chained on a route call takes that call's route", "$r->route('/users')->get(\\&list);\n",
       {"get<$r->route('/users')>", "value:list[get /users]@1", "route<$r>", "string:/users[$r.route /users]@1",
        "list"}},
      {"the route is searched two invocations deep, no further",
       "$r->under('/a')->route->any(\\&h1);\n$r->under('/a')->x->y->any(\\&h2);\n",
       {"any<$r->under('/a')->route>", "value:h1[any /a]@1", "route<$r->under('/a')>", "under<$r>",
        "string:/a[$r.under /a]@1", "h1", "any<$r->under('/a')->x->y>", "value:h2[any ]@2", "y<$r->under('/a')->x>",
        "x<$r->under('/a')>", "under<$r>", "string:/a[$r.under /a]@2", "h2"}},
      {"a call that names no registrar records no reference", "fetch('/users' => \\&create);\n", {"fetch", "create"}},
  };
  // A mismatch does not stop the loop, so one run reports each failing case by its title.
  for (const Case& c : cases) {
    EXPECT_EQ(facts(extract(c.source, names)), c.want) << c.title;
  }
}

// A configured name counts like a built-in one; both match the callee's last segment in any case.
TEST(PerlPlugin, RegistrarNamesAreMatchedByLastSegmentIgnoringCase) {
  const std::string src = "Web::MOUNT('/x' => \\&show);\nApp::GET('/y' => \\&list);\n";
  // The consumer keeps the callee as written, `Web::MOUNT`, though only `MOUNT` is compared with
  // the set.
  EXPECT_EQ(facts(extract(src, NameSet{"mount"})),
            (std::vector<std::string>{"Web::MOUNT", "value:show[Web::MOUNT /x]@1", "show", "App::GET",
                                      "value:list[App::GET /y]@2", "list"}));
  // Without the configured name only the `value:show` reference goes; `Web::MOUNT` and `show` are
  // still recorded as calls, and the built-in `GET` still captures `list`.
  EXPECT_EQ(facts(extract(src, NameSet{})),
            (std::vector<std::string>{"Web::MOUNT", "show", "App::GET", "value:list[App::GET /y]@2", "list"}));
}

}  // namespace
}  // namespace qov
