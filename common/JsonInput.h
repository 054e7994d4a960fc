// A JSON text from outside made ready for the parser: a byte-order mark before it skipped, its
// nesting bounded, its \u escapes in the programs' code page.
#pragma once

#include <cstddef>
#include <string>

// Far deeper than any document of the programs (an order in an event's array, its menus, their
// options: six levels); a deeper one is refused before it is parsed, since parsing, styling and
// logging it would take memory and time by the square of its depth.
enum { JSON_MAX_NESTING = 64 };

// Length of the UTF-8 byte-order mark at the start of text (as many editors save a file): 3, or 0
// when there is none. Nothing but white space may come before a document, so skipping it changes
// the meaning of no text that parses.
size_t JsonByteOrderMarkLength(const char* text, size_t length);

// out := text without its byte-order mark, but for each \u escape of a character from 0x80 on,
// which becomes that character in the ANSI code page (code page 949), or "?" when the code page has
// no such character (the parser would give UTF-8 bytes, which read as other characters in that code
// page). Escapes below 0x80 and lone surrogates stay for the parser. Strings and comments are
// skipped as the parser does. false, with why, when arrays and objects nest deeper than maxNesting.
bool PrepareJsonInput(const char* text, size_t length, std::string& out, std::string& why,
                      int maxNesting = JSON_MAX_NESTING);
