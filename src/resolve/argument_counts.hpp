// Ruby argument counts: a method has one parameter list, and a call that passes a number of
// arguments it cannot take raises instead of running it, so that method is not what the call
// reaches (`data.cookie_value` is no call of a `cookie_value(request)` of another class).
//
// The plugin writes a call's count in `CallSite::arity`: its positional arguments, and one
// more for the keyword arguments it passes (Ruby hands them over as one trailing hash when
// the method declares no keywords); none when a splat (`*args`, `...`) hides the count. Pure
// text work on a method's signature (its `def` line); safe from every thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace qov {

// Whether the Ruby method `name` declared by `signature` (`def name(a, b = 1, *rest, k:,
// &blk)`, `def self.name a, b`, `def name`) takes a call passing `count` arguments: every
// required parameter filled, optional ones perhaps, a splat taking any number more; when the
// method declares keyword parameters (or `**opts`), the call's keywords may go to them, one
// argument fewer. An accessor, declared by `attr_reader :name` and the like or as a member of
// `Struct.new(...)`, takes none as the reader `name` and one as the writer `name=`. True when
// the signature cannot be read.
bool ruby_takes_argument_count(std::string_view signature, std::string_view name, std::uint32_t count);

}  // namespace qov
