// Outside text (order fields, agent data) made safe to splice into the renderer's markup.
#pragma once

#include "afxstr.h"

// Markup that draws exactly the given text: every "<" and "&" of it is escaped, so no tag,
// entity, link, picture or table can come from it. Every splice of outside text goes through here.
CString EscapeMarkupText(const char* text);
