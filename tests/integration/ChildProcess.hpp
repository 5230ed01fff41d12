// ChildProcess: runs a program with its standard input and output on pipes,
// so a test can talk to it line by line the way a chess interface does.
// Reads wait with a deadline; the destructor kills a child that is still
// running.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class ChildProcess {
public:
    // Starts program with args (argv[1..]); workDir empty: the current one.
    // addressSpaceLimit > 0 caps the child's memory (bytes); stackLimit > 0
    // sets its stack size limit, which is also the size of each new thread's
    // stack, so a large one with a small address space makes every thread
    // start fail. env: "NAME=value" entries added to this process's
    // environment for the child.
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& workDir = "",
                 long long addressSpaceLimit = 0, long long stackLimit = 0, const std::vector<std::string>& env = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void send(const std::string& line); // writes line + '\n'
    void closeInput();
    // Sends the child a signal.
    void signal(int sig);

    // The next output line, or nothing when the deadline passes or the
    // output ends first.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // Reads lines until one starts with prefix; returns them all, the
    // matching one last. Nothing on timeout or end of output.
    std::optional<std::vector<std::string>> readUntil(const std::string& prefix, std::chrono::milliseconds timeout);
    // Every line that arrives within the given time.
    std::vector<std::string> readFor(std::chrono::milliseconds duration);

    // Waits for the child to exit: its exit status, or -1 on timeout (the
    // child is then killed) or abnormal termination.
    int wait(std::chrono::milliseconds timeout);

private:
    bool fillBuffer(std::chrono::steady_clock::time_point deadline);

    pid_t pid = -1;
    int toChild = -1;
    int fromChild = -1;
    bool eof = false;
    std::string buffer;
};
