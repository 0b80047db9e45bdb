// The benchmark's floor: what any program that reads the export and writes
// the analyser's output must at least do. It reads every input file once
// and copies the regular files of the analyser's output directory into a new
// directory, every byte through user space in 1 MiB blocks (`cp` may copy
// inside the kernel without the bytes ever passing through a write call).
//
//   floorcopy [-j N] SRC-DIR NEW-DIR [INPUT-FILE...]
//   floorcopy --touch MB
//
// With -j N the files are shared out among N processes, the largest first,
// each to the process with the fewest bytes so far: the analyser works on up
// to that many processors, and a floor on one processor only would say
// nothing once the analyser beats it.
//
// With --touch it only writes to every page of MB mebibytes and frees them
// again, which the script does before every timed run: a virtual machine's
// host may take freed memory back, and then the first touch of each page the
// next command gets costs as much as the work measured, so that runs in turn
// alternated between two speeds; after the touch every command starts with
// memory the host has backed, as on a machine of its own.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Job
{
    std::string sFrom;
    std::string sTo; // empty: read only
    off_t size = 0;
};

bool WriteAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool Run(const Job& job, std::vector<char>& buf)
{
    int in = open(job.sFrom.c_str(), O_RDONLY);
    if (in < 0) {
        std::perror(job.sFrom.c_str());
        return false;
    }
    int out = -1;
    if (!job.sTo.empty()) {
        out = open(job.sTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0) {
            std::perror(job.sTo.c_str());
            close(in);
            return false;
        }
    }
    bool bOk = true;
    for (;;) {
        ssize_t r = read(in, buf.data(), buf.size());
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            std::perror(job.sFrom.c_str());
            bOk = false;
            break;
        }
        if (r == 0)
            break;
        if (out >= 0 && !WriteAll(out, buf.data(), static_cast<size_t>(r))) {
            std::perror(job.sTo.c_str());
            bOk = false;
            break;
        }
    }
    close(in);
    if (out >= 0)
        close(out);
    return bOk;
}

off_t RegularSize(const std::string& path)
{
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--touch") == 0) {
        const size_t cb = static_cast<size_t>(std::atol(argv[2])) << 20;
        char* p = static_cast<char*>(std::malloc(cb));
        if (p == nullptr)
            return 1;
        for (size_t k = 0; k < cb; k += 4096)
            p[k] = 1;
        const int rc = cb != 0 && p[cb / 2 / 4096 * 4096] != 1;
        std::free(p);
        return rc;
    }
    int nProcs = 1;
    int i = 1;
    if (i + 1 < argc && std::strcmp(argv[i], "-j") == 0) {
        nProcs = std::atoi(argv[i + 1]);
        i += 2;
    }
    if (argc - i < 2 || nProcs < 1) {
        std::fprintf(stderr, "usage: floorcopy [-j N] SRC-DIR NEW-DIR [INPUT-FILE...]\n");
        return 2;
    }
    const std::string src = argv[i];
    const std::string dst = argv[i + 1];
    if (mkdir(dst.c_str(), 0777) != 0) {
        std::perror(dst.c_str());
        return 1;
    }
    std::vector<Job> jobs;
    for (int k = i + 2; k < argc; ++k) {
        const off_t size = RegularSize(argv[k]);
        if (size >= 0)
            jobs.push_back({argv[k], {}, size});
    }
    DIR* d = opendir(src.c_str());
    if (d == nullptr) {
        std::perror(src.c_str());
        return 1;
    }
    while (dirent* e = readdir(d)) {
        const std::string from = src + "/" + e->d_name;
        const off_t size = RegularSize(from);
        if (size >= 0)
            jobs.push_back({from, dst + "/" + e->d_name, size});
    }
    closedir(d);

    // Largest first, each to the least loaded share.
    std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.size > b.size; });
    std::vector<std::vector<const Job*>> shares(static_cast<size_t>(nProcs));
    std::vector<off_t> load(static_cast<size_t>(nProcs), 0);
    for (const Job& job : jobs) {
        const size_t k =
            static_cast<size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        shares[k].push_back(&job);
        load[k] += job.size;
    }

    auto RunShare = [](const std::vector<const Job*>& share) {
        std::vector<char> buf(size_t{1} << 20);
        for (const Job* job : share)
            if (!Run(*job, buf))
                return false;
        return true;
    };
    if (nProcs == 1)
        return RunShare(shares[0]) ? 0 : 1;
    std::vector<pid_t> children;
    for (const auto& share : shares) {
        pid_t pid = fork();
        if (pid < 0) {
            std::perror("fork");
            return 1;
        }
        if (pid == 0)
            _exit(RunShare(share) ? 0 : 1);
        children.push_back(pid);
    }
    int rc = 0;
    for (pid_t pid : children) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            rc = 1;
    }
    return rc;
}
