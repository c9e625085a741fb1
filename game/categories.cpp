// Question categories: the list in catdesc.dat, the player's choice, and the category's file names.
#include <cmath>
#include <string>

#include "text/numbers.h"
#include "game/game.h"
#include "platform/dos_path.h"

namespace trivolant {

using lintelkit::door;

namespace {

// Loads the category descriptions, has the player pick one and turns the choice into the question
// file names held in game. SelectCategory runs the steps in order: the list is read once, shown
// again before each attempt, and the path is read only after a valid choice, because two of the
// names start with it. Descriptions sit in slots from 1, so the number typed is the index. After Q
// the number and file names keep their earlier values, so a caller must look at CategoryQuit
// first.
void ReadCategoryNames(const std::string& categoriesPath) {
  auto file = lintelkit::TextFile::OpenResolved(categoriesPath, lintelkit::OpenKind::ReadText);
  game.CategoryCount = 0;
  // The list has room for ten; descriptions behind the tenth are not offered.
  while (!file.AtEnd()) {
    std::string description = SafeText(file.ReadItemText());
    if (game.CategoryCount < kMaxCategories) game.CategoryNames[++game.CategoryCount] = description;
  }
  file.Close();
}

void ShowCategoryList() {
  lintelkit::ClearScreen(0);
  lintelkit::ShowText("I have detected that this game is configured for Catagories",
                      {.colour = 11, .beep = true, .row = 6, .newLine = true, .centre = true});
  lintelkit::ShowText("Here is a list of Catagories for you to pick from",
                      {.column = 1, .newLine = true, .centre = true});
  lintelkit::NewLines(1);
  for (int n = 1; n <= game.CategoryCount; ++n)
    lintelkit::ShowText("}" + lintelkit::SignForm(n) + "} - " + game.CategoryNames[n],
                        {.colour = 10, .column = 15, .newLine = true, .codes = true});
  lintelkit::NewLines(1);
}

void ReadCategoryPath() {
  const std::string qpath = lintelkit::ResolveDosPath("qpath");
  // Without a qpath file CategoryPath keeps its value; an empty file clears it.
  if (!lintelkit::LinuxFileExists(qpath)) return;
  auto file = lintelkit::TextFile::OpenResolved(qpath, lintelkit::OpenKind::ReadText);
  game.CategoryPath = file.AtEnd() ? std::string() : file.ReadItemText();
  file.Close();
  // An empty path gets no slash, which would otherwise point the names at the root directory.
  if (!game.CategoryPath.empty() && game.CategoryPath.back() != '/') game.CategoryPath += '/';
}

}  // namespace

void SelectCategory() { SelectCategory(lintelkit::ResolveDosPath("catdesc.dat", lintelkit::MissingNames::ProvenOnce)); }

void SelectCategory(const std::string& categoriesPath) {
  ReadCategoryNames(categoriesPath);
  for (;;) {
    ShowCategoryList();
    lintelkit::GetInput(
        {.echoColour = 12,
         .prompt = "Enter the number of the catagory you wish to play or Q to Quit ->  ",
         .column = 5});
    game.CategoryQuit = 0;
    if (lintelkit::UpperCase(door.InputResult) == "Q") {
      game.CategoryQuit = 1;
      return;
    }
    const double number = lintelkit::NumberFromText(door.InputResult);
    // Whole numbers only: a fraction would name files such as cat2.5.dat.
    if (number < 1 || number > game.CategoryCount || number != std::floor(number)) continue;
    game.CategoryNumber = static_cast<float>(number);
    break;
  }
  ReadCategoryPath();
  const std::string n = lintelkit::BareForm(static_cast<int64_t>(game.CategoryNumber));
  // Category 3 with the path "quiz/" gives "quiz/cat3.dat" and "quiz/newq3.dat", but plain
  // "nextq3.dat": the counter file does not follow the path.
  game.QuestionFile = game.CategoryPath + "cat" + n + ".dat";
  game.QuestionCounterFile = "nextq" + n + ".dat";
  game.NewQuestionFile = game.CategoryPath + "newq" + n + ".dat";
}

}  // namespace trivolant
