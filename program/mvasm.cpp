// mvasm: the assembler step of formula-library compiles. The library manager hands the Pascal
// compiler a tools folder whose `as` is this program; it applies ExpandSmallBlockCopies to the
// assembly file (the last argument ending in ".s") in place and then runs the system's `as`
// with the same arguments. A file it cannot read or write is assembled as it stands.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "engine/asmrewrite.h"

namespace {

bool EndsWith(const std::string &s, const char *suffix)
{
    const size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

void RewriteFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    std::ostringstream text;
    text << in.rdbuf();
    in.close();
    int replaced = 0;
    const std::string out = ExpandSmallBlockCopies(text.str(), &replaced);
    if (replaced == 0)
        return;
    const std::string temp = path + ".mvasm";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        if (!f || !(f << out) || !(f.flush()))
            return (void)std::remove(temp.c_str());
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0)
        std::remove(temp.c_str());
}

std::string RealPath(const std::string &path)
{
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// The first `as` on PATH that is not this program.
std::string SystemAssembler()
{
    const std::string self = RealPath("/proc/self/exe");
    const char *env = std::getenv("PATH");
    std::string path = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        // An empty entry is the current folder.
        const std::string candidate = (end > start ? path.substr(start, end - start) : std::string(".")) + "/as";
        start = end + 1;
        if (access(candidate.c_str(), X_OK) == 0 && RealPath(candidate) != self)
            return candidate;
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = argc - 1; i > 0; --i) {
        if (EndsWith(argv[i], ".s")) {
            RewriteFile(argv[i]);
            break;
        }
    }
    const std::string as = SystemAssembler();
    if (as.empty()) {
        std::fprintf(stderr, "mvasm: no assembler (as) found on PATH\n");
        return 127;
    }
    argv[0] = const_cast<char *>(as.c_str());
    execv(as.c_str(), argv);
    std::fprintf(stderr, "mvasm: cannot run %s: %s\n", as.c_str(), std::strerror(errno));
    return 127;
}
