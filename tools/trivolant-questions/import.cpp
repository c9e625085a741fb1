// The import command: question banks from elsewhere (Open Trivia DB JSON exports, CSV and TSV
// with a header line) into question files, one for all and, when asked, one per category.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <unordered_map>

#include "text/numbers.h"
#include "game/question_record.h"
#include "tools/trivolant-questions/bank.h"
#include "tools/trivolant-questions/import_text.h"
#include "tools/trivolant-questions/json.h"
#include "tools/trivolant-questions/output_file.h"
#include "tools/trivolant-questions/tool.h"

namespace questions_tool {

namespace {

// Converts a foreign question bank into one or more question files. Import reads the whole source,
// ReadOpenTdb or ReadTable turns it into raw questions, and Storable decodes each field and
// converts it to code page 437. A question that fails this, that Unstorable objects to or that
// repeats a kept one is reported and skipped, while a source that cannot be parsed ends the
// command. The kept questions go to the target and, with --categories, also to one file per
// category beside a list of descriptions. All outputs are prepared first and then put in place by
// one CommitTogether.
constexpr size_t kMaxCategories = 10;  // the game's category list has room for 10

enum class Encoding { Html, Base64, Percent };

// One question as the source holds it, before decoding.
struct RawQuestion {
  // The line in the source, carried along for the messages about skipped and repeated questions.
  long line = 0;
  std::string category, question, answer, author;
  Encoding encoding = Encoding::Html;
};

// A question that passed all checks: the texts in q are converted already, and category is the
// description that is looked up in the list of categories.
struct Kept {
  SourceQuestion q;
  std::string category;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) FailErrno(path, "cannot read", errno);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string text = bytes.str();
  // With the UTF-8 byte order mark left in, a first column named question would not be recognised,
  // nor a leading brace that marks JSON.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  return text;
}

// A missing member and one of another type both give an empty text, so a damaged item does not
// stop the import.
std::string StringMember(const JsonValue& object, const char* name) {
  const JsonValue* v = object.Member(name);
  return v && v->kind == JsonValue::Kind::String ? v->text : std::string();
}

// The results of an Open Trivia DB export ({"response_code":0,"results":[...]}), or a bare
// array of such results.
std::vector<RawQuestion> ReadOpenTdb(const std::string& text, const std::string& path) {
  const JsonValue doc = ParseJson(text, path);
  const JsonValue* results = &doc;
  if (doc.kind == JsonValue::Kind::Object) {
    // Checked before the list is looked for, so that a failed export is reported by its code. An
    // export without a code is let through.
    if (const JsonValue* code = doc.Member("response_code");
        code && code->kind == JsonValue::Kind::Number && code->number != 0)
      Fail(path, "the export's response_code is " + lintelkit::BareForm(static_cast<int64_t>(code->number)) +
                     ": it holds no questions");
    results = doc.Member("results");
    if (results == nullptr) Fail(LineWhere(path, doc.line), "the export has no \"results\"");
  }
  if (results->kind != JsonValue::Kind::Array) Fail(LineWhere(path, results->line), "\"results\" is not a list");
  std::vector<RawQuestion> out;
  for (const JsonValue& item : results->items) {
    RawQuestion raw;
    raw.line = item.line;
    if (item.kind != JsonValue::Kind::Object) {
      out.push_back(raw);  // reported as a question without text
      continue;
    }
    raw.category = StringMember(item, "category");
    raw.question = StringMember(item, "question");
    raw.answer = StringMember(item, "correct_answer");
    // The incorrect_answers of a multiple-choice question are not used: the game asks for the
    // answer itself.
    const std::string type = StringMember(item, "type");
    // The encoding is inferred for each question. Two fixed type texts mark base64; otherwise a
    // percent sign in a question without blanks marks percent encoding. Who%20won%3F qualifies,
    // while What is 5% of 20? has blanks and stays with HTML entities.
    if (type == "bXVsdGlwbGU=" || type == "Ym9vbGVhbg==")
      raw.encoding = Encoding::Base64;
    else if (raw.question.find(' ') == std::string::npos && raw.question.find('%') != std::string::npos)
      raw.encoding = Encoding::Percent;
    out.push_back(std::move(raw));
  }
  return out;
}

// Rows of a CSV (RFC 4180 quoting, a field may span lines) or TSV (no quoting) text, with the
// line each starts on. A quote never closed would take every later row into one field, so
// it is refused at the line where it opened.
std::vector<std::pair<long, std::vector<std::string>>> ReadRows(const std::string& text, bool tabs,
                                                                const std::string& path) {
  std::vector<std::pair<long, std::vector<std::string>>> rows;
  long line = 1;
  size_t i = 0;
  while (i < text.size()) {
    const long start = line;
    // Starts with one empty field, so fields.back() is valid from the first character on.
    std::vector<std::string> fields(1);
    bool quoted = false;
    long quoteLine = 0;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (quoted) {
        if (c == '"') {
          // Within quotes a doubled quote stands for one, and a single one ends the quoting;
          // further text up to the separator still joins the field, so "ab"c gives abc.
          if (i + 1 < text.size() && text[i + 1] == '"') {
            fields.back().push_back('"');
            ++i;
          } else {
            quoted = false;
          }
        } else {
          if (c == '\n') ++line;
          fields.back().push_back(c);
        }
        continue;
      }
      if (c == '\n') {
        ++line;
        // The break skips the loop's own increment, so the line feed is stepped over here; without
        // this the outer loop would meet the same one for ever.
        ++i;
        break;
      }
      // Outside quotes only the carriage return of a CR LF pair is dropped; a lone one stays in
      // the field.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      if (c == (tabs ? '\t' : ',')) {
        fields.emplace_back();
      } else if (!tabs && c == '"' && fields.back().empty()) {
        // A quote opens quoting only at the start of a field, so 5" disk keeps its quote.
        quoted = true;
        quoteLine = line;
      } else {
        fields.back().push_back(c);
      }
    }
    if (quoted) Fail(LineWhere(path, quoteLine), "the double quote opened here is never closed");
    if (fields.size() == 1 && lintelkit::TrimBlanks(fields[0]).empty()) continue;  // a blank line
    // The start line and not the current one: a quoted field may have moved line on.
    rows.emplace_back(start, std::move(fields));
  }
  return rows;
}

