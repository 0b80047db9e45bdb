// Processors the process may run on (one source file per system implements
// this, oscpu_posix.cpp here).
#ifndef KV_OSCPU_H
#define KV_OSCPU_H

// Cores this process may run on, affinity masks and CPU sets included; at
// least 1.
unsigned OsCoresAvailable();

#endif
