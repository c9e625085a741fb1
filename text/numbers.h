// The text and record helpers every layer uses, in one include: numbers in text, record fields, blanks and case.
#pragma once

#include "text/blanks_and_case.h"
#include "text/number_text.h"
#include "text/record_fields.h"
