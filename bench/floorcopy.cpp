// Copies the regular files of one directory into a new directory through
// user space: read and write in 1 MiB blocks, the way any program that
// produces those bytes must hand them to the kernel. The benchmark uses it
// as the floor for writing the analyser's output, since `cp` may copy inside
// the kernel without the bytes ever passing through a write call.
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static bool WriteAll(int fd, const char* p, size_t n)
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

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: floorcopy SRC-DIR NEW-DIR\n");
        return 2;
    }
    const std::string src = argv[1];
    const std::string dst = argv[2];
    if (mkdir(dst.c_str(), 0777) != 0) {
        std::perror(dst.c_str());
        return 1;
    }
    DIR* d = opendir(src.c_str());
    if (d == nullptr) {
        std::perror(src.c_str());
        return 1;
    }
    std::vector<char> buf(1u << 20);
    while (dirent* e = readdir(d)) {
        const std::string from = src + "/" + e->d_name;
        struct stat st
        {
        };
        if (stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const std::string to = dst + "/" + e->d_name;
        int in = open(from.c_str(), O_RDONLY);
        int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (in < 0 || out < 0) {
            std::perror(e->d_name);
            return 1;
        }
        for (;;) {
            ssize_t r = read(in, buf.data(), buf.size());
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0) {
                std::perror(from.c_str());
                return 1;
            }
            if (r == 0)
                break;
            if (!WriteAll(out, buf.data(), static_cast<size_t>(r))) {
                std::perror(to.c_str());
                return 1;
            }
        }
        close(in);
        close(out);
    }
    closedir(d);
    return 0;
}
