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
    // skew (a multiple of 64 below 4096) shifts the start within its page, so
    // arrays walked in step do not share their low address bits (4K aliasing
    // between a store to one and loads from the other stalls the loads).
    bool allocate(std::size_t count, std::size_t skew = 0) {
        reset();
        const std::size_t bytes = ((count * sizeof(T) + kAlign - 1) / kAlign) * kAlign + skew;
        if (count != 0 && (bytes - skew) / sizeof(T) < count) return false; // size overflow
        void* mem = std::aligned_alloc(kPage, ((bytes == 0 ? kAlign : bytes) + kPage - 1) / kPage * kPage);
        if (mem == nullptr) return false;
        std::memset(mem, 0, bytes == 0 ? kAlign : bytes);
        block_ = mem;
        data_ = reinterpret_cast<T*>(static_cast<unsigned char*>(mem) + skew);
        size_ = count;
        return true;
    }
    void reset() {
        std::free(block_);
        block_ = nullptr;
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
    static constexpr std::size_t kPage = 4096;
    void* block_ = nullptr;
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace tarvo
