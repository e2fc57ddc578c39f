#pragma once
// Holds a resting pen steady, removes outlying points and stray jumps,
// splits a stroke when the pen reappears far away and smooths the rest.
#include "mydeque.h"

#include <padlink2/boardpoint.h>

#include <string>

namespace kelvra {

// Watches for a resting pen and, once it rests, replaces its jitter by a
// low-pass filtered position; when the pen moves off, replays the latest
// raw positions so that nothing of the movement is lost.
class StillnessSmoother
{
public:
    // May replace q's position; answers how many burst points are still to
    // come (call again with the same point for each).
    int Step(BoardPoint &q);
    void Reset();
    int phase() const { return phase_; }

private:
    struct XY
    {
        double x = 0.0;
        double y = 0.0;
    };
    XY windowMedian() const;
    void updateMotion();
    void recurse(int k);

    int phase_ = 0; // 0 filling, 1 warming, 2 watching, 3 smoothing
    XY raw_[12];
    int h_ = 0;
    XY window_[5];
    int w_ = 0;
    XY med_[8];
    int m_ = 0;
    int l_ = 0;
    XY out_[8];
    int stillCount_ = 0;
    int smoothedCount_ = 0;
    int burstLeft_ = 0;
    bool bursting_ = false;
    double mean_[2] = {0, 0};
    double velocity_[2] = {0, 0};
    double previousVelocity_[2] = {0, 0};
    int sameSignRun_[2] = {0, 0};
    int reversals_[2] = {0, 0};
};

class StrokeFilter
{
public:
    StrokeFilter();

    void Process(const BoardPoint &point);
    int OutputCount() const;
    BoardPoint TakeOutput();

    // Debug switch: appends every output position to log.txt in the user's
    // cache folder.
    void SetLogToFile(bool on) { m_logToFile = on; }
    static std::string LogFilePath();
    const StillnessSmoother &smoother() const { return m_smoother; }

private:
    void HandlePoint(const BoardPoint &q);
    void AddToStream(BoardPoint p);
    bool IsNearLast(int a, const BoardPoint &p) const;
    bool IsNearMidpoint(int i);
    bool IsShortDetour(int i) const;
    void Judge(int k);
    void JudgeLatest();
    void EmitJudged();
    BoardPoint SmoothPoint(int i) const;
    BoardPoint WeightedAverage(int start, int count) const;
    void EndStroke();
    void Hold(const BoardPoint &p);
    BoardPoint &S(int i) { return m_strokeInputStream.At(i); }
    const BoardPoint &S(int i) const { return m_strokeInputStream.At(i); }

    myDeque<BoardPoint> m_strokeInputStream;
    myDeque<BoardPoint> m_strokeOutputStream;
    int m_reach = 200;
    BoardPoint m_heldPoints[5];
    int m_heldCount = 0;
    bool m_flushing = false;
    bool m_mayAverage = true;
    bool m_logToFile = false;
    StillnessSmoother m_smoother;
};

} // namespace kelvra
