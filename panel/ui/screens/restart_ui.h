// Restarting the panel program: when it has lost its controller, or the
// controller is about to restart, the panel does not reconnect but ends
// itself after a notice, and the board's process supervision starts it
// afresh.
#pragma once

// Shows "Restarting..." for a second, resets the LCD controller and kills
// this process; never returns.
[[noreturn]] void restartUi();