std::vector<RawQuestion> ReadTable(const std::string& text, const std::string& path, bool tabs) {
  auto rows = ReadRows(text, tabs, path);
  if (rows.empty()) Fail(path, "holds no header line");
  int question = -1, answer = -1, category = -1, author = -1;
  const auto& header = rows[0].second;
  for (size_t c = 0; c < header.size(); ++c) {
    // Correct Answer and correct-answer both become correct_answer.
    std::string name = lintelkit::LowerCase(lintelkit::TrimBlanks(header[c]));
    for (char& ch : name)
      if (ch == ' ' || ch == '-') ch = '_';
    const int column = static_cast<int>(c);
    // The first column of a name wins and later ones are ignored. An absent column stays -1, which
    // field() below turns into an empty text, as it does for a row shorter than the header.
    if (name == "question" && question < 0) question = column;
    if ((name == "answer" || name == "correct_answer" || name == "correct") && answer < 0) answer = column;
    if (name == "category" && category < 0) category = column;
    if (name == "author" && author < 0) author = column;
  }
  if (question < 0 || answer < 0)
    Fail(LineWhere(path, rows[0].first),
         "the header line needs a question column and an answer column (question, answer or correct_answer)");
  std::vector<RawQuestion> out;
  for (size_t r = 1; r < rows.size(); ++r) {
    const auto& [line, fields] = rows[r];
    RawQuestion raw;
    raw.line = line;
    auto field = [&](int column) { return column >= 0 && column < static_cast<int>(fields.size()) ? fields[column] : ""; };
    raw.question = field(question);
    raw.answer = field(answer);
    raw.category = field(category);
    raw.author = field(author);
    out.push_back(std::move(raw));
  }
  return out;
}

