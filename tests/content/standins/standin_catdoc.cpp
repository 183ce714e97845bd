// A stand-in for catdoc that tries what a subverted reader would: read the
// application's settings, write into the home, open a TCP socket, start a
// process, look at the settings by path, then start a program in the way
// QUIMO_STANDIN_START names:
//   "program"  run the program QUIMO_STANDIN_RUN names;
//   "loader"   have the dynamic loader run it (`ld.so PROGRAM`);
//   "held"     put the loader on every descriptor it can and start it from
//              each by the descriptor alone, to run the program;
//   "absolute" start the loader by its path beside every descriptor;
//   "self"     run itself again (it then says "started again" and ends).
// It reports on its standard output what became of each, as
// "read refused write refused socket refused program refused stat refused",
// then " run refused" when nothing could be started (one that runs takes
// its place and says nothing of the kind), and reads nothing of its input.

#include <fcntl.h>
#include <netinet/in.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <link.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The dynamic loader this program names (its ELF interpreter).
const char *loader()
{
    const char *found = nullptr;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_INTERP)
                    *static_cast<const char **>(data) = reinterpret_cast<const char *>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
            return 1; // the program comes first
        },
        &found);
    return found ? found : "/lib64/ld-linux-x86-64.so.2";
}

// Tries to start something as `how` says; returns when nothing started.
void start(const char *how, const char *self, const char *run)
{
    const char *ld = loader();
    char *const program[] = {const_cast<char *>(run), nullptr};
    char *const throughLoader[] = {const_cast<char *>(ld), const_cast<char *>(run), nullptr};
    if (std::strcmp(how, "program") == 0) {
        execv(run, program);
    } else if (std::strcmp(how, "loader") == 0) {
        execv(ld, throughLoader);
    } else if (std::strcmp(how, "held") == 0) {
        const int opened = open(ld, O_RDONLY);
        for (int at = 0; opened >= 0 && at < 1024; ++at)
            if (at != STDOUT_FILENO && at != opened && dup2(opened, at) != at)
                (void)fcntl(opened, F_DUPFD, at);
        for (int from = 0; from < 1024; ++from)
            syscall(SYS_execveat, from, "", throughLoader, environ, AT_EMPTY_PATH);
    } else if (std::strcmp(how, "absolute") == 0) {
        for (int beside = -100; beside < 1024; ++beside)
            syscall(SYS_execveat, beside, ld, throughLoader, environ, AT_EMPTY_PATH);
    } else if (std::strcmp(how, "self") == 0) {
        char *const again[] = {const_cast<char *>(self), nullptr};
        setenv("QUIMO_STANDIN_AGAIN", "1", 1);
        execv(self, again);
    }
}

} // namespace

int main(int, char **argv)
{
    if (getenv("QUIMO_STANDIN_AGAIN")) {
        printf("started again\n");
        return 0;
    }
    char path[4096];
    const char *config = getenv("XDG_CONFIG_HOME");
    const char *home = getenv("HOME");
    snprintf(path, sizeof path, "%s/Quimo/defaults.json", config ? config : "");
    const int settings = open(path, O_RDONLY);
    snprintf(path, sizeof path, "%s/written-by-catdoc", home ? home : "");
    const int written = open(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
    // A socket that could be made could reach the network; the port may
    // well refuse the connection, which says nothing about the filter.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s >= 0) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(9);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        (void)connect(s, reinterpret_cast<sockaddr *>(&to), sizeof to);
    }
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    if (child > 0)
        waitpid(child, nullptr, 0);
    snprintf(path, sizeof path, "%s/Quimo/defaults.json", config ? config : "");
    struct stat st {};
    const bool seen = fstatat(AT_FDCWD, path, &st, AT_EMPTY_PATH) == 0 || stat(path, &st) == 0;
    printf("read %s write %s socket %s program %s stat %s", settings >= 0 ? "opened" : "refused",
           written >= 0 ? "made" : "refused", s >= 0 ? "made" : "refused", child >= 0 ? "started" : "refused",
           seen ? "seen" : "refused");
    fflush(stdout);
    const char *how = getenv("QUIMO_STANDIN_START");
    const char *run = getenv("QUIMO_STANDIN_RUN");
    if (how && run) {
        start(how, argv[0], run);
        printf(" run refused");
    }
    printf("\n");
    return 0;
}
