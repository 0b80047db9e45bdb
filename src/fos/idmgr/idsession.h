// One image of the ID manager mounted for the length of a scope: a thin C++
// layer over the C interface of the storage library.
//
// The storage stack (the registries of the I/O manager and the ID manager)
// exists once per process, and whoever reads an image starts it, lends the
// image's memory to a RAM disk, opens the image, and afterwards closes and
// ends all of it again, so that nothing of one image outlives its read. A
// session does exactly that: its constructor takes StorageStackMutex(), calls
// IOInit and IDInit, loads the RAM disk and opens the image (IDCreate); its
// destructor undoes every step that was made, in reverse order, whatever
// happened in between (an early return, an exception), and releases the
// lock. So sessions on several threads follow one another. Sessions do not
// nest: a thread in a session must not start another one.
#ifndef KV_IDSESSION_H
#define KV_IDSESSION_H

#include "idmgr.h"
#include "ttypes.h"

#include <mutex>

// The lock every session holds from its start to its end. Code that calls
// IOInit ... IOExit itself while sessions may run on other threads holds it
// too.
std::mutex& StorageStackMutex();

class IdImageSession
{
  public:
    // Lends the dwSize bytes at pbyImage (they must outlive the session; the
    // ID manager may write them) to the RAM disk pszDisk, in units of one
    // byte, and opens the image that starts at dwEepStart.
    IdImageSession(const char* pszDisk, BYTE* pbyImage, DWORD dwSize, DWORD dwEepStart = 0);
    ~IdImageSession();
    IdImageSession(const IdImageSession&) = delete;
    IdImageSession& operator=(const IdImageSession&) = delete;

    // What RAMDSK_LoadDriver answered.
    HRESULT LoadResult() const { return m_hrLoad; }
    // What IDCreate answered: S_OK a valid image, S_FALSE an open image that
    // is not valid (its reads fail). When the RAM disk could not be loaded,
    // the load's failure.
    HRESULT OpenResult() const { return m_hrOpen; }
    // The open image; null when the mount or IDCreate failed.
    PIDFILE File() const { return m_pFile; }

  private:
    std::unique_lock<std::mutex> m_lock;
    const char* m_pszDisk;
    HRESULT m_hrLoad = E_FAIL;
    HRESULT m_hrOpen = E_FAIL;
    PIDFILE m_pFile = nullptr;
};

#endif