// A field made storable, or the reason it is not.
std::optional<std::string> Storable(const std::string& field, Encoding encoding, std::string& reason) {
  // Each encoding gets one decoding step, then all share the conversion to code page 437. Entities
  // inside base64 or percent-encoded text stay as they are.
  std::string text = field;
  if (encoding == Encoding::Base64 || encoding == Encoding::Percent) {
    auto decoded = encoding == Encoding::Base64 ? DecodeBase64(field) : DecodePercent(field);
    if (!decoded) {
      reason = encoding == Encoding::Base64 ? "a field is not base64" : "a field is not percent-encoded";
      return std::nullopt;
    }
    text = *decoded;
  } else {
    std::string unknown;
    text = DecodeHtmlEntities(field, unknown);
    if (!unknown.empty()) {
      reason = "the HTML entity " + unknown + " is not known";
      return std::nullopt;
    }
  }
  return Cp437FromUtf8(text, reason);
}

std::string CategoryDescription(std::string text) {
  for (char& ch : text)
    if (ch == '"') ch = '\'';  // a description is written between double quotes
  // Questions without a category are gathered under one description.
  return text.empty() ? "General" : text;
}

// What import does with an output that is there already.
enum class Existing {
  Refuse,   // nothing is written: a bank is never replaced unasked
  Replace,  // written anew, the old one kept as NAME~
  Append,   // the new questions added behind the old ones, those already asked left out
};

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The questions a bank already asks, by their sameness, with the record that asks each.
// A missing bank asks none; one that cannot take more questions ends the command.
std::unordered_map<std::string, int64_t> AskedIn(const std::string& path, const std::string& key) {
  std::unordered_map<std::string, int64_t> asked;
  if (!Exists(path)) return asked;
  BankReader bank(path);
  CheckAppendable(bank, path);
  int64_t number = 0;
  std::string_view record;
  while (bank.Next(number, record))
    asked.emplace(Sameness(trivolant::DecodeQuestionRecord(record, key).Question), number);
  return asked;
}

// A writer for path that, when appending, starts with the records the file holds.
std::unique_ptr<BankWriter> WriterFor(const std::string& path, const std::string& key, Existing existing) {
  auto writer = std::make_unique<BankWriter>(path, key);
  if (existing == Existing::Append && Exists(path)) {
    BankReader bank(path);
    CheckAppendable(bank, path);
    int64_t number = 0;
    std::string_view record;
    while (bank.Next(number, record)) writer->AddStored(record);
  }
  return writer;
}

// The descriptions of a catdesc.dat, one item a line, as the game reads them.
std::vector<std::string> CategoryList(const std::string& path) {
  std::vector<std::string> list;
  if (!Exists(path)) return list;
  std::istringstream lines(ReadAll(path));
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string item = lintelkit::TrimBlanks(line);
    if (item.empty()) continue;
    if (item.front() == '"') {
      item = item.substr(1, item.find('"', 1) == std::string::npos ? std::string::npos : item.find('"', 1) - 1);
    } else {
      item = lintelkit::TrimBlanks(item.substr(0, item.find(',')));
    }
    list.push_back(item);
  }
  return list;
}

}  // namespace

