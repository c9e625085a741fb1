// The text and record helpers every layer uses, in one include: numbers in text, record fields, blanks and case.
#pragma once

#include "dropfiles/blanks_and_case.h"
#include "dropfiles/number_text.h"
#include "dropfiles/record_fields.h"
