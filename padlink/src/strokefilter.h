#pragma once
#include <padlink2/boardpoint.h>
#include <padlink2/export.h>

#include <deque>

namespace kelvra {

class PADLINK2_EXPORT StrokeFilter {
public:
    StrokeFilter();
    void Process(const BoardPoint &point);
    int OutputCount() const;
    BoardPoint TakeOutput();

private:
    std::deque<BoardPoint> out_;
};

} // namespace kelvra
