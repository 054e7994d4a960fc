// Outside text (order fields, agent data) made safe to splice into the renderer's markup.
#pragma once

#include "afxstr.h"

// Markup that draws exactly the given text, placed between tags: no tag, entity, link, picture or
// table can come from it. Every splice of outside text goes through here. The result holds CR bytes
// that the renderer drops; pass it on unchanged. Line ends and tabs in the text still end lines and
// move to tab stops.
CString EscapeMarkupText(const char* text);
