// What a run found wrong with its input: export files that are missing,
// cut short or hold a stray fragment, and node images whose IDs could not be
// read. The analyser collects them while it runs (on several threads); the
// executable prints them on standard error and the views mark what was lost.
// Each warning is kept once per file and cause, or once per node, block and
// ID, however often a reader meets it.
#ifndef KV_INPUTWARNINGS_H
#define KV_INPUTWARNINGS_H

#include "ttypes.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

// A warning on one export file, or on the export as a whole (empty sFile).
struct FileWarning
{
    int nOrder = 0;     // position of the file in the export's list of files
    std::string sFile;  // "basestatus.bin"; empty for the export as a whole
    std::string sCause; // what kind of damage ("missing", "fragment" ...)
    std::string sText;  // the whole sentence after "Warning: "
    std::string sLost;  // what was lost, briefly, for the views
};

// An ID of a node's image that could not be read.
struct ImageWarning
{
    DWORD dwSN = 0;
    bool bBase = false;  // the base's own image rather than a node's
    bool bConfig = true; // configuration block (rw) or info block (ro)
    WORD wId = 0;
    std::string sIdName; // "EEPMEASSETID"
    std::string sReason; // the reason in words
    HRESULT hr = 0;      // what the ID manager answered

    // "configuration block, ID EEPMEASSETID (0x600C): CRC error (HRESULT 0x80030017)"
    std::string Describe() const;
};

class InputWarnings
{
  public:
    void AddFile(FileWarning w);
    void AddImage(ImageWarning w);

    std::vector<FileWarning> Files() const;
    std::vector<ImageWarning> Images() const;
    // Every warning as one line "Warning: ...\n": the files in the order of
    // the export's list, then the images in the order they were met.
    std::vector<std::string> Lines() const;
    std::size_t Count() const;

  private:
    mutable std::mutex m_mutex;
    std::vector<FileWarning> m_files;
    std::vector<ImageWarning> m_images;
};

#endif
