// Character facts the day text needs, generated from the Unicode database by
// tools/gen_unicode_tables.py.
#pragma once

namespace base {

// Value 0-9 of a decimal digit of any script (category Nd); -1 for anything else.
int digit_value(char32_t c);
// The Unicode White_Space property: ASCII white space, U+0085, U+00A0, the space
// separators (U+3000 among them) and the line and paragraph separators.
bool is_white_space(char32_t c);

}  // namespace base
