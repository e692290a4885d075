// One named value of an HPI header: a constant, or the size of a type or field.
#pragma once

struct HpiHeaderValue {
  const char* name;  // null ends a table
  long long value;
};

// Our header's values and the reference header's, for the same names.
extern const HpiHeaderValue kHpiHeaderValues_own[];
extern const HpiHeaderValue kHpiHeaderValues_ref[];
