// Files of the board's configuration that the Modbus code reads while it
// holds the bus and device locks (device descriptions, leak-detection
// ranges): a FIFO, a device or a link put in their place must neither block
// the caller nor send it elsewhere.
#pragma once

#include <cstddef>
#include <string>

// Reads the file `name` of the board directory `directory` (both of the
// board, under the platform root): a regular file only, not through a
// symbolic link, of at most `maxBytes`, opened without blocking. 0, or the
// errno of the failure (ENOENT: no such file) with its reason in `error`.
int AmbModbusReadConfigFile(const std::string& directory, const std::string& name, size_t maxBytes,
                            std::string& text, std::string& error);
