#include "strokefilter.h"

namespace kelvra {
StrokeFilter::StrokeFilter() = default;
void StrokeFilter::Process(const BoardPoint &point) { out_.push_back(point); }
int StrokeFilter::OutputCount() const { return int(out_.size()); }
BoardPoint StrokeFilter::TakeOutput() { BoardPoint p = out_.front(); out_.pop_front(); return p; }
} // namespace kelvra
