// The table of drop-file formats: how start-up knows each by its name, and which reader, writer and location code belong to it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "dropfiles/drop_files.h"

namespace lintelkit {

using DropFileReader = void (*)(DropFileContext&);

// One drop-file format. A new format is one row here and one reader/writer file.
struct DropFileFormatRow {
  const char* fileName;                        // the file's name as boards write it (DORINFOx.DEF: node 1's)
  bool (*matches)(std::string_view dropFilePath);  // start-up's test on the end of the upper-cased path
  int16_t kind;                                // the DropFileKind its reader sets
  int location;                                // the location code its reader hands to the error report
  DropFileReader read;                         // start-up's reader (USERINFO.DAT: the DOOR.SYS beside it first)
  DropFileWriter write;                        // the exit's writer; nullptr: never written back
};

// Every format, in the order start-up tests the drop-file path; the first that matches decides.
std::span<const DropFileFormatRow> DropFileFormats();
// The format whose name test the path passes first; nullptr for none (a configuration error).
const DropFileFormatRow* DropFileFormatForPath(std::string_view dropFilePath);
// The format whose reader sets the kind; nullptr for none.
const DropFileFormatRow* DropFileFormatForKind(int16_t dropFileKind);

}  // namespace lintelkit
