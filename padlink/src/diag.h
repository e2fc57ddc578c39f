#pragma once
// Diagnostics go to standard error, one write per line so that lines from
// the reader thread and the caller's thread do not interleave.
#include <sstream>
#include <string>

namespace kelvra {

void WriteDiag(const std::string &text);

// Builds a line with the default stream formatting (six significant digits).
class DiagLine
{
public:
    template <typename T> DiagLine &operator<<(const T &value)
    {
        out_ << value;
        return *this;
    }
    ~DiagLine() { WriteDiag(out_.str()); }

private:
    std::ostringstream out_;
};

} // namespace kelvra
