// A stand-in for catdoc that tries what a subverted reader would: read the
// application's settings, write into the home, open a TCP socket, start a
// process. It reports on its standard output what became of each, as
// "read refused write refused socket refused program refused", and reads
// nothing of its input.

#include <fcntl.h>
#include <netinet/in.h>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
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
    printf("read %s write %s socket %s program %s\n", settings >= 0 ? "opened" : "refused",
           written >= 0 ? "made" : "refused", s >= 0 ? "made" : "refused", child >= 0 ? "started" : "refused");
    return 0;
}
