// Trivolant, the trivia game: its process-wide tables and the routines of the game.
#pragma once

#include "framework/door.h"

namespace trivolant {

// The game's entry, called as the door's body: start-up, menu, quit. Ends through DoorExit.
void GameMain();

}  // namespace trivolant
