// Small readers of attribute, decorator and annotation texts as the plugins record them
// ("#[tokio::main]", "[HttpGet(\"/x\")]", "@app.route('/users')"), and of the names a
// runtime calls methods by. Shared by the dead-code roots and the framework rule matching.
// Pure and thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qov {

// The bare name of an attribute: trimmed, then one leading "#[", one leading "[", one
// leading "@" and one trailing "]" dropped (each at most once, in that order), cut before
// the first "(" and then before the first "=", trimmed again. A view into `text`; empty
// when nothing is left. So "@app.route('/')" gives "app.route" and "#[unsafe(no_mangle)]"
// gives "unsafe".
std::string_view attribute_head(std::string_view text);

// The contents of the first quoted string after the first "(": from the first double quote
// or apostrophe after it up to the next same quote, a backslash skipping the byte after
// it; escapes are kept as written. None without a "(", without a quote after it, or when
// the string is not closed.
std::optional<std::string> attribute_first_string_arg(std::string_view text);

// The name under which a runtime calls back a method of `language` named `simple_name`, as
// the runtime-callback rules list them: an Objective-C method is named by its selector,
// colons included ("applicationDidFinishLaunching:", "tableView:numberOfRowsInSection:"),
// and the rules by the selector's first keyword ("applicationDidFinishLaunching",
// "tableView"); every other name is itself. A view into `simple_name`.
std::string_view runtime_callback_name(std::string_view language, std::string_view simple_name);

}  // namespace qov
