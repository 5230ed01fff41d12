/*
 * Runs a program as a child process and talks to it in lines through two pipes, one to its
 * standard input and one from its standard output. The constructor forks and starts it, and send()
 * writes to it. All reading goes through readLine(), which takes lines from a buffer that
 * fillBuffer() tops up, so text not yet asked for waits for the next call. Once the child is
 * reaped, pid is -1 and signal() and the destructor leave it alone.
 */
#include "tests/integration/ChildProcess.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// A limit of 0 or less leaves that limit as inherited. execve does no PATH search, and a relative
// program path is resolved after the change to workDir. A failed start does not throw: it shows as
// exit code 126 (workDir) or 127 (program) from wait().
ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& workDir,
                           long long addressSpaceLimit, long long stackLimit, const std::vector<std::string>& env) {
    int in[2], out[2];
    // Close-on-exec keeps these ends out of other programs the test starts; a stray copy of a
    // write end would hold back the end of input.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Built before the fork: the child only calls what is safe there.
    std::vector<char*> envp;
    for (char** e = environ; *e; e++) {
        const std::string entry(*e);
        // The name keeps its '=', so HOME=/tmp in env replaces HOME but not HOMEDIR.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(env.begin(), env.end(), [&](const std::string& x) { return x.rfind(name, 0) == 0; }))
            envp.push_back(*e); // unless env gives it a value of its own
    }
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The copies made by dup2 lack the close-on-exec flag, so they survive execve. Standard
        // error is not redirected and never reaches readLine().
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        if (!workDir.empty() && chdir(workDir.c_str()) != 0)
            _exit(126);
        if (stackLimit > 0) {
            const rlimit lim{static_cast<rlim_t>(stackLimit), static_cast<rlim_t>(stackLimit)};
            setrlimit(RLIMIT_STACK, &lim);
        }
        if (addressSpaceLimit > 0) {
            const rlimit lim{static_cast<rlim_t>(addressSpaceLimit), static_cast<rlim_t>(addressSpaceLimit)};
            setrlimit(RLIMIT_AS, &lim);
        }
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only if execve fails. _exit skips the exit handlers and buffered output copied
        // from the parent.
        _exit(127);
    }
    // The parent must drop the child's ends: while it held out[1], reading would never meet the
    // end of the output.
    close(in[0]);
    close(out[1]);
    toChild = in[1];
    fromChild = out[0];
    ::signal(SIGPIPE, SIG_IGN); // a child that exits early must not kill the test
}

ChildProcess::~ChildProcess() {
    closeInput();
    // SIGKILL gives the child no time to finish, so a test that wants an orderly end calls
    // closeInput() and wait() first. The waitpid keeps a zombie from staying behind.
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (fromChild >= 0)
        close(fromChild);
}

void ChildProcess::send(const std::string& line) {
    const std::string s = line + "\n";
    size_t done = 0;
    // A pipe may take part of the data: if 4 of 10 bytes go, the next round sends the other 6.
    while (done < s.size()) {
        const ssize_t n = write(toChild, s.data() + done, s.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return; // the child has gone; reads will show it
        }
        done += static_cast<size_t>(n);
    }
}

void ChildProcess::signal(int sig) {
    // kill with -1 would signal every process the test may reach, hence the check.
    if (pid > 0)
        kill(pid, sig);
}

void ChildProcess::closeInput() {
    if (toChild >= 0) {
        close(toChild);
        toChild = -1;
    }
}

// True means look again, after new bytes or an interrupted call; false means the time is up, the
// output has ended or a call failed.
bool ChildProcess::fillBuffer(std::chrono::steady_clock::time_point deadline) {
    if (eof)
        return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return false;
    pollfd p{fromChild, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r <= 0)
        return r < 0 && errno == EINTR;
    char buf[4096];
    const ssize_t n = read(fromChild, buf, sizeof buf);
    if (n <= 0) {
        if (n < 0 && errno == EINTR)
            return true;
        eof = true;
        return false;
    }
    buffer.append(buf, static_cast<size_t>(n));
    return true;
}

// Lines already buffered are returned even with no time left or after the end of output. From
// "ab\r\ncd" it gives "ab" and keeps "cd", which is not returned without its newline. An empty
// line is an empty string, not nullopt.
std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const size_t nl = buffer.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        // The time left is cut to whole milliseconds, so with 0.4 ms to go fillBuffer() already
        // returns false; the clock is checked again before giving up.
        if (!fillBuffer(deadline) && (eof || std::chrono::steady_clock::now() >= deadline))
            return std::nullopt;
    }
}

// The matching line comes last in the result. If none comes in time, the lines read so far are
// dropped.
std::optional<std::vector<std::string>> ChildProcess::readUntil(const std::string& prefix,
                                                                std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<std::string> lines;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const std::optional<std::string> l = readLine(std::max(left, std::chrono::milliseconds(0)));
        if (!l)
            return std::nullopt;
        lines.push_back(*l);
        if (l->rfind(prefix, 0) == 0)
            return lines;
    }
}

// Unlike readUntil(), running out of time is the normal end here and the lines gathered are kept.
// It returns early when the output ends.
std::vector<std::string> ChildProcess::readFor(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    std::vector<std::string> lines;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return lines;
        const std::optional<std::string> l = readLine(left);
        if (!l)
            return lines;
        lines.push_back(*l);
    }
}

// Returns the exit code, or -1 if a signal ended the child or it had to be killed at the deadline.
int ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            // The system may reuse a reaped process number, so it is forgotten at once.
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
