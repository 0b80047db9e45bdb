// What tests need of the C library beyond the C++ standard, on every system
// the tools are built for: the TZ variable, conversions between time_t and
// calendar fields, and fresh temporary directories.
#ifndef KV_TESTOS_H
#define KV_TESTOS_H

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>

namespace kvtest {

// Sets TZ (or removes it, for nullptr) and makes the C library read it again.
inline void SetTz(const char* szValue)
{
#ifdef _WIN32
    // An empty value removes the variable.
    ::_putenv_s("TZ", szValue != nullptr ? szValue : "");
    ::_tzset();
#else
    if (szValue != nullptr)
        ::setenv("TZ", szValue, 1);
    else
        ::unsetenv("TZ");
    ::tzset();
#endif
}

// Sets TZ without telling the C library (it has to notice by itself).
inline void PutTzOnly(const char* szValue)
{
#ifdef _WIN32
    ::_putenv_s("TZ", szValue != nullptr ? szValue : "");
#else
    if (szValue != nullptr)
        ::setenv("TZ", szValue, 1);
    else
        ::unsetenv("TZ");
#endif
}

// The calendar fields of t in UTC; false when the library cannot give them.
inline bool UtcFields(std::time_t t, std::tm* pTm)
{
#ifdef _WIN32
    return ::gmtime_s(pTm, &t) == 0;
#else
    return ::gmtime_r(&t, pTm) != nullptr;
#endif
}

// The calendar fields of t in the zone last loaded.
inline bool LocalFields(std::time_t t, std::tm* pTm)
{
#ifdef _WIN32
    return ::localtime_s(pTm, &t) == 0;
#else
    return ::localtime_r(&t, pTm) != nullptr;
#endif
}

// The instant of UTC calendar fields (tm_isdst ignored); fields out of range
// are carried over as mktime does.
inline std::time_t UtcSeconds(std::tm* pTm)
{
#ifdef _WIN32
    return ::_mkgmtime(pTm);
#else
    return ::timegm(pTm);
#endif
}

// Seconds east of UTC of local fields that LocalFields gave for t.
inline long UtcOffset(std::time_t t, const std::tm& local)
{
#ifdef _WIN32
    std::tm copy = local;
    return static_cast<long>(::_mkgmtime(&copy) - t);
#else
    (void)t;
    return local.tm_gmtoff;
#endif
}

// A new, empty directory under the system's temporary folder whose name
// starts with szPrefix; no other process gets the same one.
inline std::filesystem::path MakeTempDir(const char* szPrefix)
{
    namespace fs = std::filesystem;
    std::random_device rd;
    for (;;) {
        const fs::path p = fs::temp_directory_path() /
                           (std::string(szPrefix) + std::to_string(rd()) + std::to_string(rd()));
        // create_directory is false for a directory that already exists.
        if (fs::create_directory(p))
            return p;
    }
}

} // namespace kvtest

#endif
