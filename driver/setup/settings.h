// The door's settings beyond the configuration file's five lines: "name
// value" lines after the fifth line, and "--name value" on the command line,
// which wins. Every setting has a default, so a five-line file runs as before.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace door {

struct SettingRule {
  std::string_view name;
  // The values it takes, separated by "|"; empty for any text.
  std::string_view values;
  std::string_view defaultValue;
  std::string_view help;
  // One of the door's own settings (door_identity.h), not the driver's.
  bool own = false;
};

// Every setting the door knows, in the order --help lists them.
inline constexpr std::array settingRules = {
    SettingRule{"shell", "on|off", "off",
                "on lets the sysop's Alt+D start a shell (the default for a /L local logon is on); "
                "keep it off under a BBS, whose terminal may have a caller behind it"},
    SettingRule{"charset", "cp437|utf8|auto", "cp437",
                "what the door sends the caller: cp437 the code page 437 bytes as they are; utf8 the same "
                "as UTF-8; auto takes utf8 when the caller's terminal, asked after the ANSI probe, counts a "
                "UTF-8 character as one column. Typing is read the same way whatever it says: a UTF-8 "
                "character becomes its code page 437 byte (or ?), every other byte is code page 437 as it "
                "is, since BBSes that convert the door's output for UTF-8 callers (ENiGMA, Synchronet) "
                "pass their typing through unconverted"},
    SettingRule{"drop", "", "",
                "the drop file itself, by its path (DOOR.SYS, DOOR32.SYS, DORINFOn.DEF, CALLINFO.BBS, "
                "SFDOORS.DAT, CHAIN.TXT, TRIBBS.SYS, or PCBOARD.SYS with USERS beside it; any letter case): "
                "its name gives the BBS type, so the configuration file's first two lines are not used "
                "and the file itself is optional"},
    SettingRule{"line", "", "auto",
                "the caller's line: a device path, stdio, fd:N, tcp:HOST:PORT or unix:PATH (connect back "
                "to the BBS's listener); it wins over DOOR_COMn and the drop file. auto: DOOR_COMn when "
                "set, else a socket or terminal descriptor that DOOR32.SYS names, else stdio"},
    SettingRule{"telnet", "on|off|auto", "auto",
                "the line carries raw telnet: IAC commands and CR NUL are taken out of what the caller "
                "sends, byte 255 is doubled in what the door sends. auto: on for a socket that "
                "DOOR32.SYS hands over with comm type 2, off for every other line"},
    SettingRule{"dir", "", "",
                "the door's directory, entered before anything else is read: the board, qribs.cfg, the "
                "title screens, the log and the watch socket are there (for a BBS that starts the door "
                "elsewhere). A relative DIR, and the configuration file and --drop paths on the command "
                "line, are taken from the directory the door was started in; paths inside the files from "
                "the door's directory. Without it: the directory the door was started in"},
    SettingRule{"log", "", "Qrib.log",
                "the visit log beside the board, one line per event, which every node may share; "
                "FILE names another file, off keeps no log"},
};

// The rule of a setting by its name (any letter case): the driver's, then
// the door's own; nothing when neither has it.
std::optional<SettingRule> findSetting(std::string_view name);

// The value as the setting keeps it (choices in lower case), or false when
// the rule does not take it.
bool normalizeSettingValue(const SettingRule& rule, std::string_view value, std::string& normalized);

// Sets a known setting to a value its rule takes.
void putSetting(const SettingRule& rule, std::string value);

// The value given for a setting, or its default.
const std::string& settingValue(std::string_view name);
// True when the file or the command line gave the setting.
bool settingGiven(std::string_view name);
inline bool settingOn(std::string_view name) { return settingValue(name) == "on"; }

}  // namespace door