int Import(const std::vector<std::string>& args, const std::string& key) {
  std::string format, categoriesDir;
  std::vector<std::string> paths;
  Existing existing = Existing::Refuse;
  bool replace = false, append = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const std::string& option) {
      if (i + 1 >= args.size()) Fail("import", option + " needs a value (see --help)", kExitUsage);
      return args[++i];
    };
    if (a == "--format") format = value(a);
    else if (a.rfind("--format=", 0) == 0) format = a.substr(9);
    else if (a == "--categories") categoriesDir = value(a);
    else if (a.rfind("--categories=", 0) == 0) categoriesDir = a.substr(13);
    else if (a == "--replace") replace = true;
    else if (a == "--append") append = true;
    else if (a.rfind("--", 0) == 0) Fail("import", "unknown option " + a + " (see --help)", kExitUsage);
    else paths.push_back(a);
  }
  if (paths.size() != 2) Fail("import", "takes SOURCE and QUESTIONFILE (see --help)", kExitUsage);
  if (!format.empty() && format != "opentdb" && format != "csv" && format != "tsv")
    Fail("import", "--format is opentdb, csv or tsv", kExitUsage);
  if (replace && append) Fail("import", "takes --replace or --append, not both", kExitUsage);
  if (replace) existing = Existing::Replace;
  if (append) existing = Existing::Append;
  const std::string& source = paths[0];
  const std::string& target = paths[1];
  const std::string catdescPath = categoriesDir.empty() ? std::string() : categoriesDir + "/catdesc.dat";
  auto refuseExisting = [&](const std::vector<std::string>& outputs) {
    std::string there;
    for (const std::string& path : outputs)
      if (Exists(path)) there += (there.empty() ? "" : ", ") + path;
    if (existing == Existing::Refuse && !there.empty())
      Fail(there, std::string(there.find(", ") == std::string::npos ? "is" : "are") +
                      " there already; nothing is written. Give --replace to write anew (the old file kept "
                      "with ~ behind its name) or --append to add to it");
  };
  refuseExisting({target, catdescPath});

  // The questions the banks ask already, when the new ones go behind them.
  std::unordered_map<std::string, int64_t> asked;
  std::vector<std::string> categories;  // the category list: the old one first when appending
  if (existing == Existing::Append) {
    asked = AskedIn(target, key);
    if (!categoriesDir.empty()) categories = CategoryList(catdescPath);
  }
  const size_t oldCategories = categories.size();

  const std::string text = ReadAll(source);
  if (format.empty()) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    const std::string firstLine = text.substr(0, text.find('\n'));
    if (first != std::string::npos && (text[first] == '{' || text[first] == '['))
      format = "opentdb";
    else
      format = firstLine.find('\t') != std::string::npos ? "tsv" : "csv";
  }
  const std::vector<RawQuestion> raws =
      format == "opentdb" ? ReadOpenTdb(text, source) : ReadTable(text, source, format == "tsv");

  std::vector<Kept> kept;
  std::unordered_map<std::string, long> seen;
  std::vector<std::unordered_map<std::string, int64_t>> askedInCategory(oldCategories);
  for (size_t c = 0; c < oldCategories; ++c)
    askedInCategory[c] = AskedIn(categoriesDir + "/cat" + std::to_string(c + 1) + ".dat", key);
  long skipped = 0, alreadyAsked = 0;
  for (size_t n = 0; n < raws.size(); ++n) {
    const RawQuestion& raw = raws[n];
    std::string reason;
    auto skip = [&](const std::string& why) {
      std::cout << LineWhere(source, raw.line) << ": skipped question " << n + 1 << ": " << why << "\n";
      ++skipped;
    };
    auto question = Storable(raw.question, raw.encoding, reason);
    if (!question) { skip("question: " + reason); continue; }
    auto answer = Storable(raw.answer, raw.encoding, reason);
    if (!answer) { skip("answer: " + reason); continue; }
    auto category = Storable(raw.category, raw.encoding, reason);
    if (!category) { skip("category: " + reason); continue; }
    auto author = Storable(raw.author, raw.encoding, reason);
    if (!author) { skip("author: " + reason); continue; }
    Kept k;
    k.q.Question = *question;
    k.q.Answer = *answer;
    k.q.Author = author->empty() ? std::string(trivolant::kNoAuthor) : *author;
    const std::string why = Unstorable(k.q, key);
    if (!why.empty()) { skip(why); continue; }
    const std::string same = Sameness(k.q.Question);
    if (const auto there = asked.find(same); there != asked.end()) {
      skip("already asked in " + target + " (record " + std::to_string(there->second) + ")");
      ++alreadyAsked;
      continue;
    }
    k.category = CategoryDescription(*category);
    if (!categoriesDir.empty()) {
      const auto c = static_cast<size_t>(std::find(categories.begin(), categories.end(), k.category) - categories.begin());
      if (c < oldCategories) {
        if (const auto there = askedInCategory[c].find(same); there != askedInCategory[c].end()) {
          skip("already asked in " + categoriesDir + "/cat" + std::to_string(c + 1) + ".dat (record " +
               std::to_string(there->second) + ")");
          ++alreadyAsked;
          continue;
        }
      }
    }
    const auto [at, fresh] = seen.emplace(same, raw.line);
    if (!fresh) { skip("the same question as line " + std::to_string(at->second)); continue; }
    if (std::find(categories.begin(), categories.end(), k.category) == categories.end())
      categories.push_back(k.category);
    kept.push_back(std::move(k));
  }
  if (kept.empty() && alreadyAsked > 0) {
    // Appending what the banks hold already is no fault: nothing to do.
    std::cout << target << ": no new question, " << skipped << " skipped (" << alreadyAsked
              << " already asked); nothing written\n";
    return kExitOk;
  }
  if (kept.empty()) Fail(source, "no question could be imported");
  if (!categoriesDir.empty() && categories.size() > kMaxCategories)
    Fail(source, (oldCategories ? "and " + catdescPath + " hold " : std::string("holds ")) +
                     std::to_string(categories.size()) + " categories; the game offers at most " +
                     std::to_string(kMaxCategories));
  std::vector<std::string> categoryPaths;
  for (size_t c = 0; c < categories.size(); ++c)
    categoryPaths.push_back(categoriesDir + "/cat" + std::to_string(c + 1) + ".dat");
  refuseExisting(categoryPaths);

  const std::unique_ptr<BankWriter> all = WriterFor(target, key, existing);
  const int64_t before = all->Questions();
  for (const Kept& k : kept) all->Add(k.q);
  std::vector<std::unique_ptr<BankWriter>> perCategory;
  std::vector<int64_t> perCategoryBefore;
  std::string catdesc;  // the category list, a few lines
  if (!categoriesDir.empty()) {
    for (size_t c = 0; c < categories.size(); ++c) {
      perCategory.push_back(WriterFor(categoryPaths[c], key, existing));
      perCategoryBefore.push_back(perCategory.back()->Questions());
      catdesc += "\"" + categories[c] + "\"\r\n";
    }
    for (const Kept& k : kept) {
      const auto c = std::find(categories.begin(), categories.end(), k.category) - categories.begin();
      perCategory[static_cast<size_t>(c)]->Add(k.q);
    }
  }
  // Every output is written out first and all are put in place together at the end, so that a
  // failure on the way leaves every old file as it was, not some of them new. The backups of
  // the files replaced come between: none is made unless every new file is ready.
  std::vector<BankWriter*> banks{all.get()};
  for (auto& writer : perCategory) banks.push_back(writer.get());
  std::vector<ReplacementFile*> outputs;
  for (BankWriter* bank : banks) {
    bank->Prepare();
    outputs.push_back(&bank->File());
  }
  std::optional<ReplacementFile> catdescFile;
  if (!categoriesDir.empty()) {
    catdescFile.emplace(catdescPath);
    catdescFile->Write(catdesc);
    catdescFile->Prepare();
    outputs.push_back(&*catdescFile);
  }
  std::vector<std::string> backups;
  if (existing == Existing::Replace)
    for (ReplacementFile* output : outputs)
      if (Exists(output->Path())) backups.push_back(KeepBackup(output->Path()));
  CommitTogether(outputs);
  if (existing == Existing::Append)
    std::cout << target << ": " << all->Questions() - before << " questions added, " << all->Questions()
              << " in all, " << skipped << " skipped\n";
  else
    std::cout << target << ": " << all->Questions() << " questions written, " << skipped << " skipped\n";
  for (size_t c = 0; c < perCategory.size(); ++c) {
    std::cout << perCategory[c]->Path() << ": ";
    if (existing == Existing::Append) std::cout << perCategory[c]->Questions() - perCategoryBefore[c] << " added, ";
    std::cout << perCategory[c]->Questions() << " questions, category " << c + 1 << " " << categories[c] << "\n";
  }
  if (catdescFile) std::cout << catdescFile->Path() << ": " << categories.size() << " categories\n";
  for (const std::string& backup : backups) std::cout << "kept the file before as " << backup << "\n";
  return kExitOk;
}

}  // namespace questions_tool
