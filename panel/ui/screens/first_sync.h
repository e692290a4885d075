// The wait of the screens built from the resource cache for its first full
// synchronisation.
#pragma once

// Shows "Retrieving data..." until the cache has finished its first full
// synchronisation, keeping the user interface running (the upgrade
// monitor's ticks included); gives up when the event thread has ended, as
// then the synchronisation never finishes and the monitor restarts the
// panel.
void waitForFirstSynchronisation();

// The same wait without a box of its own, for a caller that shows one:
// true when the cache is synchronised, false when the event thread ended
// first.
bool waitForCacheSynchronisation();
