// The one exception of the rendering layer. It carries no message: what went
// wrong has already gone to the debugger output or a message box.
#pragma once

#include <exception>

namespace DXBlit {

class Exception : public std::exception {
public:
    const char* what() const noexcept override { return "DXBlit::Exception"; }
};

// Writes "Norvekraft GL: check failed at line <line> ..." to the debugger
// output and throws Exception.
[[noreturn]] void checkFailed(int line);
// The same line without the throw, for checks that cannot throw.
void reportFailedCheck(int line) noexcept;

}  // namespace DXBlit

// The line number identifies the check in bug reports.
#define DXBLIT_CHECK(condition)                                 \
    do {                                                        \
        if (!(condition)) ::DXBlit::checkFailed(__LINE__);      \
    } while (false)
