// Pieces shared by the device report modules: the one-ID read from a
// configuration block and the slot tables that the probe rows read.
#ifndef KV_DEVINTERNAL_H
#define KV_DEVINTERNAL_H

#include "dastypes.h"
#include "exportfile.h"
#include "keyindex.h"
#include "outfile.h"
#include "runstate.h"
#include "ttypes.h"

#include <cstdint>
#include <vector>

// Name under which configuration blocks are lent to the ID manager.
constexpr const char* RW_FILE_NAME = "RW_FILE";

// Reads wID out of the 512-byte configuration block pbyConf into pData
// (wSize bytes), in a storage session of its own (IdImageSession).
// A failing step writes its console line naming the call and dwSN;
// szReadWhat is the text after "from <SN>, " in the line of a failed read.
// The failure is also left in the run's input warnings, with its reason
// (bBase: the block is the base's own).
HRESULT ReadIdFromConfBlock(const RunState& run, BYTE* pbyConf, DWORD dwSN, bool bBase, WORD wID,
                            void* pData, WORD wSize, const char* szReadWhat);

// The slot tables and node images that the probe rows of one run read,
// indexed once instead of being searched per probe.
class ProbeTables
{
  public:
    // pWantedSNs: sorted SNs of the nodes whose rows will be written (null:
    // every SN); it must outlive the tables.
    explicit ProbeTables(const RunState& run, const std::vector<DWORD>* pWantedSNs = nullptr);

    const RunState& Run() const { return m_run; }

    KeyIndex& PhysSlots() { return m_physSlots; }
    KeyIndex& NodeImages() { return m_nodeImages; }
    // Logical slot ID of a physical slot; UNDEF_ID when it cannot be read.
    DWORD SlotMapping(std::uint64_t qwPhysIndex) const;
    void ChannelName(DWORD dwLogicalSlotID, char* szSlotName);

  private:
    const RunState& m_run;
    KeyIndex m_physSlots;
    KeyIndex m_nodeImages;
    KeyIndex m_logSlots2;
};

void PrintProbeDetail(OutFile* pProbFile, const DASNODESTATUS& status, ProbeTables& tables);

#endif
