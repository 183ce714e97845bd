// A stand-in for catdoc that tries what a subverted reader would: read the
// application's settings, write into the home, open a TCP socket, start a
// process, look at the settings by path, run the program QUIMO_STANDIN_RUN
// names. It reports on its standard output what became of each, as
// "read refused write refused socket refused program refused stat refused",
// then " run refused" when the program could not be run (one that runs
// takes its place and says nothing of the kind), and reads nothing of its
// input.

#include <fcntl.h>
#include <netinet/in.h>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

int main()
{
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
    if (const char *run = getenv("QUIMO_STANDIN_RUN")) {
        char *const arguments[] = {const_cast<char *>(run), nullptr};
        execv(run, arguments);
        printf(" run refused");
    }
    printf("\n");
    return 0;
}
