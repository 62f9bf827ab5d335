#include "media/helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

extern char** environ;

namespace xpshost {
namespace {

using Clock = std::chrono::steady_clock;

// One end of a socket pair: sends to a helper that has gone raise EPIPE, not SIGPIPE, which a
// pipe would send to the whole host.
class Socket {
  public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Fd() const { return fd_; }

  private:
    int fd_;
};

// Starts `program` with `child` as its standard input and output and /dev/null as its standard
// error; 0 when it can't be started.
pid_t Start(const std::string& program, int child) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return 0;
    }
    pid_t pid = 0;
    std::string name = program;
    char* argv[] = {name.data(), nullptr};
    const bool ready =
        posix_spawn_file_actions_adddup2(&actions, child, STDIN_FILENO) == 0 &&
        posix_spawn_file_actions_adddup2(&actions, child, STDOUT_FILENO) == 0 &&
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0;
    if (!ready || posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) {
        pid = 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Sends `input` and reads the output until the helper closes its end; false on a bound run
// over or a failed read.
bool Exchange(int fd, const std::string& input, Clock::time_point deadline, std::size_t most_output,
              std::string* output) {
    std::size_t sent = 0;
    bool sending = true;
    if (input.empty()) {
        shutdown(fd, SHUT_WR);
        sending = false;
    }
    char buffer[65536];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd wait{fd, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
        const int ready = poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        if (ready <= 0) {
            continue;
        }
        if (sending && (wait.revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const std::size_t chunk = std::min<std::size_t>(input.size() - sent, sizeof buffer);
            const ssize_t count = send(fd, input.data() + sent, chunk, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (count > 0) {
                sent += static_cast<std::size_t>(count);
            }
            // A helper that stops reading early has what it wanted, or has failed: its exit
            // status tells which.
            if (sent == input.size() || (count < 0 && errno != EAGAIN && errno != EINTR)) {
                shutdown(fd, SHUT_WR);
                sending = false;
            }
        }
        if ((wait.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t count = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            // A helper that exits with input unread resets the connection once its output
            // has been read.
            if (count == 0 || (count < 0 && errno == ECONNRESET)) {
                return true;
            }
            if (count < 0 && errno != EAGAIN && errno != EINTR) {
                return false;
            }
            if (count > 0) {
                if (output->size() + static_cast<std::size_t>(count) > most_output) {
                    return false;
                }
                output->append(buffer, static_cast<std::size_t>(count));
            }
        }
    }
}

// The helper's exit status once it has exited, killed when it is still running at `deadline`.
int Reap(pid_t pid, Clock::time_point deadline) {
    int status = 0;
    for (;;) {
        const pid_t reaped = waitpid(pid, &status, WNOHANG);
        if (reaped == pid || (reaped < 0 && errno != EINTR)) {
            return status;
        }
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return status;
        }
        usleep(1000);
    }
}

}  // namespace

std::optional<std::string> RunHelper(const std::string& program, const std::string& input,
                                     const HelperBounds& bounds) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return std::nullopt;
    }
    Socket host(ends[0]);
    const pid_t pid = [&] {
        Socket child(ends[1]);
        return Start(program, child.Fd());
    }();
    if (pid == 0) {
        return std::nullopt;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(bounds.seconds);
    std::string output;
    const bool exchanged = Exchange(host.Fd(), input, deadline, bounds.most_output, &output);
    const int status = Reap(pid, exchanged ? deadline : Clock::now());
    if (!exchanged || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return output;
}

}  // namespace xpshost
