/*
 * Checks the built-in framework rule table against expectations written down a second time here,
 * so an accidental change to a row fails a test. Most expectations are compact texts that the
 * parsers below turn into (id, language) pairs, the key used to match them with table rows;
 * given_rows() spells out selected rows column by column. The tests then walk builtin_rule_table()
 * or call the lookup functions and compare order, kinds, flags, filled columns, notices and
 * registrar names. Literal totals guard both the table and the expectation texts, so adding or
 * removing a row means updating the order text, the lists it belongs to and the counts together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "resolve/frameworks/builtin_rules.hpp"

namespace qov {
namespace {

using Pair = std::pair<std::string, std::string>;  // (id, language)

// Strips spaces only; tabs and line breaks stay. The result is a view into the caller's
// characters, so it must not outlive them. Text made up of nothing but spaces becomes an empty
// view, which both loops check for before touching front() or back().
std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Cuts text at each occurrence of sep and returns trimmed, owned copies of the pieces. sep must
// not be empty, because pos would then stop advancing. Splitting "a, b" on ", " finds the
// separator at 1, stores "a", continues at 3, finds no more and stores "b". A separator at the
// very end would add one empty last piece.
std::vector<std::string> split(std::string_view text, std::string_view sep) {
  std::vector<std::string> out;
  // Empty text gives no pieces rather than one empty piece. The tests depend on this: a column
  // left as "" in a GivenRow has to compare equal to an empty list in the table.
  if (text.empty()) return out;
  for (std::size_t pos = 0;;) {
    std::size_t next = text.find(sep, pos);
    // For the last piece next is npos, and passing it on as the length makes substr run to the end
    // of the text. Otherwise the length is the distance from pos to the separator. emplace_back
    // builds a std::string, so the pieces no longer depend on text.
    out.emplace_back(trim(text.substr(pos, next == std::string_view::npos ? next : next - pos)));
    if (next == std::string_view::npos) return out;
    pos = next + sep.size();
  }
}

// "lang: id, id; lang: id" -> the pairs in written order.
std::vector<Pair> parse_language_runs(std::string_view text) {
  // "python: fastapi, flask; go: gin" becomes (fastapi, python), (flask, python), (gin, go). A
  // language may come back in a later run, which is how the text can follow a table whose
  // languages are interleaved. Duplicates are kept, since the order test compares position by
  // position.
  std::vector<Pair> out;
  for (const std::string& run : split(text, "; ")) {
    // Each run must contain ": ", as both the language before it and the ids after it are cut at
    // this position. The + 2 below skips the colon and the space.
    std::size_t colon = run.find(": ");
    for (const std::string& id : split(std::string_view(run).substr(colon + 2), ", ")) {
      out.emplace_back(id, run.substr(0, colon));
    }
  }
  return out;
}

// "id (lang, lang), id (lang)" -> the pairs in written order.
std::vector<Pair> parse_id_languages(std::string_view text) {
  // Worked through for "cuda (cpp, c), otp (elixir)": open is 4 and close is 12, so the id is
  // "cuda" and the inner text is the 6 characters from position 6, "cpp, c". That yields (cuda,
  // cpp) and (cuda, c). pos moves to 13, then past ", " to 15, where "otp" begins. Empty text
  // yields no pairs.
  std::vector<Pair> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t open = text.find(" (", pos);
    // The search for the closing bracket starts at the opening one, so it finds the bracket of
    // this entry. The scan relies on each id being followed by " (" and a later ")"; without them
    // the positions used below would not be valid.
    std::size_t close = text.find(')', open);
    std::string id(trim(text.substr(pos, open - pos)));
    for (const std::string& lang : split(text.substr(open + 2, close - open - 2), ", ")) out.emplace_back(id, lang);
    pos = close + 1;
    // The separator between entries is skipped only when it is there, because the last entry ends
    // directly after its bracket. The ", " inside the brackets never reaches this point; the split
    // above has already used it up.
    if (text.substr(pos, 2) == ", ") pos += 2;
  }
  return out;
}

// Drops order and repeated pairs. Where a test also asserts the size of the resulting set, a pair
// written twice in a list shows up as a count that is one too low.
std::set<Pair> as_set(const std::vector<Pair>& pairs) { return {pairs.begin(), pairs.end()}; }

// The key that joins a table row to the expectation lists. An id alone is not enough: "spring",
// for instance, has a java row and a kotlin row with different attributes.
Pair pair_of(const BuiltinFrameworkRule& row) { return {std::string(row.id), std::string(row.language)}; }

// Copies a table column into the same type that split() returns, so that EXPECT_EQ compares
// content and order and can print both sides on a mismatch.
std::vector<std::string> texts(std::span<const std::string_view> list) { return {list.begin(), list.end()}; }

// Tells whether a row has anything that can name entry points. The detect, detect_paths,
// extra_calls and notice columns are left out on purpose of the test: a row may fill those and
// still count as detect-only. A new list column of this kind has to be added here as well, or rows
// using only that column would be taken for rows without lists.
bool has_entry_lists(const BuiltinFrameworkRule& row) {
  return !row.attributes.empty() || !row.registrars.empty() || !row.base_types.empty() || !row.methods.empty() ||
         !row.observer_types.empty();
}

// Folds A to Z only, independent of the locale, and leaves digits, "_", ":" and other bytes alone.
// "HandleFunc" becomes "handlefunc". The registrar tests use it for comparing names without regard
// to case.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // The letters are consecutive, so the distance from 'A' carries over to 'a'. The arithmetic is
    // done in int, hence the cast back to char.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The fixed facts of the table, each as one compact text: the order of its rows (runs of ids per
// language), the rows of each kind other than network, the node exceptions, the detect-only rows
// and the rows that resolve string targets.
constexpr std::string_view kTableOrder =
    R"(python: fastapi, flask, django, django-admin, celery, click, torch, kivy; javascript: express; )"
    R"(typescript: express, nestjs, nestjs-schedule; javascript: bullmq; typescript: bullmq; )"
    R"(javascript: worker-threads; typescript: worker-threads; javascript: nextjs; typescript: nextjs; java: spring, )"
    R"(spring-jobs, spring-messaging, jakarta-rs, micronaut, akka, java-concurrent; kotlin: spring; go: gin, echo, )"
    R"(fiber, chi, net-http, temporal; ruby: rails, sinatra, grape, sidekiq; php: laravel, symfony, wordpress, )"
    R"(codeigniter; csharp: aspnet-mvc, aspnet-minimal, dotnet-hosting, quartz, masstransit, blazor; rust: axum, )"
    R"(actix-web, rocket, actix-actor; cpp: cuda; c: cuda; solidity: solidity-public; rust: ffi-export; )"
    R"(python: tornado, aiohttp, sanic, starlette, bottle, pyramid, airflow, prefect, dagster, streamlit, gradio, )"
    R"(aws-lambda-powertools; javascript: koa; typescript: koa; javascript: hapi; typescript: hapi; )"
    R"(javascript: fastify; typescript: fastify; javascript: remix; typescript: remix; javascript: sveltekit; )"
    R"(typescript: sveltekit; javascript: nuxt; typescript: nuxt; javascript: astro; typescript: astro; )"
    R"(javascript: electron; typescript: electron; javascript: socket-io; typescript: socket-io; )"
    R"(javascript: cloudflare-workers; typescript: cloudflare-workers; javascript: deno-http; typescript: deno-http, )"
    R"(trpc; javascript: hono; typescript: hono; java: servlet, vertx, dropwizard, struts, grpc-java; kotlin: ktor; )"
    R"(go: cobra, urfave-cli, grpc-go, beego, iris, buffalo, aws-lambda-go; csharp: azure-functions; )"
    R"(fsharp: azure-functions; csharp: wcf, grpc-dotnet, xunit, nunit; rust: warp, tide, poem, tonic, tauri, clap; )"
    R"(ruby: hanami, roda, padrino, rake; php: slim, cakephp, yii, drupal, magento; elixir: otp, otp-application, )"
    R"(mix-task, phoenix-channel, phoenix-socket, phoenix-liveview, plug, phoenix, plug-router; lua: kong, )"
    R"(openresty; perl: mojolicious, dancer2, catalyst, plack, test-more; clojure: compojure, ring, http-kit, )"
    R"(pedestal, reitit, clojure-test; java: android-activity, android-fragment, android-service, )"
    R"(android-service-bind, android-service-start, android-broadcastreceiver, android-contentprovider, )"
    R"(android-worker, android-jobservice, android-application; kotlin: android-worker, android-broadcastreceiver, )"
    R"(android-jobservice, android-service-bind, android-service-start, android-activity, android-fragment, )"
    R"(android-service, android-contentprovider, android-application; csharp: unity; python: pydantic, aws-lambda; )"
    R"(typescript: aws-lambda; javascript: aws-lambda; java: aws-lambda; kotlin: aws-lambda; scala: aws-lambda; )"
    R"(groovy: aws-lambda; csharp: aws-lambda; python: aws-cdk; typescript: aws-cdk; java: azure-functions; )"
    R"(kotlin: azure-functions; scala: azure-functions; groovy: azure-functions; python: azure-functions; )"
    R"(javascript: azure-functions; typescript: azure-functions; javascript: firebase-functions; )"
    R"(typescript: firebase-functions; python: firebase-functions; swift: aws-lambda; cpp: aws-lambda; )"
    R"(powershell: azure-functions; rust: cloudflare-workers; ruby: aws-lambda, gcp-functions; php: aws-lambda, )"
    R"(gcp-functions; python: gcp-functions; javascript: gcp-functions; typescript: gcp-functions; )"
    R"(go: gcp-functions; java: gcp-functions; kotlin: gcp-functions; scala: gcp-functions; groovy: gcp-functions; )"
    R"(csharp: gcp-functions; swift: uikit-lifecycle, uikit-appdelegate, cocoa-delegate, swiftui, xctest, )"
    R"(swift-testing, combine, vapor; objc: uikit-lifecycle, uikit-appdelegate, cocoa-delegate, objc-main, xctest, )"
    R"(objc-selector; dart: flutter, flame, dart-main, flutter-test, shelf; scala: play-mvc, play-module, akka-http, )"
    R"(akka-scala, akka-typed, http4s, spark, scalatest, specs2; groovy: gradle-task, gradle-plugin, spock, grails, )"
    R"(jenkins-pipeline; erlang: erlang-gen-server, erlang-otp-lifecycle, erlang-application, cowboy, common-test, )"
    R"(eunit; haskell: servant, yesod, scotty, wai, tasty, hspec, haskell-main; ocaml: dream, opium, alcotest, )"
    R"(cmdliner; fsharp: fsharp-entrypoint, giraffe, saturn, suave, expecto, fsharp-nunit; r: r-package-hooks, )"
    R"(testthat, shiny, plumber, r-s3-dispatch; julia: julia-module-init, julia-test, flux, genie, )"
    R"(julia-base-dispatch; powershell: pester, powershell-dsc, powershell-module; bash: bash-dispatch; )"
    R"(zig: zig-main, zig-build, zig-test, zig-export; cmake: cmake; nix: nix; starlark: bazel; )"
    R"(fortran: fortran-program; vhdl: vhdl-toplevel; python: py-atexit, py-signal, py-threading, py-unittest, )"
    R"(py-argparse, py-context-manager, py-setuptools-entrypoints; javascript: node-event-emitter; )"
    R"(typescript: node-event-emitter; ruby: minitest, rspec; php: phpunit; java: junit, junit-params, )"
    R"(java-serviceloader, java-closeable, java-runtime; kotlin: junit, kotlinx-coroutines, kotlin-runtime; )"
    R"(csharp: mstest, csharp-disposable, csharp-runtime; go: go-testing, go-encoding, go-signal, go-runtime; )"
    R"(rust: rust-std-traits, embedded-rt, serde, rust-runtime; cpp: gtest, cpp-test-macros, cpp-runtime; )"
    R"(c: c-runtime; python: litestar, falcon, quart, connexion, robyn, nicegui, panel, dash, scrapy, huey, rq, )"
    R"(dramatiq, apscheduler, pytest; typescript: adonisjs, feathers; javascript: feathers; typescript: loopback, )"
    R"(graphql-yoga; javascript: graphql-yoga; typescript: apollo-server; javascript: apollo-server, )"
    R"(express-gateway, meteor, sails, restify; typescript: restify; javascript: polka; typescript: oak, bun-serve; )"
    R"(javascript: vitest; typescript: vitest; javascript: jest; typescript: jest, playwright; )"
    R"(javascript: playwright; go: gorilla-mux, grpc-gateway, kratos, go-kit, goa, revel, martini, hertz, asynq, )"
    R"(machinery, robfig-cron; rust: salvo, ntex, gotham, iron, lambda-runtime, shuttle, tokio-cron, criterion; )"
    R"(java: camel, spring-batch; kotlin: spring-batch; java: spring-integration; kotlin: spring-integration; )"
    R"(java: jpa-lifecycle; kotlin: jpa-lifecycle; java: hibernate-listeners, kafka-streams, flink, storm, vaadin, )"
    R"(jsf; kotlin: android-compose; csharp: signalr, orleans, hangfire, mediatr, ef-core, maui, wpf-winforms; )"
    R"(php: symfony-messenger, laravel-lifecycle, laravel-events, swoole, roadrunner; ruby: rails-callbacks, )"
    R"(actioncable, rack, puma, sidekiq-lifecycle; csharp: godot, godot-signal, monogame, avalonia, avalonia-xaml, )"
    R"(mvvm-toolkit, blazor-lifecycle, blazor-jsinterop; java: javafx, swing; kotlin: compose, ktor-client; )"
    R"(typescript: angular, angular-host, angular-router, react; javascript: react; typescript: react-hooks; )"
    R"(javascript: react-hooks, react-native; typescript: react-native, vue; javascript: vue; typescript: svelte; )"
    R"(javascript: svelte)";

// The rows expected to have EntryKind::Queue: 28 ids, seven of them with two languages, which
// makes the 35 rows counted in the kinds test. As in the other lists, the adjacent literals join
// into one text, so the space at the end of each literal is part of the ", " separator and has to
// stay.
constexpr std::string_view kQueueRows =
    R"(celery (python), bullmq (javascript, typescript), worker-threads (javascript, typescript), )"
    R"(spring-messaging (java), akka (java), temporal (go), sidekiq (ruby), masstransit (csharp), )"
    R"(actix-actor (rust), electron (javascript, typescript), android-worker (java, kotlin), )"
    R"(android-jobservice (java, kotlin), akka-scala (scala), akka-typed (scala), erlang-gen-server (erlang), )"
    R"(huey (python), rq (python), dramatiq (python), asynq (go), machinery (go), spring-batch (java, kotlin), )"
    R"(spring-integration (java, kotlin), kafka-streams (java), flink (java), storm (java), hangfire (csharp), )"
    R"(symfony-messenger (php), laravel-events (php))";

// Nine rows with one language each. airflow, prefect and dagster appear again in kOtherNodeFalse,
// so they are the three schedule rows whose node flag is expected to be false.
constexpr std::string_view kScheduleRows =
    R"(nestjs-schedule (typescript), spring-jobs (java), quartz (csharp), airflow (python), prefect (python), )"
    R"(dagster (python), apscheduler (python), robfig-cron (go), tokio-cron (rust))";

// Twenty-two rows with one language each. A row belongs to at most one kind list; placing it in
// two makes the emplace check in the kinds test fail.
constexpr std::string_view kCliRows =
    R"(django-admin (python), click (python), cobra (go), urfave-cli (go), clap (rust), rake (ruby), )"
    R"(mix-task (elixir), objc-main (objc), dart-main (dart), spark (scala), gradle-task (groovy), )"
    R"(jenkins-pipeline (groovy), haskell-main (haskell), cmdliner (ocaml), fsharp-entrypoint (fsharp), )"
    R"(powershell-module (powershell), bash-dispatch (bash), zig-main (zig), zig-build (zig), )"
    R"(fortran-program (fortran), py-argparse (python), py-setuptools-entrypoints (python))";

constexpr std::string_view kFfiRows =
    R"(ffi-export (rust), zig-export (zig), blazor-jsinterop (csharp))";

constexpr std::string_view kPublicRows =
    R"(solidity-public (solidity))";

// Rows of this kind are expected to have node false unless they are also named in
// kLifecycleTestNodeTrue. Of the 41 pairs here, 11 are named there, which leaves the 30 counted
// under EntryKind::Test.
constexpr std::string_view kTestRows =
    R"(xunit (csharp), nunit (csharp), test-more (perl), clojure-test (clojure), xctest (swift, objc), )"
    R"(swift-testing (swift), flutter-test (dart), scalatest (scala), specs2 (scala), spock (groovy), )"
    R"(common-test (erlang), eunit (erlang), tasty (haskell), hspec (haskell), alcotest (ocaml), expecto (fsharp), )"
    R"(fsharp-nunit (fsharp), testthat (r), julia-test (julia), pester (powershell), zig-test (zig), )"
    R"(py-unittest (python), minitest (ruby), rspec (ruby), phpunit (php), junit (java, kotlin), )"
    R"(junit-params (java), mstest (csharp), go-testing (go), gtest (cpp), cpp-test-macros (cpp), pytest (python), )"
    R"(vitest (javascript, typescript), jest (javascript, typescript), playwright (typescript, javascript), )"
    R"(criterion (rust))";

// Shares its default with the test rows: node is expected to be false unless the pair is repeated
// in kLifecycleTestNodeTrue. Of the 103 pairs, 31 are repeated there and 72 are not.
constexpr std::string_view kLifecycleRows =
    R"(torch (python), kivy (python), java-concurrent (java), dotnet-hosting (csharp), cuda (cpp, c), otp (elixir), )"
    R"(otp-application (elixir), android-activity (java, kotlin), android-fragment (java, kotlin), )"
    R"(android-service (java, kotlin), android-application (java, kotlin), unity (csharp), pydantic (python), )"
    R"(uikit-lifecycle (swift, objc), uikit-appdelegate (swift, objc), cocoa-delegate (swift, objc), )"
    R"(swiftui (swift), combine (swift), objc-selector (objc), flutter (dart), flame (dart), play-module (scala), )"
    R"(gradle-plugin (groovy), erlang-otp-lifecycle (erlang), erlang-application (erlang), r-package-hooks (r), )"
    R"(r-s3-dispatch (r), julia-module-init (julia), flux (julia), julia-base-dispatch (julia), )"
    R"(powershell-dsc (powershell), cmake (cmake), nix (nix), bazel (starlark), vhdl-toplevel (vhdl), )"
    R"(py-atexit (python), py-signal (python), py-threading (python), py-context-manager (python), )"
    R"(node-event-emitter (javascript, typescript), java-serviceloader (java), java-closeable (java), )"
    R"(java-runtime (java), kotlinx-coroutines (kotlin), kotlin-runtime (kotlin), csharp-disposable (csharp), )"
    R"(csharp-runtime (csharp), go-encoding (go), go-signal (go), go-runtime (go), rust-std-traits (rust), )"
    R"(embedded-rt (rust), serde (rust), rust-runtime (rust), cpp-runtime (cpp), c-runtime (c), scrapy (python), )"
    R"(shuttle (rust), jpa-lifecycle (java, kotlin), hibernate-listeners (java), android-compose (kotlin), )"
    R"(mediatr (csharp), ef-core (csharp), maui (csharp), wpf-winforms (csharp), laravel-lifecycle (php), )"
    R"(rails-callbacks (ruby), puma (ruby), sidekiq-lifecycle (ruby), godot (csharp), godot-signal (csharp), )"
    R"(monogame (csharp), avalonia (csharp), avalonia-xaml (csharp), mvvm-toolkit (csharp), )"
    R"(blazor-lifecycle (csharp), javafx (java), swing (java), compose (kotlin), ktor-client (kotlin), )"
    R"(angular (typescript), angular-host (typescript), angular-router (typescript), react (typescript, javascript), )"
    R"(react-hooks (typescript, javascript), react-native (javascript, typescript), vue (typescript, javascript), )"
    R"(svelte (typescript, javascript))";

// Exceptions to the false default of lifecycle and test rows. A pair from any other kind would
// have no effect here, because this set is looked up for those two kinds alone. Its 42 pairs are
// the 31 lifecycle and 11 test rows with node true.
constexpr std::string_view kLifecycleTestNodeTrue =
    R"(cuda (cpp, c), test-more (perl), clojure-test (clojure), play-module (scala), scalatest (scala), )"
    R"(specs2 (scala), spock (groovy), erlang-application (erlang), alcotest (ocaml), r-package-hooks (r), )"
    R"(testthat (r), r-s3-dispatch (r), julia-module-init (julia), julia-test (julia), flux (julia), )"
    R"(pester (powershell), powershell-dsc (powershell), zig-test (zig), cmake (cmake), nix (nix), bazel (starlark), )"
    R"(vhdl-toplevel (vhdl), py-atexit (python), py-signal (python), node-event-emitter (javascript, typescript), )"
    R"(rspec (ruby), embedded-rt (rust), shuttle (rust), godot-signal (csharp), avalonia-xaml (csharp), )"
    R"(ktor-client (kotlin), angular-host (typescript), react-hooks (typescript, javascript), )"
    R"(react-native (javascript, typescript), vue (typescript, javascript), svelte (typescript, javascript))";

// The opposite list: network, queue, schedule, CLI, FFI and public rows have node true unless
// named here. The 28 pairs split into 15 network, 8 queue, 3 schedule and 2 CLI rows. An id can be
// listed for one language only, as azure-functions is for powershell.
constexpr std::string_view kOtherNodeFalse =
    R"(actix-actor (rust), tornado (python), aiohttp (python), sanic (python), starlette (python), bottle (python), )"
    R"(pyramid (python), airflow (python), prefect (python), dagster (python), streamlit (python), gradio (python), )"
    R"(azure-functions (powershell), objc-main (objc), dart-main (dart), erlang-gen-server (erlang), camel (java), )"
    R"(spring-integration (java, kotlin), kafka-streams (java), flink (java), vaadin (java), jsf (java), )"
    R"(hangfire (csharp), laravel-events (php), swoole (php), roadrunner (php), rack (ruby))";

// Rows that recognise a framework but carry no entry lists, so each needs a notice. Being listed
// is per language: android-activity is here for kotlin, while its java row has base types and
// methods. The line breaks inside the brackets of apollo-server and vue are harmless, since the
// literals are joined before parsing.
constexpr std::string_view kDetectOnlyRows =
    R"(nextjs (javascript, typescript), blazor (csharp), tornado (python), aiohttp (python), sanic (python), )"
    R"(starlette (python), bottle (python), pyramid (python), airflow (python), prefect (python), dagster (python), )"
    R"(streamlit (python), gradio (python), koa (javascript, typescript), hapi (javascript, typescript), )"
    R"(fastify (javascript, typescript), remix (javascript, typescript), sveltekit (javascript, typescript), )"
    R"(nuxt (javascript, typescript), astro (javascript, typescript), socket-io (javascript, typescript), )"
    R"(trpc (typescript), vertx (java), dropwizard (java), struts (java), grpc-java (java), ktor (kotlin), )"
    R"(cobra (go), urfave-cli (go), grpc-go (go), beego (go), iris (go), buffalo (go), wcf (csharp), )"
    R"(grpc-dotnet (csharp), xunit (csharp), nunit (csharp), warp (rust), tide (rust), poem (rust), tonic (rust), )"
    R"(tauri (rust), clap (rust), hanami (ruby), roda (ruby), padrino (ruby), rake (ruby), slim (php), )"
    R"(cakephp (php), yii (php), drupal (php), magento (php), kong (lua), openresty (lua), catalyst (perl), )"
    R"(plack (perl), test-more (perl), ring (clojure), http-kit (clojure), pedestal (clojure), reitit (clojure), )"
    R"(clojure-test (clojure), android-activity (kotlin), android-fragment (kotlin), android-service (kotlin), )"
    R"(android-contentprovider (kotlin), android-application (kotlin), azure-functions (powershell), )"
    R"(swiftui (swift), xctest (swift, objc), swift-testing (swift), combine (swift), vapor (swift), )"
    R"(objc-main (objc), objc-selector (objc), flutter (dart), flame (dart), dart-main (dart), flutter-test (dart), )"
    R"(shelf (dart), play-mvc (scala), play-module (scala), akka-http (scala), akka-scala (scala), )"
    R"(akka-typed (scala), http4s (scala), spark (scala), scalatest (scala), specs2 (scala), gradle-task (groovy), )"
    R"(spock (groovy), grails (groovy), jenkins-pipeline (groovy), erlang-otp-lifecycle (erlang), )"
    R"(erlang-application (erlang), cowboy (erlang), common-test (erlang), eunit (erlang), servant (haskell), )"
    R"(yesod (haskell), scotty (haskell), wai (haskell), haskell-main (haskell), dream (ocaml), opium (ocaml), )"
    R"(alcotest (ocaml), cmdliner (ocaml), fsharp-entrypoint (fsharp), giraffe (fsharp), saturn (fsharp), )"
    R"(suave (fsharp), expecto (fsharp), fsharp-nunit (fsharp), testthat (r), shiny (r), plumber (r), )"
    R"(r-s3-dispatch (r), julia-test (julia), flux (julia), genie (julia), pester (powershell), )"
    R"(powershell-module (powershell), bash-dispatch (bash), zig-main (zig), zig-build (zig), zig-test (zig), )"
    R"(zig-export (zig), cmake (cmake), nix (nix), bazel (starlark), fortran-program (fortran), )"
    R"(vhdl-toplevel (vhdl), py-atexit (python), py-setuptools-entrypoints (python), rspec (ruby), )"
    R"(junit-params (java), java-serviceloader (java), java-runtime (java), kotlinx-coroutines (kotlin), )"
    R"(kotlin-runtime (kotlin), csharp-runtime (csharp), go-testing (go), go-signal (go), go-runtime (go), )"
    R"(serde (rust), rust-runtime (rust), gtest (cpp), cpp-test-macros (cpp), cpp-runtime (cpp), c-runtime (c), )"
    R"(connexion (python), nicegui (python), panel (python), pytest (python), adonisjs (typescript), )"
    R"(feathers (typescript, javascript), graphql-yoga (typescript, javascript), apollo-server (typescript, )"
    R"(javascript), express-gateway (javascript), meteor (javascript), sails (javascript), oak (typescript), )"
    R"(bun-serve (typescript), vitest (javascript, typescript), jest (javascript, typescript), )"
    R"(playwright (typescript, javascript), grpc-gateway (go), kratos (go), go-kit (go), goa (go), revel (go), )"
    R"(machinery (go), gotham (rust), iron (rust), tokio-cron (rust), criterion (rust), camel (java), )"
    R"(spring-integration (java, kotlin), kafka-streams (java), flink (java), vaadin (java), jsf (java), )"
    R"(android-compose (kotlin), hangfire (csharp), maui (csharp), wpf-winforms (csharp), laravel-events (php), )"
    R"(swoole (php), roadrunner (php), rack (ruby), puma (ruby), sidekiq-lifecycle (ruby), godot-signal (csharp), )"
    R"(avalonia-xaml (csharp), ktor-client (kotlin), react-hooks (typescript, javascript), vue (typescript, )"
    R"(javascript), svelte (typescript, javascript))";

// Ten rows. aws-cdk is written once per language instead of with both in one pair of brackets;
// parse_id_languages() gives the same two pairs either way.
constexpr std::string_view kStringTargetRows =
    R"(rails (ruby), laravel (php), wordpress (php), codeigniter (php), aws-cdk (python), aws-cdk (typescript), )"
    R"(gcp-functions (php), rq (python), apscheduler (python), rails-callbacks (ruby))";

// The rows whose every column is fixed. Lists are written with ", " between entries; empty
// columns are left out, `node` is true and the other flags false unless set.
struct GivenRow {
  // The first three members have no default and are filled by position in every add() call, so
  // their order matters. The columns after them are set by name. The texts are string literals,
  // which is why plain pointers can be kept here for the whole run.
  const char* id;
  // One GivenRow stands for a table row per language listed, all held to the same columns.
  // Languages whose rows differ need separate entries, as spring has for java and kotlin.
  std::vector<const char*> languages;
  EntryKind kind;
  const char* detect = "";
  const char* detect_paths = "";
  const char* extra_calls = "";
  const char* attributes = "";
  const char* registrars = "";
  const char* base_types = "";
  const char* methods = "";
  // The one column with two kinds of nothing: "" demands that the table row has no notice, while
  // nullptr skips the comparison.
  const char* notice = "";
  const char* observer_types = "";
  bool string_targets = false;
  bool node = true;
  bool handler_on_enclosing_owner = false;
};

// Built on the first call and then reused by reference. Since unset columns keep their empty
// defaults and are compared too, an entry here also states which columns of its row must be empty.
const std::vector<GivenRow>& given_rows() {
  static const std::vector<GivenRow> rows = [] {
    std::vector<GivenRow> r;
    // The returned pointer is good only until the next add(), because push_back may move the
    // elements to new storage. Each row is therefore filled in completely before g is pointed at
    // the next one. The entries end up in the order written, but nothing depends on that order, as
    // every row is looked up by id and language.
    auto add = [&](GivenRow row) { r.push_back(std::move(row)); return &r.back(); };
    GivenRow* g;
    g = add({"fastapi", {"python"}, EntryKind::Network});
    g->detect = "fastapi";
    g->attributes = "get, post, put, delete, patch, head, options, route, api_route, websocket, middleware, exception_handler";
    g->registrars = "add_api_route, add_route, add_websocket_route";
    g = add({"flask", {"python"}, EntryKind::Network});
    g->detect = "flask";
    g->attributes = "route, get, post, put, delete, patch, errorhandler, before_request, after_request, teardown_request, websocket";
    g->registrars = "add_url_rule";
    g->base_types = "MethodView, Resource";
    g->methods = "get, post, put, delete, patch, head, options, trace, connect";
    g = add({"django", {"python"}, EntryKind::Network});
    g->detect = "django";
    g->detect_paths = "urls.py";
    g->attributes = "require_http_methods, api_view, login_required, csrf_exempt";
    g->registrars = "path, re_path, url, register";
    g->base_types = "View, TemplateView, ListView, DetailView, CreateView, UpdateView, DeleteView, APIView, ViewSet, "
                    "ModelViewSet, GenericAPIView, ReadOnlyModelViewSet";
    g->methods = "get, post, put, patch, delete, head, options, list, create, retrieve, update, partial_update, destroy";
    g = add({"celery", {"python"}, EntryKind::Queue});
    g->detect = "celery";
    g->attributes = "task, shared_task, periodic_task, on_after_configure";
    g->base_types = "Task";
    g->methods = "run";
    g = add({"click", {"python"}, EntryKind::Cli});
    g->detect = "click, typer";
    g->attributes = "command, group, callback";
    g = add({"kivy", {"python"}, EntryKind::Lifecycle});
    g->node = false;
    // The kivy row is the only one expected to set this flag; the kinds test checks that every
    // other row leaves it false.
    g->handler_on_enclosing_owner = true;
    g->detect = "kivy";
    g->registrars = "bind, fbind, schedule_once, schedule_interval";
    g->base_types = "App, Widget, Popup, ModalView, Screen, BoxLayout, FloatLayout, GridLayout, RelativeLayout, "
                    "AnchorLayout, StackLayout, Button, Label, TextInput, ScrollView, RecycleView, ScreenManager, "
                    "TabbedPanel, Settings, SettingItem, SettingString, SettingNumeric, SettingBoolean, SettingOptions, "
                    "ActionBar, DropDown, Slider, ProgressBar, Scatter, CheckBox, Spinner, Image, FileChooser";
    g->methods = "build, on_start, on_stop, on_pause, on_resume, on_config_change, on_kv_post, on_touch_down, "
                 "on_touch_move, on_touch_up, on_open, on_dismiss, on_pre_open, on_pre_dismiss, on_parent, on_size, "
                 "on_pos, on_width, on_height, on_value, on_scroll_stop, on_keyboard_down, on_text, on_state, "
                 "on_active, on_press, on_release, on_color, on_opacity, on_disabled, on_focus, on_source, "
                 "on_selection, on_current, on_index, on_data, on_children, on_enter, on_leave, on_pre_enter, "
                 "on_pre_leave, on_complete, on_progress, on_error";
    g->observer_types = "Property, NumericProperty, StringProperty, ListProperty, ObjectProperty, BooleanProperty, "
                        "BoundedNumericProperty, OptionProperty, ReferenceListProperty, AliasProperty, DictProperty, "
                        "ColorProperty, VariableListProperty, ConfigParserProperty";
    g = add({"express", {"javascript", "typescript"}, EntryKind::Network});
    g->detect = "express";
    g->registrars = "get, post, put, delete, patch, head, options, all, use, route";
    // Both spellings of the module, with and without the "node:" prefix, are separate entries, and
    // lists are compared in order, so swapping them in the table would fail the test.
    g = add({"worker-threads", {"javascript", "typescript"}, EntryKind::Queue});
    g->detect = "worker_threads, piscina, node:worker_threads";
    g->registrars = "Worker, Piscina";
    g = add({"nextjs", {"javascript", "typescript"}, EntryKind::Network});
    g->detect = "next, next/";
    g->notice = "routes come from file-system layout, not from anything written in source";
    g = add({"spring", {"java"}, EntryKind::Network});
    g->detect = "org.springframework.web, org.springframework.boot";
    g->attributes = "RequestMapping, GetMapping, PostMapping, PutMapping, DeleteMapping, PatchMapping, MessageMapping, "
                    "ExceptionHandler, InitBinder, ModelAttribute";
    // Separate from the java entry because the attributes differ: kotlin has the six mapping
    // names, while java adds MessageMapping, ExceptionHandler, InitBinder and ModelAttribute.
    g = add({"spring", {"kotlin"}, EntryKind::Network});
    g->detect = "org.springframework.web, org.springframework.boot";
    g->attributes = "RequestMapping, GetMapping, PostMapping, PutMapping, DeleteMapping, PatchMapping";
    g = add({"rails", {"ruby"}, EntryKind::Network});
    g->string_targets = true;
    g->detect = "rails, action_controller, actionpack";
    g->detect_paths = "config/routes.rb, app/controllers/";
    g->registrars = "get, post, put, patch, delete, root, match, resources, resource, namespace, scope";
    g->base_types = "ApplicationController, ActionController::Base, ActionController::API";
    g->methods = "index, show, new, edit, create, update, destroy";
    // Leaves detect unset, so the row is expected to be recognised by paths alone. Four of its
    // five registrars are repeated in extra_calls; register_activation_hook is not among them.
    g = add({"wordpress", {"php"}, EntryKind::Network});
    g->string_targets = true;
    g->detect_paths = "wp-content/, functions.php";
    g->extra_calls = "add_action, add_filter, register_rest_route, add_shortcode";
    g->registrars = "add_action, add_filter, register_rest_route, add_shortcode, register_activation_hook";
    g = add({"apscheduler", {"python"}, EntryKind::Schedule});
    g->string_targets = true;
    g->detect = "apscheduler, django_apscheduler, flask_apscheduler";
    g->attributes = "scheduled_job, task";
    g->registrars = "add_job";
    g = add({"aws-cdk", {"python"}, EntryKind::Network});
    g->string_targets = true;
    g->detect = "aws_cdk";
    g->registrars = "Function, DockerImageFunction, SingletonFunction, NodejsFunction, PythonFunction, GoFunction";
    g->notice = nullptr;  // carries a notice of its own (a cloud-function row); checked elsewhere
    // Nothing beyond the kind is filled in, which is a full statement rather than a gap: every
    // list and the notice must be empty, and node must be true.
    g = add({"solidity-public", {"solidity"}, EntryKind::Public});
    g = add({"ffi-export", {"rust"}, EntryKind::Ffi});
    g->attributes = "no_mangle, unsafe(no_mangle), export_name, wasm_bindgen, napi, pyfunction, pymethods, uniffi::export";
    g = add({"cuda", {"cpp", "c"}, EntryKind::Lifecycle});
    g->attributes = "__global__";
    // Names java only, although the table has a kotlin junit row too. That row is covered by the
    // order, kind and count tests, not column by column.
    g = add({"junit", {"java"}, EntryKind::Test});
    g->node = false;
    g->detect = "org.junit, junit.framework";
    g->attributes = "Test, ParameterizedTest, RepeatedTest, TestFactory, TestTemplate, BeforeEach, AfterEach, BeforeAll, "
                    "AfterAll, Before, After, BeforeClass, AfterClass";
    g = add({"tornado", {"python"}, EntryKind::Network});
    g->node = false;
    g->detect = "tornado";
    g->notice =
        "qov has no entry rules for Tornado. Its entry points are the HTTP verb methods "
        "(get/post/put/patch/delete/head/options) plus prepare/on_finish defined on tornado.web.RequestHandler "
        "subclasses, and the open/on_message/on_close methods of tornado.websocket.WebSocketHandler subclasses. Those "
        "classes are bound to URLs in the (regex, HandlerClass) tuple list passed to tornado.web.Application([...]) or "
        "to app.add_handlers(). Nothing in the source calls those methods - the IOLoop does - so read the Application "
        "route list and each RequestHandler subclass by hand.";
    g = add({"nestjs", {"typescript"}, EntryKind::Network});
    g->detect = "@nestjs/common, @nestjs/core, @nestjs/microservices";
    g->attributes = "Get, Post, Put, Delete, Patch, Head, Options, All, MessagePattern, EventPattern, Sse, SubscribeMessage";
    g = add({"net-http", {"go"}, EntryKind::Network});
    g->detect = "net/http";
    g->registrars = "HandleFunc, Handle";
    g->methods = "ServeHTTP";
    g = add({"axum", {"rust"}, EntryKind::Network});
    g->detect = "axum, utoipa_axum";
    g->attributes = "debug_handler, utoipa::path";
    g->registrars = "route, get, post, put, delete, patch, head, options, any, nest";
    g = add({"aspnet-mvc", {"csharp"}, EntryKind::Network});
    g->detect = "Microsoft.AspNetCore.Mvc, Microsoft.AspNetCore";
    g->attributes = "HttpGet, HttpPost, HttpPut, HttpDelete, HttpPatch, HttpHead, HttpOptions, Route";
    g->base_types = "Controller, ControllerBase, PageModel";
    g = add({"laravel", {"php"}, EntryKind::Network});
    g->string_targets = true;
    // A raw literal, so the namespace separators are single backslashes, exactly as they must
    // appear in the table.
    g->detect = R"(Illuminate\Support\Facades\Route, Illuminate\Routing, Illuminate)";
    g->detect_paths = "routes/web.php, routes/api.php, routes/console.php";
    g->registrars = "get, post, put, patch, delete, any, match, resource, apiResource, redirect, view";
    g->base_types = "Controller, Command, Job";
    g->methods = "index, show, store, update, destroy, create, edit, handle";
    g = add({"phoenix", {"elixir"}, EntryKind::Network});
    g->detect = "Phoenix.Router, Phoenix.Controller, Phoenix.VerifiedRoutes";
    g->registrars = "get, post, put, patch, delete, options, head, live, resources, forward";
    g = add({"sidekiq", {"ruby"}, EntryKind::Queue});
    g->detect = "sidekiq";
    g->detect_paths = "app/workers/, app/jobs/";
    g->base_types = "Sidekiq::Job, Sidekiq::Worker, ApplicationJob, ActiveJob::Base";
    g->methods = "perform";
    g = add({"quartz", {"csharp"}, EntryKind::Schedule});
    g->detect = "Quartz";
    g->base_types = "IJob";
    g->methods = "Execute";
    // Limited to java because the kotlin row of the same id is detect-only: it has a notice and no
    // base types or methods.
    g = add({"android-activity", {"java"}, EntryKind::Lifecycle});
    g->node = false;
    g->detect = "android.app.Activity, androidx.appcompat.app, androidx.activity, androidx.fragment.app, "
                "io.flutter.embedding.android";
    g->base_types = "Activity, AppCompatActivity, FragmentActivity, ComponentActivity, ListActivity, "
                    "PreferenceActivity, FlutterActivity, FlutterFragmentActivity";
    g->methods = "onCreate, onStart, onRestart, onResume, onPause, onStop, onDestroy, onActivityResult, onNewIntent, "
                 "onSaveInstanceState, onRestoreInstanceState, onRequestPermissionsResult, onConfigurationChanged, "
                 "onBackPressed";
    g = add({"py-unittest", {"python"}, EntryKind::Test});
    g->node = false;
    g->detect = "unittest";
    g->base_types = "TestCase, unittest.TestCase, IsolatedAsyncioTestCase, AsyncTestCase, FunctionTestCase";
    g = add({"react", {"typescript", "javascript"}, EntryKind::Lifecycle});
    g->node = false;
    g->detect = "react, react-dom";
    g->methods = "componentDidMount, componentDidUpdate, componentWillUnmount, componentDidCatch, "
                 "shouldComponentUpdate, getSnapshotBeforeUpdate, getDerivedStateFromProps, "
                 "getDerivedStateFromError, componentWillMount, componentWillReceiveProps, componentWillUpdate, "
                 "UNSAFE_componentWillMount, UNSAFE_componentWillReceiveProps, UNSAFE_componentWillUpdate";
    return r;
  }();
  return rows;
}

// Looks up each given row once per language and compares all of its columns. Lists are compared as
// ordered sequences, so a reordered entry fails just as a missing one does.
TEST(FrameworkRuleTable, RowsGivenInFull) {
  for (const GivenRow& want : given_rows()) {
    for (const char* language : want.languages) {
      const BuiltinFrameworkRule* row = find_builtin_rule(want.id, language);
      // Has to stop the test, as the checks below dereference row. The id and language are put in
      // the message because the trace that names them is set up only afterwards.
      ASSERT_NE(row, nullptr) << want.id << " " << language;
      // Adds the id and language to every failure until the end of this iteration; without it the
      // column checks below would not say which row they belong to.
      SCOPED_TRACE(std::string(want.id) + " " + language);
      EXPECT_EQ(row->kind, want.kind);
      EXPECT_EQ(texts(row->detect), split(want.detect, ", "));
      EXPECT_EQ(texts(row->detect_paths), split(want.detect_paths, ", "));
      EXPECT_EQ(texts(row->extra_calls), split(want.extra_calls, ", "));
      EXPECT_EQ(texts(row->attributes), split(want.attributes, ", "));
      EXPECT_EQ(texts(row->registrars), split(want.registrars, ", "));
      EXPECT_EQ(texts(row->base_types), split(want.base_types, ", "));
      EXPECT_EQ(texts(row->methods), split(want.methods, ", "));
      EXPECT_EQ(texts(row->observer_types), split(want.observer_types, ", "));
      // With nullptr there is nothing to compare. The notice of the aws-cdk row is still required
      // to be present by the test of the columns.
      if (want.notice != nullptr) {
        EXPECT_EQ(row->notice, want.notice);
      }
      EXPECT_EQ(row->string_targets, want.string_targets);
      EXPECT_EQ(row->node, want.node);
      EXPECT_EQ(row->handler_on_enclosing_owner, want.handler_on_enclosing_owner);
    }
  }
  // The blazor notice is given verbatim too; its row's lists are left to the table.
  EXPECT_EQ(builtin_rule_notice("blazor", "csharp"),
            "`.razor` components carry their `@page` route in markup qov does not parse");
}

// Pins the position of every row, then checks the table's shape with totals that do not depend on
// the order text. The two size assertions come first and stop the test, so the loop can index both
// sequences with the same i.
TEST(FrameworkRuleTable, RowsInTheirFixedOrder) {
  const auto table = builtin_rule_table();
  const std::vector<Pair> order = parse_language_runs(kTableOrder);
  // Checks the expectation text itself before the table is compared with it, so a row lost or
  // doubled while editing that text is reported as such.
  ASSERT_EQ(order.size(), 431u);
  ASSERT_EQ(table.size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(pair_of(table[i]), order[i]) << "row " << i;

  std::set<Pair> pairs;
  std::map<std::string, int> languages_of_id;
  std::map<std::string, int> rows_per_language;
  for (const auto& row : table) {
    // insert() reports false when the pair was already present, so this proves that id and
    // language together identify one row. It also makes the row count per id below equal to its
    // number of languages.
    EXPECT_TRUE(pairs.insert(pair_of(row)).second) << row.id << " " << row.language;
    ++languages_of_id[std::string(row.id)];
    ++rows_per_language[std::string(row.language)];
  }
  // The 431 rows share 348 ids, and 54 of those ids have more than one language. Both checks come
  // before the lookups with [], which would add an id with count 0 if it were missing and so
  // change the size.
  EXPECT_EQ(languages_of_id.size(), 348u);
  EXPECT_EQ(std::count_if(languages_of_id.begin(), languages_of_id.end(), [](const auto& e) { return e.second > 1; }),
            54);
  EXPECT_EQ(languages_of_id["aws-lambda"], 12);
  EXPECT_EQ(languages_of_id["gcp-functions"], 11);
  EXPECT_EQ(languages_of_id["azure-functions"], 10);
  // Together with the three counts above, this fixes which ids cover the most languages: any other
  // id reaching 10 fails here by name.
  for (const auto& [id, n] : languages_of_id) {
    if (id != "aws-lambda" && id != "gcp-functions" && id != "azure-functions") {
      EXPECT_LT(n, 10) << id;
    }
  }

  // The 36 counts add up to the 431 rows. Comparing whole maps also catches a language that is new
  // or gone, not just a count that is off.
  const std::map<std::string, int> want_per_language = {
      {"python", 47}, {"typescript", 44}, {"java", 42},    {"javascript", 37}, {"csharp", 32},  {"go", 29},
      {"kotlin", 24}, {"rust", 24},       {"ruby", 17},    {"php", 17},        {"scala", 12},   {"elixir", 9},
      {"swift", 9},   {"groovy", 8},      {"fsharp", 7},   {"haskell", 7},     {"clojure", 6},  {"objc", 6},
      {"erlang", 6},  {"cpp", 5},         {"perl", 5},     {"dart", 5},        {"r", 5},        {"julia", 5},
      {"powershell", 4}, {"ocaml", 4},    {"zig", 4},      {"c", 2},           {"lua", 2},      {"solidity", 1},
      {"bash", 1},    {"cmake", 1},       {"nix", 1},      {"starlark", 1},    {"fortran", 1},  {"vhdl", 1}};
  EXPECT_EQ(rows_per_language, want_per_language);

  const std::vector<std::string_view> languages = builtin_rule_languages();
  ASSERT_EQ(languages.size(), 36u);
  EXPECT_EQ(languages.front(), "bash");
  EXPECT_EQ(languages.back(), "zig");
  // The order has to be established first: adjacent_find sees only neighbours that are equal,
  // which proves the absence of duplicates only in a sorted list.
  EXPECT_TRUE(std::is_sorted(languages.begin(), languages.end()));
  EXPECT_EQ(std::adjacent_find(languages.begin(), languages.end()), languages.end());
}

// Derives the expected kind and flags of each row from the lists above and a few defaults, then
// compares the totals. The per-row checks name the row that is off; the totals notice when the
// table and a list were changed together.
TEST(FrameworkRuleTable, KindsNodesAndStringTargets) {
  std::map<Pair, EntryKind> want_kind;
  const std::pair<std::string_view, EntryKind> kind_lists[] = {
      {kQueueRows, EntryKind::Queue}, {kScheduleRows, EntryKind::Schedule}, {kCliRows, EntryKind::Cli},
      {kFfiRows, EntryKind::Ffi},     {kPublicRows, EntryKind::Public},     {kTestRows, EntryKind::Test},
      {kLifecycleRows, EntryKind::Lifecycle}};
  for (const auto& [list, kind] : kind_lists) {
    // emplace() does not overwrite, and returns false for a pair it already holds. A row written
    // twice, or under two kinds, is therefore reported instead of quietly taking one of them.
    for (const Pair& p : parse_id_languages(list)) EXPECT_TRUE(want_kind.emplace(p, kind).second) << p.first;
  }
  const std::set<Pair> lifecycle_test_node_true = as_set(parse_id_languages(kLifecycleTestNodeTrue));
  const std::set<Pair> other_node_false = as_set(parse_id_languages(kOtherNodeFalse));
  const std::set<Pair> string_targets = as_set(parse_id_languages(kStringTargetRows));
  // Sizes are fixed because the loop below asks only about pairs that are in the table. A misspelt
  // extra pair would never be looked up, but it would change the count here.
  ASSERT_EQ(lifecycle_test_node_true.size(), 42u);
  ASSERT_EQ(other_node_false.size(), 28u);
  ASSERT_EQ(string_targets.size(), 10u);

  std::map<EntryKind, int> per_kind;
  std::map<EntryKind, int> node_false_per_kind;
  int node_true = 0;
  for (const auto& row : builtin_rule_table()) {
    const Pair p = pair_of(row);
    const auto found = want_kind.find(p);
    // Network has no list of its own and is what remains for a pair found in none of them. A
    // network row added to the table thus needs no entry in the kind lists, while a row of another
    // kind without an entry fails here.
    const EntryKind kind = found == want_kind.end() ? EntryKind::Network : found->second;
    EXPECT_EQ(row.kind, kind) << p.first << " " << p.second;
    const bool lifecycle_or_test = kind == EntryKind::Lifecycle || kind == EntryKind::Test;
    // The default depends on the kind. (gtest, cpp) is a test row and not in the first set, so
    // false is expected; (rspec, ruby) is in it, so true. (tornado, python) is a network row in
    // the second set, so false; (fastapi, python) is in neither, so true.
    const bool node = lifecycle_or_test ? lifecycle_test_node_true.count(p) > 0 : other_node_false.count(p) == 0;
    EXPECT_EQ(row.node, node) << p.first << " " << p.second;
    EXPECT_EQ(row.string_targets, string_targets.count(p) > 0) << p.first << " " << p.second;
    EXPECT_EQ(row.handler_on_enclosing_owner, p == Pair("kivy", "python")) << p.first << " " << p.second;
    // A missing key starts at 0. Totals are taken from the row's own values, not the expected
    // ones, so they describe the table even where a check above has failed.
    ++per_kind[row.kind];
    if (row.node) ++node_true;
    else ++node_false_per_kind[row.kind];
  }
  const std::map<EntryKind, int> want_per_kind = {
      {EntryKind::Network, 217}, {EntryKind::Queue, 35}, {EntryKind::Schedule, 9}, {EntryKind::Cli, 22},
      {EntryKind::Ffi, 3},       {EntryKind::Lifecycle, 103}, {EntryKind::Test, 41}, {EntryKind::Public, 1}};
  EXPECT_EQ(per_kind, want_per_kind);
  // Agrees with the map below: 72 + 30 + 15 + 8 + 3 + 2 rows have node false, which is 130, and
  // 301 + 130 gives the 431 rows.
  EXPECT_EQ(node_true, 301);
  // FFI and public must be absent rather than 0, because a key is created only when a row with
  // node false is met and the maps are compared key by key.
  const std::map<EntryKind, int> want_node_false = {{EntryKind::Lifecycle, 72}, {EntryKind::Test, 30},
                                                    {EntryKind::Network, 15},   {EntryKind::Queue, 8},
                                                    {EntryKind::Schedule, 3},   {EntryKind::Cli, 2}};
  EXPECT_EQ(node_false_per_kind, want_node_false);
}

// Checks which columns are filled rather than what they hold. It ties three facts together: which
// rows have entry lists, which have a notice, and which have both.
TEST(FrameworkRuleTable, ColumnsHaveValuesOnTheStatedRows) {
  const std::set<Pair> detect_only = as_set(parse_id_languages(kDetectOnlyRows));
  ASSERT_EQ(detect_only.size(), 218u);
  // The ids whose rows may carry a notice beside entry lists. They cover 46 rows in the table; the
  // powershell row of azure-functions is detect-only and has no lists, which leaves the 45
  // expected in notice_with_lists.
  const std::set<std::string> cloud_notice_ids = {
      "aws-lambda",  "azure-functions", "gcp-functions",         "firebase-functions", "cloudflare-workers",
      "aws-cdk",     "aws-lambda-powertools", "aws-lambda-go",   "deno-http",          "pydantic"};
  std::map<std::string, int> rows_with;
  std::set<Pair> without_lists, neither_detect_nor_paths, notice_with_lists;
  for (const auto& row : builtin_rule_table()) {
    const Pair p = pair_of(row);
    const std::pair<const char*, bool> columns[] = {
        {"detect", !row.detect.empty()},         {"detect_paths", !row.detect_paths.empty()},
        {"extra_calls", !row.extra_calls.empty()}, {"attributes", !row.attributes.empty()},
        {"registrars", !row.registrars.empty()}, {"base_types", !row.base_types.empty()},
        {"methods", !row.methods.empty()},       {"notice", !row.notice.empty()},
        {"observer_types", !row.observer_types.empty()}};
    // Adding 0 for an empty column still creates its key, so a column that no row fills would
    // appear as 0 in the comparison instead of going missing.
    for (const auto& [name, present] : columns) rows_with[name] += present ? 1 : 0;
    if (!has_entry_lists(row)) without_lists.insert(p);
    if (row.detect.empty() && row.detect_paths.empty()) neither_detect_nor_paths.insert(p);
    if (has_entry_lists(row) && !row.notice.empty()) {
      notice_with_lists.insert(p);
      EXPECT_TRUE(cloud_notice_ids.count(p.first)) << p.first << " " << p.second;
    }
    // A detect-only row always explains itself; solidity-public has a matching mode of its own.
    EXPECT_EQ(!row.notice.empty(), detect_only.count(p) > 0 || (has_entry_lists(row) && cloud_notice_ids.count(p.first)))
        << p.first << " " << p.second;
  }
  // Some of these follow from each other. 263 notices are the 218 detect-only rows plus the 45
  // rows that have lists as well. 425 rows with detect leave 6 without; 4 of them have no paths
  // either, so 2 rows, wordpress among them, are recognised by path alone. The single extra_calls
  // row is wordpress and the single observer_types row is kivy.
  const std::map<std::string, int> want = {{"detect", 425},     {"detect_paths", 9}, {"extra_calls", 1},
                                           {"attributes", 61},  {"registrars", 77},  {"base_types", 66},
                                           {"methods", 102},    {"notice", 263},     {"observer_types", 1}};
  EXPECT_EQ(rows_with, want);
  std::set<Pair> want_without_lists = detect_only;
  // The one row with neither entry lists nor a notice, and so not part of the detect-only list.
  // Together they are 219 rows, which leaves 431 - 219 = 212 with lists.
  want_without_lists.insert({"solidity-public", "solidity"});
  EXPECT_EQ(without_lists, want_without_lists);
  EXPECT_EQ(builtin_rule_table().size() - without_lists.size(), 212u);
  EXPECT_EQ(notice_with_lists.size(), 45u);
  // Rows that no import name and no path can point to. A newly added row that forgets both columns
  // turns up in this comparison.
  const std::set<Pair> want_neither = {
      {"cuda", "cpp"}, {"cuda", "c"}, {"solidity-public", "solidity"}, {"ffi-export", "rust"}};
  EXPECT_EQ(neither_detect_nor_paths, want_neither);
}

// Measures the notices of the detect-only rows instead of repeating their full text. Lengths are
// in bytes, so rewording even one notice can shift the totals and require new numbers here.
TEST(FrameworkRuleTable, DetectOnlyNotices) {
  const std::set<Pair> detect_only = as_set(parse_id_languages(kDetectOnlyRows));
  // shortest starts at the largest possible value so that the first notice replaces it; longest
  // starts at 0 for the same reason.
  std::size_t no_entry_rules = 0, total = 0, shortest = SIZE_MAX, longest = 0;
  for (const auto& row : builtin_rule_table()) {
    if (!detect_only.count(pair_of(row))) continue;
    const std::string_view notice = row.notice;
    // 159 of the 218 notices open this way. The others are worded freely, as those of nextjs and
    // blazor are.
    if (notice.starts_with("qov has no entry rules for ")) ++no_entry_rules;
    EXPECT_EQ(notice.find('\n'), std::string_view::npos) << row.id;
    total += notice.size();
    shortest = std::min(shortest, notice.size());
    longest = std::max(longest, notice.size());
  }
  EXPECT_EQ(no_entry_rules, 159u);
  // The nextjs notice, given in full above, is exactly 72 bytes long, so it is one of the
  // shortest.
  EXPECT_EQ(shortest, 72u);
  EXPECT_EQ(longest, 1183u);
  // Adding half the divisor before an integer division rounds to nearest: (2 * total + n) / (2 *
  // n) with n = 218. The result is 633 for any total from 137885 to 138102, so small edits may
  // pass this check while larger ones do not.
  EXPECT_EQ((total * 2 + detect_only.size()) / (detect_only.size() * 2), 633u);  // rounded mean
}

// Compares the registrar columns with the merged list from registrar_name_set(). The numbers go
// down in steps: 456 entries counting repeats, 215 different spellings, and 190 names once upper
// and lower case are treated alike.
TEST(FrameworkRuleTable, RegistrarNames) {
  std::vector<std::string_view> entries;
  std::set<std::string> languages;
  for (const auto& row : builtin_rule_table()) {
    // Repeats are kept and the rows are read in table order. The views point at the table's own
    // text, so nothing is copied.
    entries.insert(entries.end(), row.registrars.begin(), row.registrars.end());
    if (!row.registrars.empty()) languages.insert(std::string(row.language));
  }
  EXPECT_EQ(entries.size(), 456u);
  EXPECT_EQ(std::set<std::string_view>(entries.begin(), entries.end()).size(), 215u);
  const std::set<std::string> want_languages = {"clojure", "cpp",  "csharp", "elixir", "go",    "javascript", "perl",
                                                "php",     "python", "ruby", "rust",   "swift", "typescript"};
  EXPECT_EQ(languages, want_languages);

  const std::vector<std::string_view>& names = registrar_name_set();
  // Compares addresses, not content: a second call must hand out the same vector. This is also why
  // names is a reference, as a copy would have an address of its own.
  EXPECT_EQ(&names, &registrar_name_set());  // one shared list
  ASSERT_EQ(names.size(), 190u);
  for (std::size_t i = 1; i < names.size(); ++i) {
    // Strictly less, so one loop proves two things: the names are sorted by their lower-case form,
    // and no two of them differ only in case.
    EXPECT_LT(lower(names[i - 1]), lower(names[i])) << names[i - 1] << " / " << names[i];
  }
  // Every entry of the table is represented; of GET, Get and get the first in table order stays.
  std::set<std::string> lowered;
  for (std::string_view n : names) lowered.insert(lower(n));
  for (std::string_view e : entries) EXPECT_TRUE(lowered.count(lower(e))) << e;
  // Confirms that all three spellings really occur in the table. Without that, the last two checks
  // could pass without showing that the variants were merged.
  for (std::string_view spelling : {"GET", "Get", "get"}) {
    EXPECT_NE(std::find(entries.begin(), entries.end(), spelling), entries.end()) << spelling;
  }
  // The express row, at index 8 of the order text, already lists the lower-case form, ahead of
  // rows that use another spelling.
  EXPECT_NE(std::find(names.begin(), names.end(), "get"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "GET"), names.end());
}

TEST(FrameworkRuleTable, RegistrarLastSegmentsOfLanguagesWithFixedSets) {
  // The lower-cased last segments (after the last "." or ":") that the plugins test calls against.
  std::map<std::string, std::set<std::string>> segments;
  for (const auto& row : builtin_rule_table()) {
    for (std::string_view name : row.registrars) {
      const std::size_t cut = name.find_last_of(".:");
      // find_last_of() looks for either character, so for "a::b" it stops at the second colon and
      // for "a.b" at the dot; both give "b". A name without either is taken whole. The segments of
      // all rows of a language go into one set, which removes repeats between frameworks.
      segments[std::string(row.language)].insert(lower(cut == std::string_view::npos ? name : name.substr(cut + 1)));
    }
  }
  const std::pair<const char*, std::set<std::string>> fixed[] = {
      {"perl", {"get", "post", "put", "patch", "delete", "options", "any", "websocket", "under", "route"}},
      {"elixir", {"get", "post", "put", "patch", "delete", "options", "head", "live", "resources", "forward", "match"}},
      {"clojure", {"get", "post", "put", "patch", "delete", "head", "options", "any", "context", "defroutes"}}};
  // The sets must match exactly, so a new registrar in one of these languages fails here until its
  // segment is added. For elixir the phoenix row supplies ten of the eleven names; "match" has to
  // come from another row. A language with no registrars would yield an empty set and fail.
  for (const auto& [language, want] : fixed) EXPECT_EQ(segments[language], want) << language;
  // Python's route is a decorator of the rules, not a registrar; add_url_rule and register are.
  EXPECT_FALSE(segments["python"].count("route"));
  // These two come from the flask and django rows, whose registrars are listed in given_rows().
  EXPECT_TRUE(segments["python"].count("add_url_rule"));
  EXPECT_TRUE(segments["python"].count("register"));
}

// Covers the lookup functions at their edges: a wrong case, a known id with the wrong language,
// empty arguments, and rows that exist but have nothing in the requested column.
TEST(FrameworkRuleTable, LookupsByIdAndLanguage) {
  const BuiltinFrameworkRule* wordpress = find_builtin_rule("wordpress", "php");
  ASSERT_NE(wordpress, nullptr);
  EXPECT_EQ(wordpress->id, "wordpress");
  EXPECT_EQ(texts(builtin_rule_extra_calls("wordpress", "php")),
            (std::vector<std::string>{"add_action", "add_filter", "register_rest_route", "add_shortcode"}));
  EXPECT_TRUE(builtin_rule_extra_calls("WordPress", "php").empty());  // exact bytes only
  // The laravel row exists, so this is a different case from the one above it: an empty column and
  // an unknown id both come back as an empty list.
  EXPECT_TRUE(builtin_rule_extra_calls("laravel", "php").empty());
  EXPECT_EQ(builtin_rule_notice("nextjs", "typescript"),
            "routes come from file-system layout, not from anything written in source");
  // The row exists but has no notice, while the next check asks for a row that does not exist.
  // Both answers are nullopt, so a caller who has to tell the two apart needs find_builtin_rule().
  EXPECT_EQ(builtin_rule_notice("fastapi", "python"), std::nullopt);
  EXPECT_EQ(builtin_rule_notice("nextjs", "python"), std::nullopt);
  EXPECT_EQ(find_builtin_rule("express", "go"), nullptr);
  EXPECT_EQ(find_builtin_rule("", ""), nullptr);
  // Every row must be found under its own key, and as the very element of the table, not a copy.
  // The loop variable has to be a reference for the addresses to be comparable. A second row with
  // the same key would fail as well, since one lookup can return only one of them.
  for (const auto& row : builtin_rule_table()) EXPECT_EQ(find_builtin_rule(row.id, row.language), &row);
}

}  // namespace
}  // namespace qov
