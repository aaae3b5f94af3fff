// The registrar and worker-module stages over hand-made captured references, imports and
// call sites: identifier handlers, module paths, classes handed over, string targets and
// worker modules, with the lookups they share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/upper_case.hpp"
#include "framework_fixture.hpp"
#include "resolve/frameworks/registrar_match.hpp"

namespace qov {
namespace {

using fw_fixture::match;
using fw_fixture::Seen;
using fw_fixture::seen;
using fw_fixture::rule;
using fw_fixture::World;

// Rules made here share the id `web`, which is why that word appears in the evidence of the
// methods stage further down.
FrameworkRule registrar_rule(std::string language, std::vector<std::string> registrars) {
  FrameworkRule r = rule("web", std::move(language));
  r.registrars = std::move(registrars);
  return r;
}

// A handler name is looked up in the calling file first: `other.list_users` comes earlier in the
// graph, yet the one in `routes.py` is taken. Six references give four records, because `key` is
// read as a plain look-up and `nowhere` names no callable.
TEST(FrameworkRegistrars, IdentifierHandlersPreferTheCallingFile) {
  World w;
  const FileId routes = w.add_file("routes.py", "python");
  const FileId other = w.add_file("other.py", "python");
  w.add(other, {.qualified_name = "other.list_users"});
  const CallableId local = w.add(routes, {.qualified_name = "routes.list_users"});
  w.add(routes, {.qualified_name = "routes.h"});
  w.add(routes, {.qualified_name = "routes.key"});
  // The spec leaves the kind as Function, so the Closure in the expected record comes from the
  // form of the name.
  w.add(routes, {.qualified_name = "routes.handler_at_12"});
  w.add_reference(routes, "list_users", "app.get", "/users", 9);
  w.add_reference(routes, "key", "cache.get");       // a generic method name without a route: a lookup
  w.add_reference(routes, "h", "get");               // bare: kept
  w.add_reference(routes, "h", "APP.GET", "/x");     // detail lower-cases the method only
  w.add_reference(routes, "handler_at_12", "app.post", "/y");
  w.add_reference(routes, "nowhere", "app.get", "/z");
  // `GET` and `get` are the same registrar once case is ignored, and listing both must not double
  // the records.
  const auto got = match(w, registrar_rule("python", {"GET", "post", "get"}));
  EXPECT_EQ(seen(got), (std::vector<Seen>{
                           {"routes.list_users", MatchKind::Registrar, "get(\"/users\")",
                            "registered by `app.get(\"/users\")`"},
                           {"routes.h", MatchKind::Registrar, "", "registered by `get`"},
                           {"routes.h", MatchKind::Registrar, "get(\"/x\")", "registered by `APP.GET(\"/x\")`"},
                           {"routes.handler_at_12", MatchKind::Closure, "post(\"/y\")",
                            "registered by `app.post(\"/y\")`"},
                       }));
  EXPECT_EQ(got[0].callable, local);
  EXPECT_EQ(got[0].file, routes);
  // The line is that of the registration, 9, and not that of the handler, which has the default 1.
  EXPECT_EQ(got[0].line, 9u);
}

// The path is resolved against the directory of the calling file, with or without an extension:
// `./worker` in `src/main.js` leads to `src/worker`, and `./api.js` to `src/api.js`. The entries
// are then the plain functions of the loaded module, less those that its own code calls.
TEST(FrameworkRegistrars, ModulesLoadedByPath) {
  World w;
  const FileId main = w.add_file("src/main.js", "javascript");
  const FileId bare = w.add_file("main.js", "javascript");
  const FileId py = w.add_file("src/worker.py", "python");  // any language, first in file order
  const FileId js = w.add_file("src/worker.js", "javascript");
  const FileId lib = w.add_file("lib/x.ts", "typescript");
  const FileId exported = w.add_file("src/api.js", "javascript");
  const CallableId run = w.add(py, {.qualified_name = "worker.run"});
  const CallableId helper = w.add(py, {.qualified_name = "worker.helper"});
  // Methods and closures of a loaded module are no entries, so this callable and the next must not
  // appear.
  w.add(py, {.qualified_name = "worker.K.method", .kind = CallableKind::Method});
  w.add(py, {.qualified_name = "worker.cb", .kind = CallableKind::Closure});
  w.add_edge(run, helper);  // called from its own file: not an entry
  // `start` is never reported: `./worker` also fits this file, but `src/worker.py` was added
  // earlier and is taken.
  w.add(js, {.qualified_name = "start"});
  w.add(lib, {.qualified_name = "x.boot"});
  w.add(exported, {.qualified_name = "serve"});
  w.add(exported, {.qualified_name = "unlisted"});
  // An export record narrows the module to what it exports, so `unlisted` is dropped. `worker.py`
  // has no such records, and its functions count without one.
  w.record(exported).reexports.push_back({"serve", "export", ""});
  w.add_reference(main, "./worker", "Worker", "", 3, 0, true);
  // `main.js` lies at the top, so its directory is empty. The `..` disappears, `lib/x` remains,
  // and that finds `lib/x.ts`.
  w.add_reference(bare, "../lib/x", "Worker", "", 4, 0, true);  // ".." with nothing to remove vanishes
  w.add_reference(main, "./api.js", "new.Worker", "", 5, 0, true);
  w.add_reference(main, "worker", "Worker", "", 6, 0, true);  // no "./": never a module
  const auto got = match(w, registrar_rule("javascript", {"Worker"}));
  // The records follow the files and then the references within each, so `x.boot` comes last
  // although its reference was added second. The detail uses the last segment of the call, so
  // `new.Worker` becomes `Worker`, while the evidence keeps the whole text.
  EXPECT_EQ(seen(got), (std::vector<Seen>{
                           {"worker.run", MatchKind::ModulePath, "Worker(\"./worker\")",
                            "module loaded by `Worker(\"./worker\")`"},
                           {"serve", MatchKind::ModulePath, "Worker(\"./api.js\")",
                            "module loaded by `new.Worker(\"./api.js\")`"},
                           {"x.boot", MatchKind::ModulePath, "Worker(\"../lib/x\")",
                            "module loaded by `Worker(\"../lib/x\")`"},
                       }));
  // File and line point to the place that loads the module, not to the module: `worker.run` itself
  // lives in `src/worker.py`.
  EXPECT_EQ(got[0].file, main);
  EXPECT_EQ(got[0].line, 3u);
}

// A reference may name a class and not a function. Its callables that appear in the rule's methods
// then become entries, and the evidence names both the class and the call.
TEST(FrameworkRegistrars, ClassesHandedOverAndEnclosingOwners) {
  World w;
  const FileId f = w.add_file("app.rb", "ruby");
  w.add(f, {.qualified_name = "UsersController::index"});
  w.add(f, {.qualified_name = "UsersController::show"});
  w.add(f, {.qualified_name = "UsersController::helper"});
  w.add_reference(f, "UsersController", "router.use", "/users");
  FrameworkRule r = registrar_rule("ruby", {"use"});
  // `destroy` has no callable in the class and gives no record; `helper` has one but is not in
  // this list.
  r.methods = {"index", "show", "destroy"};
  // Without base types the methods stage (third) marks every index and show as well; the
  // registrar stage (fourth) adds the class handed over.
  EXPECT_EQ(seen(match(w, r)),
            (std::vector<Seen>{
                {"UsersController::index", MatchKind::BaseType, "",
                 "`index` satisfies an implicitly-implemented web interface"},
                {"UsersController::show", MatchKind::BaseType, "",
                 "`show` satisfies an implicitly-implemented web interface"},
                {"UsersController::index", MatchKind::BaseType, "use(\"/users\")",
                 "`UsersController` handed to `router.use`; `index` is an entry method of it"},
                {"UsersController::show", MatchKind::BaseType, "use(\"/users\")",
                 "`UsersController` handed to `router.use`; `show` is an entry method of it"},
            }));

  World k;
  const FileId g = k.add_file("ui.py", "python");
  k.add(g, {.qualified_name = "ui.Other.on_press"});
  // The byte range matters here: the reference at byte 200 has to fall into this method for its
  // class, `ui.MyButton`, to be found.
  k.add(g, {.qualified_name = "ui.MyButton.setup", .start_byte = 100, .end_byte = 200});
  k.add(g, {.qualified_name = "ui.MyButton.on_press", .start_byte = 300});
  k.add_reference(g, "on_press", "self.bind", "", 5, 200);  // the last byte of setup still counts
  FrameworkRule kivy = registrar_rule("python", {"bind"});
  // By name alone the first on_press of the file wins; the enclosing class comes first.
  EXPECT_EQ(seen(match(k, kivy)), (std::vector<Seen>{{"ui.Other.on_press", MatchKind::Registrar, "",
                                                       "registered by `self.bind`"}}));
  // With this flag the class around the call is searched before the file, so `self.bind` in
  // `MyButton.setup` reaches `MyButton.on_press`.
  kivy.handler_on_enclosing_owner = true;
  EXPECT_EQ(seen(match(k, kivy)), (std::vector<Seen>{{"ui.MyButton.on_press", MatchKind::Registrar, "",
                                                       "registered by `self.bind`"}}));
}

// Each target is tried against the same callables, first without the flag and then with it. The
// Ruby form is turned into a class name: in `admin/user_profiles#show` the slash becomes `::`, the
// words are joined with capitals and `Controller` is added, which gives
// `Admin::UserProfilesController::show`.
TEST(FrameworkRegistrars, StringTargets) {
  struct Case {
    const char* language;
    std::string target;
    const char* handler;  // empty: no record
  };
  const Case cases[] = {
      {"ruby", "users#index", "UsersController::index"},
      {"ruby", "admin/user_profiles#show", "Admin::UserProfilesController::show"},
      {"php", "users#index", ""},  // controller#action is a Ruby form only
      {"php", "App\\Http\\UserController@store", "App\\Http\\UserController::store"},
      {"php", "UserController::store", "App\\Http\\UserController::store"},
      {"php", "Admin::Users::index", ""},
      {"php", "index.handler", "handler"},  // module index.* through the file stem
      {"php", "app.js", ""},
      {"php", "lonely", "lonely"},
      {"php", std::string(201, 'a'), ""},
  };
  for (const Case& c : cases) {
    World w;
    const FileId f = w.add_file(std::string("routes.") + (std::string(c.language) == "ruby" ? "rb" : "php"), c.language);
    const FileId index = w.add_file("index.php", c.language);
    w.add(f, {.qualified_name = "UsersController::index"});
    w.add(f, {.qualified_name = "Admin::UserProfilesController::show"});
    w.add(f, {.qualified_name = "App\\Http\\UserController::store"});
    // Makes `Admin::Users` a known owner that has no `index`. The target `Admin::Users::index`
    // must then fail and not slip over to `UsersController::index`, the one callable with that
    // simple name.
    w.add(f, {.qualified_name = "Admin::Users::other"});
    w.add(f, {.qualified_name = "lonely"});
    // A callable with exactly this name exists, so only the length of the target can explain why
    // it gives no record.
    w.add(f, {.qualified_name = std::string(201, 'a')});
    w.add(index, {.qualified_name = "handler"});
    w.add_reference(f, c.target, "Route.get", "/r", 2, 0, true);
    FrameworkRule r = registrar_rule(c.language, {"get"});
    // A string must not be treated as an identifier either: `lonely` is the plain name of a
    // callable and still gives nothing here.
    EXPECT_TRUE(match(w, r).empty()) << "no string targets without the flag: " << c.target;
    r.string_targets = true;
    const auto got = match(w, r);
    SCOPED_TRACE(c.target);
    if (std::string(c.handler).empty()) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(seen(got)[0], (Seen{c.handler, MatchKind::StringTarget, "get(\"/r\")", "registered by `Route.get(\"/r\")`"}));
  }
}

TEST(FrameworkRegistrars, OwnerLookupSteps) {
  World w;
  const FileId f = w.add_file("a.php", "php");
  const FileId m = w.add_file("UsersController.php", "php");
  const CallableId users_show = w.add(f, {.qualified_name = "Admin\\users::show"});
  const CallableId exact = w.add(f, {.qualified_name = "Shop::list"});
  const CallableId module_show = w.add(m, {.qualified_name = "show"});
  w.add_reference(f, "unused", "x");  // names are indexed for languages with captured references
  FrameworkRule r = rule("demo", "php");
  r.registrars = {"x"};
  const FrameworkRule* detected[] = {&r};
  {
    const auto ctx = new_framework_match_context(w.graph, w.files, detected);
    const auto& names = ctx.indexes_for("php").names;
    EXPECT_EQ(resolve_owner_member(names, "UsersController", "show", f), users_show);  // suffix, any case
    EXPECT_EQ(resolve_owner_member(names, "Shop", "list", f), exact);
    // With no owner given, the name alone may decide. `list` exists once, so it is taken although
    // the call comes from another file.
    EXPECT_EQ(resolve_owner_member(names, std::nullopt, "list", m), exact);  // the only one of that name
    // An owner that was given but is not found ends the search. The single `list` is not used in
    // its place, since it belongs to `Shop`.
    EXPECT_EQ(resolve_owner_member(names, "Nobody", "list", f), std::nullopt);
  }
  w.add(f, {.qualified_name = "Other\\Users::show"});  // two suffix candidates: the module decides
  // A context indexes the callables that are there when it is built, so each callable added above
  // needs a new one before it can be found.
  const auto ctx = new_framework_match_context(w.graph, w.files, detected);
  EXPECT_EQ(resolve_owner_member(ctx.indexes_for("php").names, "UsersController", "show", f), module_show);
  EXPECT_EQ(resolve_by_name(ctx.indexes_for("php").names, "show", f), users_show);  // the calling file's first
  // File ids in a World start at 100, so this one is no file of it. Without a calling file to
  // prefer, several callables named `show` remain and none is chosen.
  EXPECT_EQ(resolve_by_name(ctx.indexes_for("php").names, "show", FileId{1}), std::nullopt);
  // One owner written exactly beats the suffix candidates and the module.
  const CallableId exact_show = w.add(f, {.qualified_name = "UsersController::show"});
  const auto with_exact = new_framework_match_context(w.graph, w.files, detected);
  EXPECT_EQ(resolve_owner_member(with_exact.indexes_for("php").names, "UsersController", "show", f), exact_show);
}

// Identifiers may hold letters and digits of any script, but a digit must not come first: the
// Arabic digit passes in `x٣` and fails in `٣x`. The empty text is no identifier, while
// capitalising it simply gives it back.
TEST(FrameworkRegistrars, IdentifiersAndCapitals) {
  for (const char* yes : {"a", "_x1", "été", "名前", "x٣"}) EXPECT_TRUE(is_identifier(yes)) << yes;
  for (const char* no : {"", "1a", "a-b", "a.b", "٣x", "a b"}) EXPECT_FALSE(is_identifier(no)) << no;
  EXPECT_EQ(capitalize_first("user"), "User");
  // The literal is split because a hex escape takes in all the hex digits that follow, and `a` and
  // `d` would be read as part of it.
  EXPECT_EQ(capitalize_first("\xC3\x9F" "ad"), "SSad");  // ß has a two-letter capital
  // Only the first letter changes; the second é keeps its bytes, although it is the same letter.
  EXPECT_EQ(capitalize_first("\xC3\xA9t\xC3\xA9"), "\xC3\x89t\xC3\xA9");
  EXPECT_EQ(capitalize_first(""), "");
}

// A file counts as a worker module when it imports one of the rule's modules and also makes a call
// on `parentPort`. An import fits as a whole or up to a slash, so `worker_threads/lib` passes and
// `worker_threadsX` does not. `events` and `process` come first, so the search has to go on after
// an import or a call that does not fit.
TEST(FrameworkWorkerModules, FunctionsOfModulesThatTalkToTheirParent) {
  struct Case {
    const char* import;
    bool detected;
  };
  const Case cases[] = {
      {"node:worker_threads", true}, {"worker_threads/lib", true}, {"worker_threadsX", false}, {"piscina", true}};
  for (const Case& c : cases) {
    World w;
    const FileId job = w.add_file("src/job.js", "javascript");
    const FileId quiet = w.add_file("src/quiet.js", "javascript");
    w.add_import(job, "events");
    w.add_import(job, c.import);
    w.add_call(job, "on", "process");
    w.add_call(job, "postMessage", "parentPort");
    const CallableId work = w.add(job, {.qualified_name = "work"});
    const CallableId helper = w.add(job, {.qualified_name = "helper"});
    // `helper` is called from its own file and is left out, by the same rule as for modules loaded
    // by path.
    w.add_edge(work, helper);
    w.add_import(quiet, c.import);  // imports it but never talks to a parent
    w.add(quiet, {.qualified_name = "idle"});
    // The id selects this stage; the rule has no registrars, attributes or other lists to match
    // with.
    FrameworkRule r = rule("worker-threads", "javascript");
    r.detect = {"worker_threads", "piscina", "node:worker_threads"};
    const auto got = match(w, r);
    SCOPED_TRACE(c.import);
    if (!c.detected) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    // The import is quoted as the file writes it, `worker_threads/lib` for instance, and not as
    // the entry of `detect` that it fitted. The detail holds the stem of the worker file itself.
    EXPECT_EQ(seen(got), (std::vector<Seen>{{"work", MatchKind::ModulePath, "module(\"job\")",
                                             std::string("worker module: imports ") + c.import +
                                                 " and uses `parentPort`"}}));
    EXPECT_EQ(got[0].line, 1u);
    EXPECT_EQ(got[0].file, job);
    r.language = "typescript";  // the stage applies to the rule's language only
    EXPECT_TRUE(match(w, r).empty());
  }
}

}  // namespace
}  // namespace qov
