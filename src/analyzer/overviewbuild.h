// The HTML overview of a finished run: its model is filled from the run's
// tables (node table, base SN and version, the nodes written to the tree with
// each node's parent and level), from the export read through the run's
// source (node status, node images, the four logs counted per local day, the
// alerts open at export time) and from the files the run's sink opened.
// Nothing here writes to the console.
#ifndef KV_OVERVIEWBUILD_H
#define KV_OVERVIEWBUILD_H

#include "overview.h"
#include "runstate.h"
#include "timeline.h"

// Model of a run that kv::Analyze has finished. The filters choose the
// records of the page's timeline; with bNodePages the model also holds what
// the node pages show (the inspector's reading of every image).
kv::overview::OverviewModel BuildOverviewModel(const RunState& run,
                                               const kv::timeline::Filter& filter = {},
                                               bool bNodePages = false);

// The base and the nodes of a finished run as the overview shows them (node
// table, places in the tree, health figures, the state of the images and
// what could not be read of them), without the logs: what a comparison of
// two exports needs of each.
kv::overview::OverviewModel BuildNodeModel(const RunState& run);

// Writes "<dir>/<dir>_overview.html" of a finished run and a page per node,
// "<dir>/nodes/<SN8>.html", through its sink (failures are left in the
// sink's Failures()); false when a file cannot be opened or written.
// With pChanges, the page shows them (the changes since an older export).
bool WriteOverview(RunState& run, const kv::timeline::Filter& filter = {},
                   const kv::overview::ChangesView* pChanges = nullptr);

#endif
