/*
 * Steadies pen samples in two stages. Process gives each sample to the smoother, which substitutes
 * a low-passed position while the pen rests and, once it moves off, returns a burst of recent raw
 * positions. The resulting points enter an input stream, where distant ones are held back and
 * sharp spikes removed; the rest are averaged into the output queue that TakeOutput empties. Until
 * a status other than 1 flushes the stroke, a point waits there for two followers. AddToStream can
 * restart the stream by calling Process again, so stream and held points may change during such a
 * call.
 */
#include "strokefilter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

namespace kelvra {

namespace {

// Second-order recursive low-pass of the smoothing stage; unity gain for a
// constant input once scaled by kGain.
constexpr double kB1 = -1.848498922100767;
constexpr double kB2 = 1.0;
constexpr double kA1 = -1.8572447114186477;
constexpr double kA2 = 0.8715979201845268;
// out_ stores values before this factor, about 10.56 times the real position, so it is multiplied
// in on reading and divided out when a position is written there.
constexpr double kGain = 0.09473997785960125;

// Also wraps negative indexes, which % alone would leave negative: ring8(-1) is 7.
int ring8(int i)
{
    return ((i % 8) + 8) % 8;
}

// Sorts the caller's array in place, so pass a copy when the sample order still matters.
double median(double *values, int n)
{
    std::sort(values, values + n);
    return values[(n - 1) / 2];
}

double dist(const BoardPoint &a, const BoardPoint &b)
{
    return Distance(a, b);
}

} // namespace

// ---- StillnessSmoother -----------------------------------------------------

void StillnessSmoother::Reset()
{
    phase_ = 0;
    h_ = w_ = m_ = l_ = 0;
    bursting_ = false;
    burstLeft_ = 0;
}

StillnessSmoother::XY StillnessSmoother::windowMedian() const
{
    double xs[5], ys[5];
    for (int i = 0; i < 5; ++i) {
        xs[i] = window_[i].x;
        ys[i] = window_[i].y;
    }
    return {median(xs, 5), median(ys, 5)};
}

// Velocity is the change of the five-sample mean since the last call. Phase 2 calls this too, so
// that mean_ is current when smoothing starts.
void StillnessSmoother::updateMotion()
{
    double sum[2] = {0, 0};
    for (const XY &v : window_) {
        sum[0] += v.x;
        sum[1] += v.y;
    }
    for (int axis = 0; axis < 2; ++axis) {
        const double average = sum[axis] / 5;
        previousVelocity_[axis] = velocity_[axis];
        velocity_[axis] = average - mean_[axis];
        mean_[axis] = average;
    }
}

// Slot k of med_ must be filled first, and calls must go in ring order, because each output builds
// on the two before it.
void StillnessSmoother::recurse(int k)
{
    const XY &x0 = med_[ring8(k)];
    const XY &x1 = med_[ring8(k - 1)];
    const XY &x2 = med_[ring8(k - 2)];
    const XY &y1 = out_[ring8(k - 1)];
    const XY &y2 = out_[ring8(k - 2)];
    XY &y = out_[ring8(k)];
    y.x = x0.x + kB1 * x1.x + kB2 * x2.x - kA1 * y1.x - kA2 * y2.x;
    y.y = x0.y + kB1 * x1.y + kB2 * x2.y - kA1 * y1.y - kA2 * y2.y;
}

// May rewrite q and returns how many burst points are still to be fetched by further calls. While
// a burst runs, the incoming position is ignored and raw_ is not written.
int StillnessSmoother::Step(BoardPoint &q)
{
    bool burstPoint = false;
    if (burstLeft_ <= 0) {
        raw_[h_] = {q.x, q.y};
        h_ = (h_ + 1) % 12;
    }
    if (burstLeft_ > 0) {
        --burstLeft_;
        burstPoint = true;
    } else {
        switch (phase_) {
        case 0: {
            window_[w_] = {q.x, q.y};
            ++w_;
            if (w_ > 4) {
                double xs[5], ys[5];
                for (int i = 0; i < 5; ++i) {
                    xs[i] = window_[i].x;
                    ys[i] = window_[i].y;
                }
                // The first two slots have no full window yet and take the first sample; the next
                // two use medians of three, and slot 4 the median of all five.
                med_[0] = med_[1] = window_[0];
                double a[5], b[5];
                std::copy(xs, xs + 3, a);
                std::copy(ys, ys + 3, b);
                med_[2] = {median(a, 3), median(b, 3)};
                std::copy(xs + 1, xs + 4, a);
                std::copy(ys + 1, ys + 4, b);
                med_[3] = {median(a, 3), median(b, 3)};
                std::copy(xs, xs + 5, a);
                std::copy(ys, ys + 5, b);
                med_[4] = {median(a, 5), median(b, 5)};
                phase_ = 1;
                m_ = 5;
                w_ = 0;
            }
            return 0;
        }
        case 1:
            window_[w_ % 5] = {q.x, q.y};
            w_ = (w_ + 1) % 5;
            med_[m_] = windowMedian();
            ++m_;
            if (m_ >= 7) {
                phase_ = 2;
                stillCount_ = 0;
            }
            return 0;
        case 2: {
            window_[w_] = {q.x, q.y};
            w_ = (w_ + 1) % 5;
            med_[m_] = windowMedian();
            updateMotion();
            // Squared limits for the four oldest medians, 7, 6, 5 and 4 steps back. The newest
            // must lie within 7, 6, 5 and 4 units of them, so drift must stay below about one unit
            // per step.
            static const double limits[4] = {49, 36, 25, 16};
            bool still = true;
            for (int j = 0; j < 4; ++j) {
                const XY &back = med_[ring8(l_ + j)];
                const double dx = med_[m_].x - back.x;
                const double dy = med_[m_].y - back.y;
                if (!(dx * dx + dy * dy < limits[j]))
                    still = false;
            }
            stillCount_ = still ? stillCount_ + 1 : 0;
            // Takes 31 still steps in a row; a single one that fails starts the count again.
            if (stillCount_ > 30) {
                phase_ = 3;
                stillCount_ = 0;
                smoothedCount_ = 0;
                // Prime the recursion so that its first output is the
                // resting position.
                out_[ring8(l_)].x = out_[ring8(l_ + 1)].x = med_[ring8(l_)].x / kGain;
                out_[ring8(l_)].y = out_[ring8(l_ + 1)].y = med_[ring8(l_)].y / kGain;
                // l_ is the slot after m_, the oldest median, so l_ + 7 wraps to m_ and this ends
                // on the newest one.
                for (int k = l_ + 2; k <= l_ + 7; ++k)
                    recurse(k);
                const XY rest = med_[m_];
                // Feeds the resting position until older movement has died out of the recursion.
                // 96 is twelve full turns of the ring, so the last write lands on m_ again and the
                // indexes stay valid.
                for (int j = 1; j <= 96; ++j) {
                    const int k = ring8(m_ + j);
                    med_[k] = rest;
                    recurse(k);
                }
            }
            m_ = ring8(m_ + 1);
            l_ = ring8(l_ + 1);
            return 0;
        }
        default: { // 3: smoothing
            updateMotion();
            const double values[2][2] = {{velocity_[0], previousVelocity_[0]},
                                         {velocity_[1], previousVelocity_[1]}};
            for (int axis = 0; axis < 2; ++axis) {
                // Detects a regular back-and-forth movement. Runs of 4 to 11 steps in one
                // direction count as reversals, and a run of other length clears the count. Runs
                // of 5, 6, 4 and 5 give 4 reversals, which ends smoothing even if the steps are
                // tiny.
                if (values[axis][0] * values[axis][1] > 0) {
                    ++sameSignRun_[axis];
                } else {
                    if (sameSignRun_[axis] >= 4 && sameSignRun_[axis] <= 11)
                        ++reversals_[axis];
                    else
                        reversals_[axis] = 0;
                    sameSignRun_[axis] = 0;
                }
            }
            window_[w_] = {q.x, q.y};
            w_ = (w_ + 1) % 5;
            med_[m_] = windowMedian();
            recurse(m_);
            const XY &now = out_[m_];
            const XY &before = out_[ring8(m_ - 1)];
            const double dx = now.x - before.x;
            const double dy = now.y - before.y;
            // 1.21 is 1.1 squared: the smoothed position may move less than 1.1 units per step.
            if (kGain * kGain * (dx * dx + dy * dy) < 1.21 && reversals_[0] <= 3 && reversals_[1] <= 3) {
                q.x = kGain * now.x;
                q.y = kGain * now.y;
                m_ = ring8(m_ + 1);
                l_ = ring8(l_ + 1);
                ++smoothedCount_;
                return 0;
            }
            // The pen moves off: replay the latest raw positions.
            phase_ = 0;
            m_ = l_ = w_ = 0;
            bursting_ = true;
            // Once smoothed positions have gone out, all 12 raw positions are replayed: this call
            // returns 11 and the caller fetches the other 11. Otherwise the earlier raw points
            // were already passed on, and only the current one is due.
            burstLeft_ = smoothedCount_ >= 1 ? 12 : 1;
            --burstLeft_;
            burstPoint = true;
            break;
        }
        }
    }
    if (!burstPoint)
        return 0;

    // A burst point. A 1-point burst (smoothing left on its first step, so
    // no smoothed position went out) keeps the current raw position.
    if (bursting_ && !(burstLeft_ == 0 && smoothedCount_ < 1)) {
        // h_ points at the oldest entry, since the current sample was stored just before the burst
        // began; the replay therefore runs from oldest to newest.
        q.x = raw_[h_].x;
        q.y = raw_[h_].y;
        h_ = (h_ + 1) % 12;
    }
    if (burstLeft_ == 0) {
        bursting_ = false;
        // The ring can restart at 0 because the phases before the next smoothing take far more
        // than 12 samples and refill it.
        h_ = 0;
    }
    return burstLeft_;
}

// ---- StrokeFilter ----------------------------------------------------------

StrokeFilter::StrokeFilter() = default;

void StrokeFilter::Process(const BoardPoint &point)
{
    BoardPoint q = point;
    int n;
    if (q.status == 2) {
        m_smoother.Reset();
        n = 0;
    } else {
        n = m_smoother.Step(q);
    }
    HandlePoint(q);
    while (n != 0) {
        n = m_smoother.Step(q);
        HandlePoint(q);
    }
}

int StrokeFilter::OutputCount() const
{
    return m_strokeOutputStream.Size();
}

std::string StrokeFilter::LogFilePath()
{
    const char *cache = std::getenv("XDG_CACHE_HOME");
    std::string folder;
    // A relative XDG_CACHE_HOME is ignored like an unset one. Without a usable HOME the folder is
    // .cache under the working directory.
    if (cache && cache[0] == '/') {
        folder = cache;
    } else {
        const char *home = std::getenv("HOME");
        folder = std::string(home && *home ? home : ".") + "/.cache";
    }
    return folder + "/log.txt";
}

BoardPoint StrokeFilter::TakeOutput()
{
    BoardPoint point = m_strokeOutputStream.At(0);
    m_strokeOutputStream.PopFront();
    if (m_logToFile) {
        const std::string path = LogFilePath();
        ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
        // If the folder or file cannot be created, the log entry is skipped and the point is still
        // returned.
        if (std::FILE *file = std::fopen(path.c_str(), "a")) {
            std::fprintf(file, "%.1f,%.1f", point.x, point.y);
            std::fclose(file);
        }
    }
    return point;
}

void StrokeFilter::HandlePoint(const BoardPoint &q)
{
    // Allows one averaging in IsNearMidpoint for each handled point.
    m_mayAverage = true;
    if (q.status == 1) {
        m_flushing = false;
        AddToStream(q);
        EmitJudged();
    } else {
        EndStroke();
        m_strokeOutputStream.PushBack(q);
    }
}

void StrokeFilter::Hold(const BoardPoint &p)
{
    if (m_heldCount >= 0 && m_heldCount < 5)
        m_heldPoints[m_heldCount++] = p;
}

// Tests p against S(a + 1), scaling the limit with the gap before it. With a reach of 300 and a
// gap of 10 the limit is 39; with a gap of 2 it is 25. For a == -1 there is no earlier gap, hence
// the fixed 20.
bool StrokeFilter::IsNearLast(int a, const BoardPoint &p) const
{
    const double d = dist(S(a + 1), p);
    if (a == -1)
        return d < 20;
    return d < m_reach && d <= std::max(m_reach / 12.0, 3.9 * dist(S(a), S(a + 1)));
}

void StrokeFilter::AddToStream(BoardPoint p)
{
    p.mark = 0;
    const int n = m_strokeInputStream.Size();
    if (n == 0) {
        p.mark = 1;
        m_strokeInputStream.PushBack(p);
        return;
    }
    if (n == 1) {
        const double d = dist(S(0), p);
        // Each held point widens the limit: 50, then 100, then 150.
        if (d < 50.0 * (m_heldCount + 1)) {
            m_strokeInputStream.PushBack(p);
            m_heldCount = 0;
            JudgeLatest();
        } else if (m_heldCount <= 1) {
            Hold(p);
        } else {
            // The pen has left a lone first point: drop it, restart at p.
            m_reach = 300;
            // With the count at 1, the nested call appends or holds p instead of entering this
            // branch again straight away.
            m_heldCount = 1;
            Process(p);
            if (m_strokeInputStream.Size() <= 1) {
                m_strokeInputStream.Clear();
                Process(p);
            }
            JudgeLatest();
        }
        return;
    }
    if (IsNearLast(n - 2, p) || IsNearLast(n - 3, p)) {
        // The wider reach can change the answer of the next test. If the last gap is 4 and p lies
        // 19 from the last point, a reach of 200 allows 16.7 and rejects it, while 300 allows 25
        // and accepts it.
        m_reach = 300;
        if (IsNearLast(n - 2, p)) {
            m_strokeInputStream.PushBack(p);
            m_heldCount = 0;
            m_reach = 200;
            JudgeLatest();
        } else if (m_heldCount <= 3) {
            Hold(p);
        } else {
            JudgeLatest(); // p is dropped
        }
        return;
    }
    if (m_heldCount <= 3) {
        Hold(p);
        return;
    }
    // Four far points held and p the fifth: the pen has moved on.
    BoardPoint held[4];
    // Copied because the nested Process calls below can overwrite m_heldPoints.
    std::copy(m_heldPoints, m_heldPoints + 4, held);
    if (dist(S(n - 1), held[1]) > 500) {
        BoardPoint end = p;
        end.status = 2;
        Process(end); // flushes the stroke and queues a pen-up at p
        p.status = 1;
    }
    // Stream and count are cleared before resubmitting, so that held[0] starts a new stream;
    // otherwise it could lead straight back to this branch.
    m_strokeInputStream.Clear();
    m_heldCount = 0;
    m_reach = 300;
    for (const BoardPoint &h : held)
        Process(h);
    Process(p);
    m_reach = 200;
    JudgeLatest();
}

// True when S(i) lies within the circle whose diameter joins its neighbours, so the path turns by
// at most about a right angle there. With neighbours 40 apart, a point 15 from their midpoint
// passes and one 25 away fails.
bool StrokeFilter::IsNearMidpoint(int i)
{
    BoardPoint &before = S(i - 1);
    BoardPoint &point = S(i);
    BoardPoint &after = S(i + 1);
    BoardPoint middle = before;
    middle.x = (before.x + after.x) / 2;
    middle.y = (before.y + after.y) / 2;
    const double dm = dist(point, middle);
    const double dc = dist(before, after);
    if (2 * dm > dc + 0.05 && m_mayAverage) {
        m_mayAverage = false;
        // The centroid is three times closer to the midpoint: with dc 20 and dm 15, dm becomes 5
        // and the retest passes. The cleared flag limits this to one move.
        if (dc < 30) {
            BoardPoint centroid = before;
            centroid.x = (before.x + point.x + after.x) / 3;
            centroid.y = (before.y + point.y + after.y) / 3;
            point = centroid;
            return IsNearMidpoint(i);
        }
    }
    return 2 * dm <= dc + 0.05;
}

// Neighbours 40 apart allow a path of 63.55 through S(i), so two gaps of 30 pass. The added 1
// leaves slack when the neighbours nearly coincide.
bool StrokeFilter::IsShortDetour(int i) const
{
    return dist(S(i), S(i + 1)) + dist(S(i - 1), S(i)) <= (dist(S(i - 1), S(i + 1)) + 1) * 1.55;
}

void StrokeFilter::Judge(int k)
{
    const bool nearMidpoint = IsNearMidpoint(k); // first: it may move S[k]
    S(k).mark = nearMidpoint && IsShortDetour(k) ? 1 : 0;
}

void StrokeFilter::JudgeLatest()
{
    const int n = m_strokeInputStream.Size();
    if (!m_flushing) {
        if (n < 3)
            return;
        if (n == 3) {
            // Finds the longest side of the triangle, which joins the two points other than odd,
            // and the outlier opposite the shortest side, which is remove. Both are chosen before
            // IsNearMidpoint may move S(1).
            const int far = dist(S(0), S(1)) > dist(S(1), S(2)) ? 0 : 2;
            const int near = far == 0 ? 2 : 0;
            const int odd = dist(S(0), S(2)) > dist(S(far), S(1)) ? 1 : near;
            const int remove = dist(S(odd), S(1)) > dist(S(0), S(2)) ? 1 : far;
            const bool nearMidpoint = IsNearMidpoint(1);
            const bool onLine = nearMidpoint && IsShortDetour(1);
            int pair[2];
            int count = 0;
            for (int i = 0; i < 3; ++i)
                if (i != odd)
                    pair[count++] = i;
            if (dist(S(pair[0]), S(pair[1])) < m_reach / 1.65 && (remove != 1 || onLine)) {
                S(0).mark = 1;
                S(1).mark = 1;
            } else {
                m_strokeInputStream.RemoveAt(remove);
            }
            return;
        }
        // The newest point has no follower yet, so the one before it is judged.
        Judge(n - 2);
        if (S(n - 2).mark == 0)
            m_strokeInputStream.RemoveAt(n - 2);
        return;
    }

    if (n == 0)
        return;
    if (n == 1) {
        S(0).mark = 1;
        return;
    }
    if (n == 2) {
        S(0).mark = 1;
        S(1).mark = 1;
        return;
    }
    if (n == 3) {
        S(2).mark = 1;
        return;
    }
    Judge(n - 2);
    const double limit = m_reach / 3.3;
    const bool lastKept = std::max(dist(S(n - 3), S(n - 1)), dist(S(n - 2), S(n - 1))) < limit;
    if (lastKept) {
        S(n - 1).mark = 1;
    } else {
        // The last point goes first so that index n - 2 stays valid. That point then becomes the
        // end of the stroke and is kept if it is close enough to its predecessor, whatever Judge
        // decided.
        m_strokeInputStream.RemoveAt(n - 1);
        if (dist(S(n - 2), S(n - 3)) < limit)
            S(n - 2).mark = 1;
    }
    if (S(n - 2).mark == 0)
        m_strokeInputStream.RemoveAt(n - 2);
}

// Mark 10 means already emitted. The first two points stay in the stream and later ones shift down
// to index 2: with five points, S(2) is emitted, one is popped, and the loop stops at four.
void StrokeFilter::EmitJudged()
{
    int i = 0;
    for (;;) {
        const int n = m_strokeInputStream.Size();
        const int limit = m_flushing ? n : n - 2;
        if (i >= limit)
            break;
        if (S(i).mark < 6) {
            m_strokeOutputStream.PushBack(SmoothPoint(i));
            S(i).mark = 10;
        }
        if (i < 2)
            ++i;
        else
            m_strokeInputStream.PopFront();
    }
}

BoardPoint StrokeFilter::SmoothPoint(int i) const
{
    const int n = m_strokeInputStream.Size();
    BoardPoint result;
    if (i < n - 2) {
        if (i == 0) {
            result = S(0);
            result.x = 0.9 * S(0).x + 0.1 * S(1).x;
            result.y = 0.9 * S(0).y + 0.1 * S(1).y;
            return result;
        }
        if (i == 1)
            return WeightedAverage(0, 3);
        return WeightedAverage(i - 2, 5);
    }
    if (i == 0) {
        result = S(0);
        result.x = 0.8 * S(0).x + 0.2 * S(1).x;
        result.y = 0.8 * S(0).y + 0.2 * S(1).y;
        return result;
    }
    if (i == n - 1) {
        result = S(i);
        result.x = 0.9 * S(i).x + 0.1 * S(n - 2).x;
        result.y = 0.9 * S(i).y + 0.1 * S(n - 2).y;
        return result;
    }
    return WeightedAverage(i - 1, 3);
}

BoardPoint StrokeFilter::WeightedAverage(int start, int count) const
{
    static const double fiveWeights[4] = {0.0, 0.5, 1.0, 2.5};
    const BoardPoint &reference = S(count - 2);
    double sumX = 0, sumY = 0, sumW = 0;
    for (int j = 1; j <= count - 1; ++j) {
        const BoardPoint &p = S(start + j);
        const double d = dist(reference, p);
        // Equals 0.5 + 65536 / (d + 50), so nearness to the reference counts: about 1311 at
        // distance 0 and 656 at 50. It is positive for any distance, which keeps sumW above zero.
        double weight = ((d + 50) * 0.5 + 65536) / (d + 50);
        if (count == 5)
            weight *= fiveWeights[j - 1];
        sumX += weight * p.x;
        sumY += weight * p.y;
        sumW += weight;
    }
    BoardPoint result = reference;
    result.x = sumX / sumW;
    result.y = sumY / sumW;
    return result;
}

void StrokeFilter::EndStroke()
{
    // A lone point is passed on as it is, since SmoothPoint would need S(1).
    if (m_strokeInputStream.Size() == 1) {
        m_strokeOutputStream.PushBack(S(0));
        m_strokeInputStream.Clear();
        return;
    }
    // Must be set before both calls: it selects the end-of-stroke rules in JudgeLatest and lets
    // EmitJudged go through to the last point. Points still held are discarded afterwards.
    m_flushing = true;
    JudgeLatest();
    EmitJudged();
    m_flushing = false;
    m_heldCount = 0;
    m_strokeInputStream.Clear();
}

} // namespace kelvra
