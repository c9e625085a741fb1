// What every drop file shares: the existence check, the text lines read and written back as read, and the text write-back.
#include "text/blanks_and_case.h"
#include "dropfiles/drop_files.h"
#include "dropfiles/text_file.h"
#include "platform/dos_path.h"
#include "platform/errors.h"
#include "platform/file_replace.h"

namespace lintelkit {

std::string CheckDropFile(const std::string& path, int location) {
  std::string resolved = ResolveDosPath(path);
  // The message names the file as the sysop wrote it, not in the upper case the settings
  // were turned into.
  if (!LinuxFileExists(resolved)) throw MissingDropFile(location, resolved.empty() ? path : resolved);
  return resolved;
}

TextFile OpenBoardText(const std::string& linuxPath) {
  TextFile file = TextFile::OpenResolved(linuxPath, OpenKind::ReadText);
  const int64_t length = file.FileLength();
  if (length > kDropFileBytesMost) {
    throw RuntimeError(kOutOfMemory, linuxPath + " holds " + std::to_string(length) +
                                         " bytes, more than any file of a board's (" +
                                         std::to_string(kDropFileBytesMost) + " at most)");
  }
  return file;
}

std::vector<std::string> ReadLineArray(CallRecord& call, int location, int count, bool trim) {
  const std::string path = CheckDropFile(call.DropFilePath, location);
  const size_t lineCount = count > 0 ? static_cast<size_t>(count) : 0;
  std::vector<std::string> asRead(1);
  call.dropFile.text.endOf.assign(1, std::string());
  TextFile file = OpenBoardText(path);
  // Every line: those behind the format's last go back as they were (boards add their own).
  while (!file.AtEnd()) {
    asRead.push_back(file.ReadLine());
    call.dropFile.text.endOf.push_back(file.LastLineEnd());
  }
  call.dropFile.text.lineEnd = file.LineEndSeen();
  file.Close();

  // Empty lines at the very end cannot be told from lines the file does not have.
  size_t last = asRead.size() - 1;
  while (last > lineCount && asRead[last].empty()) --last;
  call.dropFile.text.behind.clear();
  if (last > lineCount) {
    call.dropFile.text.behind.assign(asRead.begin() + static_cast<std::ptrdiff_t>(lineCount) + 1,
                                      asRead.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  }
  asRead.resize(lineCount + 1);
  std::vector<std::string> lines(lineCount + 1);
  for (size_t n = 1; n <= lineCount; ++n) lines[n] = trim ? TrimBlanks(asRead[n]) : asRead[n];
  call.dropFile.text.asRead = std::move(asRead);
  return lines;
}

std::string LineAsRead(const CallRecord& call, int n, const std::string& value) {
  if (n > 0 && static_cast<size_t>(n) < call.dropFile.text.asRead.size()) {
    const std::string& original = call.dropFile.text.asRead[static_cast<size_t>(n)];
    if (TrimBlanks(original) == value) return original;
  }
  return value;
}

void WriteDropFileLines(const CallRecord& call, std::vector<std::string> lines) {
  // A line the call did not change goes back with the blanks it was read with.
  for (size_t i = 0; i < lines.size(); ++i) lines[i] = LineAsRead(call, static_cast<int>(i + 1), lines[i]);
  lines.insert(lines.end(), call.dropFile.text.behind.begin(), call.dropFile.text.behind.end());
  WriteTextDropFile(call, lines);
}

void WriteTextDropFile(const CallRecord& call, const std::vector<std::string>& lines) {
  const std::string lineEnd = call.dropFile.text.lineEnd.empty() ? "\r\n" : call.dropFile.text.lineEnd;
  const std::vector<std::string>& endsRead = call.dropFile.text.endOf;
  std::string bytes;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Line n goes back with the end it was read with; a line the file did not have, or one read
    // without an end that is no longer the last, takes the file's usual end.
    const size_t n = i + 1;
    const bool last = n == lines.size();
    const bool known = n < endsRead.size() && (!endsRead[n].empty() || last);
    bytes += lines[i];
    bytes += known ? endsRead[n] : lineEnd;
  }
  const std::string target = ResolveDosPath(call.DropFilePath);
  if (target.empty()) throw RuntimeError(kBadFileName, "empty drop-file path");
  // The board's node directory may be one that others write: a link there is followed only
  // when nobody else can have planted it.
  ReplaceFile(target, bytes, {.links = LinkRule::Protected});
}

}  // namespace lintelkit
