// The Kivy plugin's scanners and its extract operation where a corpus case cannot show it:
// the owner a receiver stands for, the text scan's rules, crafted nesting, generated,
// malformed and non-UTF-8 inputs. Its facts on small sources are the corpus under
// tests/fixtures/plugins/kivy.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lang/plugins.hpp"
#include "lang/plugins/kivy_scan.hpp"
#include "plugin_extract_fixture.hpp"

namespace qov {
namespace {

using testing::Parsed;

FileExtraction extract(const std::string& source, std::string path = "main.kv") {
  return testing::extract_with("kivy", "kivy", source, {.path = std::move(path), .file = FileId{7}});
}

// "recv.name@byte" per call.
std::vector<std::string> texts(const std::vector<KvCall>& calls) {
  std::vector<std::string> out;
  for (const KvCall& c : calls) out.push_back((c.receiver.empty() ? "" : c.receiver + ".") + c.name + "@" +
                                              std::to_string(c.byte));
  return out;
}

std::vector<std::string> scan(std::string_view text) {
  const KvLines lines(text);
  return texts(kivy_text_calls(text, lines, 0, text.size()));
}

TEST(KivyPlugin, ReceiverOwners) {
  struct Case {
    const char* receiver;
    std::optional<std::string_view> widget;
    const char* owner;
  };
  const std::vector<Case> cases = {
      {"", std::nullopt, "Rule"},           {" root ", std::nullopt, "Rule"},
      {"self", "Button", "Button"},         {"self", std::nullopt, "Rule"},
      {"app", std::nullopt, "App"},         {"app.root", std::nullopt, "app.root"},
      {"app.root.ids", std::nullopt, "app.root"}, {"app.settings", std::nullopt, "Settings"},
      {"root.ids.name_input", std::nullopt, "Name_input"}, {"root.ids.grid", std::nullopt, "Grid"},
      {"self.parent", "W", ""},              {"root.ids.", std::nullopt, ""},
      {"obj.Thing.parent", std::nullopt, "Thing"}, {"_private", std::nullopt, "_private"},
  };
  for (const Case& c : cases) EXPECT_EQ(kivy_receiver_owner(c.receiver, "Rule", c.widget), c.owner) << c.receiver;
}

TEST(KivyPlugin, TextScan) {
  struct Case {
    std::string_view text;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"a.b(c(d), e . f ( ))", {"a.b@2", "c@4", "e.f@14"}},
      {"'x()' + \"y(\\\"z()\" + w()", {"w@20"}},
      {"f() # g()\nh()", {"f@0", "h@10"}},
      {"len(x.y()) + max(print(q()))", {"x.y@6", "q@23"}},                // builtins record nothing, their arguments do
      {"if ok(): lambda: go()", {"ok@3", "go@17"}},                        // keywords are no callees
      {"a.(b())", {"b@3"}},                                                // an empty last segment
      {"f(g(', h())", {"f@0", "g@2"}},                                     // a string that never closes
      {"1abc() é() x\xff()", {"abc@1"}},                                   // ASCII identifiers only
      {"a.b", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(scan(c.text), c.calls) << c.text;
  const std::string_view text = "f(g(h()))";
  const KvLines lines(text);
  EXPECT_EQ(texts(kivy_text_calls(text, lines, 2, 8)), (std::vector<std::string>{"g@2", "h@4"}));  // a sub-range
  EXPECT_TRUE(kivy_text_calls(text, lines, 50, 100).empty());
}

// A crafted value with 100,000 nested calls: no call stack and no quadratic time, the same
// calls as a shallow scan would give, outermost first.
TEST(KivyPlugin, NestedParenthesesScanIteratively) {
  constexpr int kDepth = 100000;
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += "f(";
  for (int i = 0; i < kDepth; ++i) text += ")";
  text += " g()";
  const KvLines lines(text);
  const std::vector<KvCall> calls = kivy_text_calls(text, lines, 0, text.size());
  ASSERT_EQ(calls.size(), static_cast<std::size_t>(kDepth) + 1);
  EXPECT_EQ(calls[0].byte, 0u);
  EXPECT_EQ(calls[kDepth - 1].byte, 2u * (kDepth - 1));
  EXPECT_EQ(calls.back().name, "g");
  const std::string open = text.substr(0, 2 * kDepth);  // never closed: every level runs to the end
  EXPECT_EQ(kivy_text_calls(open, KvLines(open), 0, open.size()).size(), static_cast<std::size_t>(kDepth));
}

// A header line needs a colon or a line break after its closing bracket: a header that is
// the file's last text is none, so the rule before it runs to the end of the file.
TEST(KivyPlugin, RuleHeaderAtTheEndOfTheText) {
  struct Case {
    std::string source;
    std::uint32_t rule_end;
  };
  const std::vector<Case> cases = {
      {"<A>:\n    text: x()\n<B>", 22},
      {"<A>:\n    text: x()\n<B>\n", 19},
      {"<A>:\n    text: x()\n<B>  :", 19},
  };
  for (const Case& c : cases) {
    const FileExtraction fx = extract(c.source);
    ASSERT_EQ(fx.callables.size(), 1u) << c.source;
    EXPECT_EQ(fx.callables[0].qualified_name, "A.kv_rule:1");
    EXPECT_EQ(fx.callables[0].end_byte, c.rule_end) << c.source;
  }
}

TEST(KivyPlugin, NoTreeGivesTheEmptyRecord) {
  testing::expect_empty_record_without_tree("kivy", "a/b.kv", "W:\n");
}

TEST(KivyPlugin, MalformedAndNonUtf8InputsKeepTheirCalls) {
  const FileExtraction bad = extract("<W>:\n    on_press: root.a(\n\t\t)) : :\n<<>>\n    text: root.b()\n");
  std::vector<std::string> callees;
  for (const CallSite& s : bad.calls) callees.push_back(s.callee);
  EXPECT_TRUE(testing::contains(callees, "a"));
  EXPECT_TRUE(testing::contains(callees, "b"));

  const FileExtraction bytes = extract("<W>:\n    on_press: root.\xff(x); root.ok()\n    text: '\x80'\n");
  ASSERT_EQ(bytes.callables.size(), 1u);
  EXPECT_EQ(bytes.callables[0].qualified_name, "W.on_press:2");
  ASSERT_EQ(bytes.calls.size(), 1u);
  EXPECT_EQ(bytes.calls[0].callee, "ok");
}

TEST(KivyPlugin, GeneratedMegabyteFile) {
  std::string src;
  int n = 0;
  while (src.size() < (1u << 20)) {
    const std::string k = std::to_string(n);
    src += "<Screen" + k + ">:\n    Button:\n        on_press: root.go" + k + "(); app.log(self.text)\n" +
           "        text: root.label" + k + "()\n    Label:\n        text: str(root.count" + k + "())\n";
    ++n;
  }
  const FileExtraction fx = extract(src);
  // Per rule: the handler (extended over the text property) and the rule callable for the
  // label's call, which no handler encloses.
  ASSERT_EQ(fx.callables.size(), static_cast<std::size_t>(2 * n));
  EXPECT_EQ(fx.calls.size(), static_cast<std::size_t>(4 * n));
  EXPECT_EQ(fx.callables[0].qualified_name, "Screen0.on_press:3");
  EXPECT_EQ(fx.calls.back().callee, "count" + std::to_string(n - 1));
  EXPECT_EQ(fx.calls.back().consumer, "Screen" + std::to_string(n - 1));
}

TEST(KivyPlugin, RaggedIndentationAndDeepWidgets) {
  std::string src = "W:\n";
  for (int i = 0; i < 3000; ++i) src += std::string(static_cast<std::size_t>(i % 37), ' ') + "X:\n";
  std::string deep = "Root:\n";
  for (int i = 1; i < 1500; ++i) deep += std::string(static_cast<std::size_t>(i) * 2, ' ') + "Box:\n";
  deep += std::string(3000, ' ') + "on_press: root.deep()\n";
  EXPECT_NO_FATAL_FAILURE(extract(src));
  const FileExtraction fx = extract(deep);
  ASSERT_FALSE(fx.calls.empty());
  EXPECT_EQ(fx.calls.back().callee, "deep");
}

}  // namespace
}  // namespace qov
