#pragma once
// Registry export files (.reg), as regedit reads and writes them: "REGEDIT4" in the ANSI code page
// (Windows-1252) or "Windows Registry Editor Version 5.00" in UTF-16 LE with a byte order mark. Keys in
// brackets ("[-key]" removes one), values as "name"="text" (\\ and \" escaped), @= for the default
// value, "name"=dword:0000001f, "name"=hex(...):.. for other kinds, "name"=- to remove one; hex data
// ending in ",\" goes on in the next line. Read as regedit reads them: CR LF, LF or CR line ends, ";" and
// "#" comment lines, ";" comments after a value, blanks kept within quotes. Text is held as UTF-8.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::platform {

enum class RegFormat { Regedit4, Version5 };

enum class RegValueKind {
    String, // REG_SZ
    Dword,  // REG_DWORD, data as a decimal number
    Other,  // hex: and hex(n): (binary, expandable, multi-string, ...): data is the text after "=" as
            // regedit writes it (one line, lower case), hexType and bytes what it holds
    Remove, // "name"=-
};

struct RegValue {
    std::string name; // empty for the default value (@)
    RegValueKind kind = RegValueKind::String;
    std::string data;
    int line = 0;
    std::uint32_t hexType = 0; // Other: the registry type (3 for hex:)
    std::vector<std::uint8_t> bytes{};
};

struct RegKey {
    std::string path; // with its hive, as written: HKEY_LOCAL_MACHINE\SOFTWARE\...
    bool remove = false;
    std::vector<RegValue> values;
    int line = 0;
};

struct RegFile {
    RegFormat format = RegFormat::Version5;
    std::vector<RegKey> keys;
};

// Reads a .reg file's bytes. Where regedit would skip a line it cannot read, this refuses the whole file:
// throws Error (InvalidProcedureCall) naming the line of the first fault.
RegFile parseRegFile(std::string_view bytes);

// The bytes of a .reg file in the given format (CR LF line ends). Throws Error when a text cannot be
// written in REGEDIT4's code page.
std::string writeRegFile(const std::vector<RegKey>& keys, RegFormat format);

} // namespace varnel::platform
