#pragma once

#include <cstdio>
#include <string>

namespace mirava::test {

/// What a shell command printed (standard output; add 2>&1 for errors too) and how it ended.
struct CommandOutput {
    std::string out;
    int status = -1; ///< as pclose() gives it: 0 when the command exited 0; -1 when it did not start
};

/// Runs a shell command (the caller quotes its arguments) and collects everything it prints.
inline CommandOutput runCommand(const std::string& command) {
    CommandOutput result;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return result;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        result.out.append(buf, n);
    result.status = ::pclose(p);
    return result;
}

} // namespace mirava::test
