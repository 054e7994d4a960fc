// The rule for a LAN printer's address as the staff type it: one a connection can use.
#pragma once

// True for an IPv4 address in dotted form (four decimal parts 0-255) or a host name (letters,
// digits, hyphens and dots). text is the address as stored, blanks around it already gone.
bool IsUsableLanAddress(const char* text);
