/**
 * Kivy language (.kv rule files) for tree-sitter.
 *
 * A kv file is a tree of rules (`<Name>:`), a root widget (`Name:`) and directives
 * (`#:import ...`). Inside a rule or a widget, a line starting with an upper-case letter
 * is a child widget and any other `name:` line is a property. A property value is Python:
 * either the rest of the line or an indented block of Python lines. `canvas`,
 * `canvas.before` and `canvas.after` hold graphics instructions instead of Python.
 *
 * Python is not parsed as Python: every line is a flat run of identifiers, literals and
 * punctuation, with brackets nesting. That is all the plugin needs (dotted call chains)
 * and it keeps every valid handler parseable whatever Python syntax it uses.
 *
 * Indentation is handled by the external scanner in src/scanner.c (hand-written).
 *
 * src/parser.c, src/grammar.json, src/node-types.json and src/tree_sitter/ are generated;
 * after editing this file, regenerate them here with tree-sitter-cli (0.26 or later) from
 * crates.io:
 *     tree-sitter generate --abi 14
 */

const sep1 = (rule, separator) => seq(rule, repeat(seq(separator, rule)));
const commaSep1 = (rule) => sep1(rule, ',');

module.exports = grammar({
  name: 'kivy',

  externals: ($) => [$._newline, $._indent, $._dedent, $._error_sentinel],

  extras: ($) => [$.directive, $.comment, /[ \t\f\r\n\uFEFF]/, $._line_continuation],

  rules: {
    source_file: ($) => repeat(choice($.rule, $.template, $.widget)),

    // <Name>: , <-Name>: , <A, -B>: , <Name@Base+Behavior>: ; the colon may be left out
    // before an indented body or the end of the line, as the framework's own files do.
    rule: ($) =>
      seq(
        '<',
        commaSep1(seq(optional('-'), $.selector)),
        '>',
        optional(':'),
        $._kv_suite,
      ),

    // [Name@Base,Other]: or [Name@Base+Other]: (the older template form)
    template: ($) =>
      seq(
        '[',
        alias($._template_selector, $.selector),
        ']',
        ':',
        $._kv_suite,
      ),

    selector: ($) =>
      seq(
        field('name', alias($._selector_name, $.class_name)),
        optional(seq('@', sep1(field('base', alias($._selector_name, $.class_name)), '+'))),
      ),

    // The bases of a template are separated by commas or, as in the framework's own
    // style.kv, by plus signs.
    _template_selector: ($) =>
      seq(
        field('name', alias($._selector_name, $.class_name)),
        optional(seq('@', sep1(field('base', alias($._selector_name, $.class_name)), choice(',', '+')))),
      ),

    // Name: , or a bare Name on its own line (a canvas instruction such as PushMatrix, a
    // child widget with nothing to set), or Name followed by an indented body without the
    // colon.
    widget: ($) =>
      seq(
        field('name', alias($._widget_name, $.class_name)),
        optional(':'),
        $._kv_suite,
      ),

    _kv_suite: ($) => choice(field('body', $.block), $._newline),

    block: ($) => seq($._indent, repeat1(choice($.property, $.widget)), $._dedent),

    property: ($) =>
      seq(
        optional('-'),
        choice($.value_property, $.block_property, $.canvas_property),
      ),

    // name: expression
    value_property: ($) =>
      seq(
        field('name', alias($._property_name, $.property_name)),
        ':',
        field('value', $.expression),
        $._newline,
      ),

    // name:
    //     python lines
    block_property: ($) =>
      seq(
        field('name', alias($._property_name, $.property_name)),
        ':',
        choice(field('body', $.python_block), $._newline),
      ),

    // canvas: / canvas.before: / canvas.after: with graphics instructions
    canvas_property: ($) =>
      seq(
        field('name', alias(choice('canvas', 'canvas.before', 'canvas.after'), $.property_name)),
        ':',
        choice(field('body', $.block), $._newline),
      ),

    python_block: ($) => seq($._indent, repeat1($._python_line), $._dedent),

    _python_line: ($) => seq($.expression, choice($._newline, $.python_block)),

    // A flat run of Python tokens; brackets nest.
    expression: ($) => repeat1($._token),

    _token: ($) =>
      choice(
        $.identifier,
        $.number,
        $.string,
        $.punctuation,
        $.parenthesized_expression,
        $.list_expression,
        $.dictionary_expression,
      ),

    parenthesized_expression: ($) => seq('(', optional($.expression), ')'),
    list_expression: ($) => seq('[', optional($.expression), ']'),
    dictionary_expression: ($) => seq('{', optional($.expression), '}'),

    identifier: (_) => /[_\p{XID_Start}][_\p{XID_Continue}]*/,

    number: (_) =>
      token(
        choice(
          /0[xX][0-9a-fA-F_]+[lL]?/,
          /0[oO][0-7_]+/,
          /0[bB][01_]+/,
          /[0-9][0-9_]*(\.[0-9_]*)?([eE][+-]?[0-9_]+)?[jJlL]?/,
        ),
      ),

    string: (_) =>
      token(
        seq(
          optional(/[rRbBuUfF]{1,2}/),
          choice(
            /"""([^"\\]|\\(.|\r?\n)|"[^"\\]|"\\(.|\r?\n)|""[^"\\]|""\\(.|\r?\n))*"""/,
            /'''([^'\\]|\\(.|\r?\n)|'[^'\\]|'\\(.|\r?\n)|''[^'\\]|''\\(.|\r?\n))*'''/,
            /"([^"\\\r\n]|\\(.|\r?\n))*"/,
            /'([^'\\\r\n]|\\(.|\r?\n))*'/,
          ),
        ),
      ),

    // "." alone (it joins call chains); any other run of operator characters is one token.
    punctuation: (_) => token(choice('.', /[!$%&*+\-\/:;<=>?@^`|~,]+/)),

    _selector_name: (_) => /[A-Za-z_][A-Za-z0-9_]*/,
    _widget_name: (_) => /[A-Z][A-Za-z0-9_]*/,
    _property_name: (_) => /[a-z_][A-Za-z0-9_.]*/,

    _line_continuation: (_) => token(seq('\\', /\r?\n/)),

    directive: (_) => token(prec(2, seq('#:', /[^\r\n]*/))),
    comment: (_) => token(prec(1, seq('#', /[^\r\n]*/))),
  },
});
