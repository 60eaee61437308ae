// The workstation's local options kept in conf.ini: receipt printer, bar codes, QR codes, the
// logo stored in the printer, the cash drawer, how windows open, the SAT/MFE bridge and a few sale
// options. They are the keys of the settings table (base/settings.h) that name a member.
//
// In memory the options form one flat JSON object with one member per option (member lookup
// ignores case). On disk each option has its section and key; integers are decimal text, booleans
// are written as 1 and 0 and read as true only when the first character is "1", texts are written
// as they are. A missing key, an empty value or text where a number is expected reads as the
// option's default: loading never fails on content. A number beyond its option's range in the
// settings table (the range the printer-options window offers) reads as the nearest end of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/json/json.h"
#include "startup/base/settings.h"

namespace pdv::startup {

// The option of a member (case ignored); nullptr when there is none.
const Setting* findConfigOption(std::string_view member);

// Sets every option of config to its default (members replaced or appended; others kept).
void setConfigDefaults(platform::json::Object& config);
// Reads every option from the INI file at path into config (members replaced or appended; other
// members kept). A missing file gives the defaults. Raises std::runtime_error only when the file
// exists and cannot be read.
void loadConfig(const std::filesystem::path& path, platform::json::Object& config);
// Writes every option of config to the INI file at path, keeping every other line of the file.
// A member that is missing or does not read in its kind is written as its default; CR and LF are
// dropped from texts. Raises std::runtime_error when the file cannot be read or written.
void saveConfig(const std::filesystem::path& path, const platform::json::Object& config);

// A member of the configuration object read in its option's kind, without adding it; the
// option's default when it is missing or does not read (text that is not a number, ...).
int64_t configInteger(const platform::json::Object& config, std::string_view member);
bool configBoolean(const platform::json::Object& config, std::string_view member);
std::string configText(const platform::json::Object& config, std::string_view member);

// The INI reading rules, shared with the code that reads single keys.
// True when the text's first character is "1"; the default for an empty text.
bool iniBoolean(std::string_view value, bool defaultValue);

}  // namespace pdv::startup
