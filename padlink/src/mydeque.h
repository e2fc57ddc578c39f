#pragma once
// A fixed-capacity list of up to 16 elements held by value; no allocation.
#include <cstdio>
#include <cstdlib>

namespace kelvra {

template <typename T> class myDeque
{
public:
    static constexpr int kCapacity = 16;

    // Copies the element to the tail; 1 on success, 0 (element dropped) when full.
    int PushBack(const T &element)
    {
        if (count_ == kCapacity)
            return 0;
        slots_[count_++] = element;
        return 1;
    }
    void PopFront() { RemoveAt(0); }
    void PopBack()
    {
        check(count_ > 0, "curElt != NULL");
        --count_;
    }
    void RemoveAt(int index)
    {
        check(index >= 0 && index < count_, "curElt != NULL");
        for (int i = index; i + 1 < count_; ++i)
            slots_[i] = slots_[i + 1];
        --count_;
    }
    void Clear() { count_ = 0; }
    T &At(int index)
    {
        check(index >= 0 && index < count_, "curElt != NULL");
        return slots_[index];
    }
    const T &At(int index) const
    {
        check(index >= 0 && index < count_, "curElt != NULL");
        return slots_[index];
    }
    int Size() const { return count_; }

private:
    static void check(bool condition, const char *what)
    {
        if (!condition) {
            std::fprintf(stderr, "padlink2: assertion failed: %s\n", what);
            std::abort();
        }
    }

    T slots_[kCapacity];
    int count_ = 0;
};

} // namespace kelvra
