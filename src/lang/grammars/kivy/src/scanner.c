/*
 * Indentation scanner of the kivy grammar.
 *
 * Emits the three layout tokens the grammar asks for: `_newline` at the end of a logical
 * line, `_indent` when the next code line is indented deeper than the enclosing block and
 * `_dedent` (once per closed block) when it is indented less. All three are zero-width and
 * sit at the end of the line they follow: the scanner looks ahead over blank lines and
 * comment lines to the next code line, then marks the token's end where it started, so
 * the whitespace and comments it looked over are lexed again as extras.
 *
 * Inside brackets the grammar accepts none of the three tokens, so line breaks there are
 * plain whitespace (Python's implicit line joining). A backslash before a line break is a
 * continuation and is lexed by the grammar itself.
 *
 * Comment and directive lines do not count as code lines, except that a comment indented
 * as deep as the current block keeps that block open until the next code line decides.
 */

#include <stdbool.h>
#include <stdint.h>
#include <string.h>

#include "tree_sitter/alloc.h"
#include "tree_sitter/parser.h"

enum TokenType { NEWLINE, INDENT, DEDENT, ERROR_SENTINEL };

/* The serialization buffer holds 1024 bytes; two bytes per level. Deeper nesting than this
 * stops producing indents (the parse then reports an error instead of overflowing). */
#define KIVY_MAX_LEVELS 500
#define KIVY_TAB_WIDTH 8

typedef struct {
  uint16_t count;
  uint16_t levels[KIVY_MAX_LEVELS]; /* indentation widths of the open blocks, innermost last */
} Scanner;

static uint16_t current_indent(const Scanner *s) { return s->count == 0 ? 0 : s->levels[s->count - 1]; }

static void skip(TSLexer *lexer) { lexer->advance(lexer, true); }

void *tree_sitter_kivy_external_scanner_create(void) {
  Scanner *s = ts_calloc(1, sizeof(Scanner));
  return s;
}

void tree_sitter_kivy_external_scanner_destroy(void *payload) { ts_free(payload); }

unsigned tree_sitter_kivy_external_scanner_serialize(void *payload, char *buffer) {
  const Scanner *s = payload;
  unsigned size = 0;
  for (uint16_t i = 0; i < s->count; ++i) {
    buffer[size++] = (char)(s->levels[i] & 0xff);
    buffer[size++] = (char)(s->levels[i] >> 8);
  }
  return size;
}

void tree_sitter_kivy_external_scanner_deserialize(void *payload, const char *buffer, unsigned length) {
  Scanner *s = payload;
  s->count = 0;
  for (unsigned i = 0; i + 1 < length && s->count < KIVY_MAX_LEVELS; i += 2) {
    s->levels[s->count++] = (uint16_t)((uint8_t)buffer[i] | ((uint16_t)(uint8_t)buffer[i + 1] << 8));
  }
}

bool tree_sitter_kivy_external_scanner_scan(void *payload, TSLexer *lexer, const bool *valid_symbols) {
  Scanner *s = payload;
  /* During error recovery every symbol is valid; layout tokens other than newlines may
   * still help the parser find its way back into a block structure. */
  const bool error_recovery = valid_symbols[ERROR_SENTINEL];

  lexer->mark_end(lexer);

  bool found_end_of_line = false;
  uint32_t indent = 0;
  int64_t first_comment_indent = -1;

  for (;;) {
    if (lexer->eof(lexer)) {
      indent = 0;
      found_end_of_line = true;
      break;
    }
    const int32_t c = lexer->lookahead;
    if (c == '\n') {
      found_end_of_line = true;
      indent = 0;
      skip(lexer);
    } else if (c == ' ') {
      indent++;
      skip(lexer);
    } else if (c == '\t') {
      indent = (indent / KIVY_TAB_WIDTH + 1) * KIVY_TAB_WIDTH;
      skip(lexer);
    } else if (c == '\r' || c == '\f' || c == 0xFEFF) {
      skip(lexer);
    } else if (c == '#') {
      /* A comment after code on the same line: the grammar lexes it; the line ends later. */
      if (!found_end_of_line) return false;
      if (first_comment_indent == -1) first_comment_indent = (int64_t)indent;
      while (!lexer->eof(lexer) && lexer->lookahead != '\n') skip(lexer);
    } else {
      break;
    }
  }

  if (!found_end_of_line) return false;
  if (indent > UINT16_MAX) indent = UINT16_MAX;

  const uint16_t top = current_indent(s);
  if (valid_symbols[INDENT] && indent > top && s->count < KIVY_MAX_LEVELS) {
    s->levels[s->count++] = (uint16_t)indent;
    lexer->result_symbol = INDENT;
    return true;
  }
  if (valid_symbols[DEDENT] && indent < top && first_comment_indent < (int64_t)top) {
    s->count--;
    lexer->result_symbol = DEDENT;
    return true;
  }
  if (valid_symbols[NEWLINE] && !error_recovery) {
    lexer->result_symbol = NEWLINE;
    return true;
  }
  return false;
}
