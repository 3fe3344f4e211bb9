// Owned, cache-line aligned array without per-element construction: the field
// arrays hold hundreds of megabytes and are filled by the solver itself.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace tarvo {

template <typename T> class AlignedArray {
    static_assert(std::is_trivial_v<T>);

public:
    AlignedArray() = default;
    AlignedArray(const AlignedArray&) = delete;
    AlignedArray& operator=(const AlignedArray&) = delete;
    ~AlignedArray() { reset(); }

    // Allocates count zeroed elements; false when the memory is not there.
    bool allocate(std::size_t count) {
        reset();
        const std::size_t bytes = ((count * sizeof(T) + kAlign - 1) / kAlign) * kAlign;
        if (count != 0 && bytes / sizeof(T) < count) return false; // size overflow
        void* mem = std::aligned_alloc(kAlign, bytes == 0 ? kAlign : bytes);
        if (mem == nullptr) return false;
        std::memset(mem, 0, bytes == 0 ? kAlign : bytes);
        data_ = static_cast<T*>(mem);
        size_ = count;
        return true;
    }
    void reset() {
        std::free(data_);
        data_ = nullptr;
        size_ = 0;
    }
    void zero() {
        if (data_ != nullptr) std::memset(data_, 0, size_ * sizeof(T));
    }

    [[nodiscard]] bool empty() const { return data_ == nullptr; }
    [[nodiscard]] std::size_t size() const { return size_; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

private:
    static constexpr std::size_t kAlign = 64;
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace tarvo
