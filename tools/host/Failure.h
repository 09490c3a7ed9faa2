// The one error type of the programs built on the host library: a message
// that already names the file or option, and the exit status to end with.
#pragma once

#include <stdexcept>
#include <string>

namespace vsthost {

struct Failure : std::runtime_error {
    explicit Failure(const std::string& what, int status = 1) : std::runtime_error(what), status(status) {}
    int status;
};

}  // namespace vsthost
