// Shared by the stand-ins: the folder of a module, CP949 and UTF-8 conversions, and a JSON-lines call record.
#pragma once

#include <windows.h>
#include <string>
#include <vector>

std::string ModuleFolder(HMODULE module);
std::string Cp949ToUtf8(const char* text);
std::string Utf8ToCp949(const std::string& utf8);
std::string JsonQuote(const std::string& utf8);
// Appends one line {"call":..., "args":[...], "result":..., "tick":...} to the file.
void AppendCallRecord(const std::string& path, const char* call, const std::vector<std::string>& argsUtf8, int result);
