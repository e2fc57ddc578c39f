#pragma once
#include <QString>

// Turns an RTF document into an HTML document that QTextDocument takes:
// groups, font and colour tables, character formats (bold, italic,
// underline, strike-out, size, font, colour) and paragraph formats
// (alignment, indents, paragraphs), \'hh and \uN characters. Destinations
// marked \* and the other non-text destinations are skipped, unknown control
// words dropped, text kept. Never fails: bad input gives what could be read.
QString RtfToHtml(QString rtf);
