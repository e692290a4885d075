// regforge's simulation file: register images that answer the register
// reads of a description's expressions while it is parsed.
//
// The top level is an object whose members "Registers", "Inputs", "Coils"
// and "InputBits" hold the blocks of the four register kinds. Each member of
// such a section is one block: its name is the first register number (read
// like strtoul with base 0), its value the register values in order (a
// number, a text holding a number, an array or object of those, or null for
// no register). Blocks come in the JSON library's order of member names.
#pragma once

#include <ostream>
#include <string>

#include "tools/regforge_converter.h"

// Loads the file into the converter's blocks and clears its sim-zeros; false
// with the reason appended to `errors`. Blocks read before an error stay.
bool ReadSimulationFile(cAmbModbusJsonConverterToText& converter, const std::string& fileName,
                        AmbJsonMessages& errors);
// Per kind that has blocks: its section name, then one line per block
// ("16: {7 }").
void PrintSimulation(const cAmbModbusJsonConverterToText& converter, std::ostream& out);
